// The walk of dirscan: from each path's start folder down the levels its
// patterns name (and, with SUBDIR, every folder below), depth first, the
// entries of each folder in name order.
#include <cerrno>

#include "engine/asciicase.h"
#include "port/text.h"
#include "stages/dirscan/dirscan.h"

namespace {

constexpr char kHeader[] = "     Bytes Date       Time     NRHACTS Filename";

std::string Join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

void CDirscan::WarnFolder(const std::string& path, int error)
{
    Warning(msg::kFileOpenFailed, "Directory", path.c_str(), error, port::ErrorText(error).c_str());
}

void CDirscan::ListPath(const SPath& path)
{
    m_bWarned = false;
    m_bReached = path.m_Levels.empty();
    m_bNotFolder = false;
    port::FileFacts start;
    int error = port::GetFileFacts(path.m_sStart, start);
    if (error == 0 && !start.folder)
        error = ENOTDIR;
    if (error != 0) {
        WarnFolder(path.m_sStart, error);
        return;
    }
    m_Chain.assign(1, {start.device, start.inode});
    Walk(path.m_sStart, 0, path);
    // A path without wildcards names one folder: say so when it is not there.
    if (path.m_bNamed && !m_bReached && !m_bWarned && !m_bStopped)
        WarnFolder(path.m_sShown, m_bNotFolder ? ENOTDIR : ENOENT);
}

bool CDirscan::OnChain(const port::FileFacts& facts) const
{
    for (const auto& folder : m_Chain)
        if (folder.first == facts.device && folder.second == facts.inode)
            return true;
    return false;
}

// False once the walk is to end.
bool CDirscan::Walk(const std::string& folder, size_t level, const SPath& path)
{
    std::vector<std::string> names;
    if (int error = port::ReadFolderNames(folder, names); error != 0) {
        WarnFolder(folder, error);
        m_bWarned = true;
        return true;
    }
    const bool patternLeft = level < path.m_Levels.size();
    for (const std::string& name : names) {
        if (m_bStopped || IsOutputGone())
            return false;
        const std::string full = Join(folder, name);
        port::FileFacts facts;
        if (int error = port::GetFileFacts(full, facts); error != 0) {
            // An entry removed meanwhile is simply gone.
            if (error != ENOENT)
                Warning(msg::kFileReadFailed, full.c_str(), error, port::ErrorText(error).c_str());
            continue;
        }
        std::string upper = name;
        MakeUpperAscii(upper);
        if (facts.folder) {
            if (!patternLeft && !m_bSubdir)
                continue;
            const std::string& pattern = patternLeft ? path.m_Levels[level] : std::string("*");
            // A folder met again through a link would be walked without end.
            if (!CStageServices::WildcardMatch(pattern, upper) || OnChain(facts))
                continue;
            const size_t next = patternLeft ? level + 1 : level;
            if (next == path.m_Levels.size())
                m_bReached = true;
            m_Chain.push_back({facts.device, facts.inode});
            const bool more = Walk(full, next, path);
            m_Chain.pop_back();
            if (!more)
                return false;
            continue;
        }
        if (patternLeft) {
            if (path.m_bNamed && CStageServices::WildcardMatch(path.m_Levels[level], upper))
                m_bNotFolder = true;
            continue;
        }
        const int selected = Selects(upper);
        if (selected < 0) {
            m_bFailed = m_bStopped = true;
            return false;
        }
        if (selected > 0 && !ListFile(full, name, facts))
            return false;
    }
    return true;
}

// The part of the name before its first "." against the name patterns, the
// part after it against the extension patterns. 1, 0, or -1 when a regular
// expression failed (its message is issued).
int CDirscan::Selects(const std::string& name)
{
    const size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    int rc = MatchesOne(m_FilePatterns, m_bRegexFile, base);
    if (rc <= 0)
        return rc;
    return MatchesOne(m_ExtPatterns, m_bRegexExt, ext);
}

int CDirscan::MatchesOne(std::vector<SPattern>& patterns, bool regex, const std::string& part)
{
    for (SPattern& pattern : patterns) {
        if (regex && pattern.m_pRegex) {
            SRegexMatch match;
            int rc = pattern.m_pRegex->Search(part, 0, &match);
            if (rc != 0)
                return rc;
        } else if (CStageServices::WildcardMatch(pattern.m_sText, part)) {
            return 1;
        }
    }
    return 0;
}

bool CDirscan::ListFile(const std::string& path, const std::string& name, const port::FileFacts& facts)
{
    if (m_bHeader && !m_bHeaderWritten) {
        m_bHeaderWritten = true;
        if (!Output(0, kHeader)) {
            m_bStopped = true;
            return false;
        }
    }
    // N R H A C T S: N alone when none of the others is set. There is no
    // archive, temporary or system attribute here; a dot name is hidden.
    char flags[] = "0000000";
    if (facts.readOnly)
        flags[1] = '1';
    if (!name.empty() && name[0] == '.')
        flags[2] = '1';
    if (facts.compressed)
        flags[4] = '1';
    if (std::string(flags) == "0000000")
        flags[0] = '1';
    m_sRecord = port::Format("%10llu %.4d/%.2d/%.2d %.2d:%.2d:%.2d %s %s", facts.size, facts.year, facts.month,
                             facts.day, facts.hour, facts.minute, facts.second, flags, path.c_str());
    if (!Output(0, m_sRecord)) {
        m_bStopped = true;
        return false;
    }
    return true;
}
