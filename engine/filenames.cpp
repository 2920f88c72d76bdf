// File-name operands, the program-file check of the stages that start
// interpreter programs, the balanced-quotes check, and wildcard matching.
#include <cassert>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/asciicase.h"
#include "engine/stagemanager.h"
#include "port/fileutil.h"

namespace {

bool OneOf(char c, const char* set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// A name relative to the current directory has no folder part; an absolute
// name may have one.
bool IsValidFilename(const std::string& name)
{
    if (name.empty())
        return false;
    if (OneOf(name.front(), ".:<>|\\;") || OneOf(name.back(), "./:<>|\\;"))
        return false;
    for (char c : name)
        if (OneOf(c, "<>|;"))
            return false;
    if (IsAsciiLetter(name.front()) && name.find_first_of("/:") != std::string::npos)
        return false;
    return true;
}

}  // namespace

bool CStageManager::GetFilename(CProcess* stage, const char** position, std::string* out, bool checkProgram)
{
    assert(position != nullptr && *position != nullptr);
    const char* const start = *position;
    const char* p = start;
    char endChar = ' ';
    if (*p == '"') {
        endChar = '"';
        ++p;
    }
    while (*p != '\0' && IsAsciiSpace(*p))
        ++p;
    const char* begin = p;
    while (*p != '\0' && *p != endChar)
        ++p;
    *position = p;
    const std::string name(begin, static_cast<size_t>(p - begin));
    if (endChar == '"' && *p == '\0') {
        StageMessage(stage, 2015, MSG_ERROR, "\"");
        return false;
    }
    if (name.empty()) {
        StageMessage(stage, 2005, MSG_ERROR, start, "valid filename");
        return false;
    }
    const std::string trimmed = TrimmedAscii(name);
    if (!IsValidFilename(trimmed)) {
        StageMessage(stage, 2005, MSG_ERROR, name.c_str(), "valid filename");
        return false;
    }
    if (*p != '\0') {
        ++p;
        while (*p != '\0' && IsAsciiSpace(*p))
            ++p;
        *position = p;
    }
    if (out != nullptr)
        *out = name;
    return checkProgram ? CheckRexxProgramFile(stage, trimmed) : true;
}

std::string CStageManager::RexxProgramPath(const std::string& name) const
{
    const std::string trimmed = TrimmedAscii(name);
    std::string path;
    if (trimmed.empty() || trimmed.front() != '/') {
        path = m_Settings.m_sCurrentDirectory;
        if (path.empty() || path.back() != '/')
            path += '/';
    }
    path += trimmed;
    if (path.size() < 4 || strcasecmp(path.c_str() + path.size() - 4, ".REX") != 0)
        path += ".rex";
    return path;
}

bool CStageManager::CheckRexxProgramFile(CProcess* stage, const std::string& name)
{
    const std::string path = RexxProgramPath(name);
    // Others may read the program while it is checked, not write it.
    int fd = -1;
    int error = port::OpenShared(path, O_RDONLY, port::ShareMode::kDenyWrite, fd);
    if (error == 0) {
        struct stat info;
        if (fstat(fd, &info) != 0)
            error = errno;
        else if (S_ISDIR(info.st_mode))
            error = EISDIR;  // a folder opens here, but is no program
        close(fd);
    }
    if (error != 0) {
        std::string reason;
        FormatSystemMessage(error, reason);
        StageMessage(stage, 2002, MSG_ERROR, "Input", path.c_str(), error, reason.c_str());
        return false;
    }
    return true;
}

bool CStageManager::CheckQuotes(CProcess* stage, const char** position)
{
    assert(position != nullptr && *position != nullptr);
    const char* p = *position;
    size_t quotes = 0;
    for (; *p != '\0'; ++p)
        if (*p == '"')
            ++quotes;
    *position = p;
    if (quotes % 2 != 0) {
        StageMessage(stage, 2015, MSG_ERROR, "\"");
        return false;
    }
    return true;
}

bool CStageManager::WildcardMatch(const std::string& pattern, const std::string& text)
{
    const size_t plen = pattern.size();
    const size_t tlen = text.size();
    size_t p = 0;
    size_t t = 0;
    while (t < tlen && (p >= plen || pattern[p] != '*')) {
        if (p >= plen || (pattern[p] != '?' && pattern[p] != text[t]))
            return false;
        ++p;
        ++t;
    }
    // From the first '*' on: each '*' is a restart point; a mismatch lets the
    // last '*' take one more character.
    size_t restart = p;
    size_t mark = t;
    while (t < tlen) {
        if (p < plen && pattern[p] == '*') {
            if (p + 1 == plen)
                return true;
            restart = ++p;
            mark = t + 1;
        } else if (p < plen && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else {
            p = restart;
            t = mark++;
        }
    }
    while (p < plen && pattern[p] == '*')
        ++p;
    return p == plen;
}
