// Feeds specification texts to the parser and words to the number services.
// The first byte picks the service and its request settings; the rest is the
// text. Every input gets a new manager with real settings and a stage table.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/operands.h"
#include "engine/process.h"
#include "engine/stagemanager.h"

namespace {

namespace fs = std::filesystem;

std::string g_dir;

void RemoveDir()
{
    std::error_code ec;
    fs::remove_all(g_dir, ec);
}

// An install root whose built-in folder holds a few empty plug-in files
// (discovery only looks for them), its settings file, and a current
// directory whose name is full of delimiters, for &CWD.
void Prepare()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/ductora-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_dir = pattern;
    std::atexit(RemoveDir);
    const std::string builtin = g_dir + "/root/LoadLib/Builtin/Debug/";
    fs::create_directories(builtin);
    fs::create_directories(g_dir + "/root/LoadLib/User/Debug");
    for (const char* name : {"locate", "hole", "literal", "console", "diskread", "change", "specs", "in"})
        std::ofstream(builtin + name + ".so");
    const std::string registry = g_dir + "/ductora.reg";
    std::ofstream(registry) << "REGEDIT4\n\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrune\\Ductora\\Install]\n"
                               "\"Root\"=\"" << g_dir << "/root\"\n\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrune\\Ductora\\Settings]\n"
                               "\"StageSep\"=\"|\"\n"
                               "\"Regex\"=dword:00000003\n"
                               "\"MaxRecLength\"=dword:00010000\n"
                               "\"Monitor\"=dword:00000001\n";
    chmod(registry.c_str(), 0600);
    setenv("DUCTORA_REGISTRY", registry.c_str(), 1);
    const std::string cwd = g_dir + "/cwd a|b)(c?d\\e!&CWD";
    fs::create_directories(cwd);
    if (chdir(cwd.c_str()) != 0) {
        std::perror("chdir");
        std::abort();
    }
}

class CFuzzStage : public CProcess {
public:
    explicit CFuzzStage(SStageHandle* handle) : CProcess(handle) {}
    bool ParseArguments() override { return false; }
    int Run() override { return 0; }
};

void ParseText(CStageManager& m, const std::string& text)
{
    if (!m.ParseSpecification(text))
        return;
    // What the run does next with the tables.
    for (int p = 0; p < m.GetPipelineCount(); ++p) {
        for (int s = 0; s < m.GetStageCount(p); ++s) {
            for (int at = m.NextLabelReference(p, s, 0); at >= 0; at = m.NextLabelReference(p, s, at + 1)) {
            }
            m.ValidateStreams(p, s);
        }
    }
}

void Numbers(CStageManager& m, uint8_t settings, const std::string& text)
{
    m.AddPipeline(new CStageManager::SPipeline);
    m.AddStage(0, 0, "locate", false, "");
    SStageHandle handle;
    handle.m_pStageManager = &m;
    CFuzzStage stage(&handle);
    std::string out;
    const bool useFloat = (settings & 0x04) != 0;
    SIntegerArg integer(&stage);
    SFloatArg real(&stage);
    SWordArg word(&stage);
    integer.m_report = (settings & 0x08) != 0;
    integer.m_signed = (settings & 0x10) != 0;
    integer.m_allowPoint = (settings & 0x20) != 0;
    if ((settings & 0x40) != 0) {
        integer.m_minPositive = 0;
        integer.m_trailing += ".;-)";
        real.m_trailing += ")";
        word.m_trailing += ")";
    }
    if ((settings & 0x80) != 0) {
        integer.m_skipTrailing = real.m_skipTrailing = word.m_skipTrailing = false;
        integer.m_skipLeading = real.m_skipLeading = word.m_skipLeading = false;
    }
    const char* cursor = text.c_str();
    integer.m_cursor = real.m_cursor = word.m_cursor = &cursor;
    integer.m_out = real.m_out = word.m_out = &out;
    // Each round reads one operand, or steps past what is none; a round that
    // does not move ends the loop.
    for (int round = 0; round < 64 && *cursor != '\0'; ++round) {
        const char* before = cursor;
        if (useFloat) {
            if (m.GetFloatText(&real))
                m.ConvertFloat(&real);
        } else if (m.GetIntegerText(&integer)) {
            m.ConvertInteger(&integer);
        }
        if (cursor == before)
            m.NextWord(&word);
        if (cursor == before) {
            std::string token;
            if (!m.NextToken(&cursor, &token) || cursor == before)
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    CStageManager m;
    if (!m.ReadSettings() || !m.DiscoverStages())
        std::abort();  // the prepared settings must always read
    m.LoadOptionKeywords();
    if ((data[0] & 0x03) != 0x03)
        ParseText(m, text);
    else
        Numbers(m, data[0], text);
    return 0;
}
