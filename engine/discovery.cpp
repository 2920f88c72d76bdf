// Finding the stage plug-ins, the option keyword table, the stage lookup and
// the process priority.
#include <sstream>

#include "engine/asciicase.h"
#include "engine/stagemanager.h"
#include "engine/stagetable.h"
#include "port/dirlist.h"
#include "port/priority.h"

namespace {

std::vector<std::string> Words(const char* row)
{
    std::vector<std::string> words;
    std::istringstream in(row);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

bool EndsWithSoNoCase(const std::string& name)
{
    return name.size() > 3 && port::EqualNoCase(name.substr(name.size() - 3), ".so");
}

}  // namespace

bool CStageManager::DiscoverStages()
{
    std::vector<SStageDLL>& dlls = m_Settings.m_StageDLLs;
    dlls.clear();
    const std::vector<port::DirEntry> builtins = port::ListFolder(m_Settings.m_sBuiltinFolder);
    for (size_t row = 0; row < kStageTableRows; ++row) {
        std::vector<std::string> words = Words(kStageTable[row]);
        std::string file = words[0];
        MakeLowerAscii(file);
        file += ".so";
        // An exact name first, then one that differs only in case.
        const port::DirEntry* found = nullptr;
        for (const port::DirEntry& e : builtins) {
            if (e.name == file) {
                found = &e;
                break;
            }
            if (found == nullptr && port::EqualNoCase(e.name, file))
                found = &e;
        }
        if (found == nullptr || !found->regular)
            continue;
        SStageDLL dll;
        dll.m_sFolder = m_Settings.m_sBuiltinFolder;
        dll.m_sFileName = found->name;
        dll.m_Names.assign(words.begin() + 1, words.end());
        dlls.push_back(std::move(dll));
    }
    for (const char* sub : {"Debug/", "Release/"}) {
        std::string folder = port::ResolveNoCase(m_Settings.m_sUserFolder, sub);
        for (const port::DirEntry& e : port::ListFolder(folder)) {
            if (!e.regular || !EndsWithSoNoCase(e.name))
                continue;
            SStageDLL dll;
            dll.m_sFolder = folder;
            dll.m_sFileName = e.name;
            std::string name = e.name.substr(0, e.name.size() - 3);
            MakeUpperAscii(name);
            dll.m_Names.push_back(name);
            dlls.push_back(std::move(dll));
        }
    }
    m_Settings.m_nStageDLLCount = static_cast<int>(dlls.size());
    if (m_Settings.m_nStageDLLCount == 0) {
        HostMessage(1001, MSG_ERROR);
        return false;
    }
    return true;
}

void CStageManager::LoadOptionKeywords()
{
    m_Settings.m_OptionKeywords.clear();
    for (size_t row = 0; row < kOptionKeywordRowCount; ++row)
        m_Settings.m_OptionKeywords.push_back(SOptionKeyword{Words(kOptionKeywordRows[row])});
}

int CStageManager::FindStage(const std::string& word) const
{
    std::string upper = word;
    MakeUpperAscii(upper);
    for (int i = 0; i < m_Settings.m_nStageDLLCount; ++i)
        for (const std::string& name : m_Settings.m_StageDLLs[static_cast<size_t>(i)].m_Names)
            if (name == upper)
                return i;
    return -5;
}

void CStageManager::ApplyPriority()
{
    m_nMonitorFactor = 1;
    if (m_nPriority < 1 || m_nPriority > 6)
        return;
    if (m_nPriority == 5)
        m_nMonitorFactor = 5;
    else if (m_nPriority == 6)
        m_nMonitorFactor = 10;
    // A refused raise is not reported. Threads and children started later
    // inherit the value, so the class (1-6) is all a child-starting stage needs.
    port::ApplyPriority(m_nPriority);
}
