// The operands of dirscan: each clause optional, in a fixed order, the
// clauses with "=" read character by character after the equals sign.
#include <cstring>

#include "engine/asciicase.h"
#include "port/self.h"
#include "stages/dirscan/dirscan.h"

namespace {

// Folder paths cannot hold these; "/" separates their levels.
constexpr char kPathForbidden[] = "\\:<>|\"";
// Name and extension patterns cannot hold these.
constexpr char kNameForbidden[] = "\\/:<>|\"";

void SkipBlanks(const char*& p)
{
    while (COperandCursor::IsBlank(*p))
        ++p;
}

bool IsWordEnd(char c)
{
    return c == '\0' || COperandCursor::IsBlank(c);
}

// The text begins with the keyword (upper case), without regard to case.
bool SameLetters(const char* text, const char* keyword, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '\0')
            return false;
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != keyword[i])
            return false;
    }
    return true;
}

// Takes the next word when it is one of the spellings, as a whole word.
bool TakeWord(const char*& p, std::initializer_list<const char*> spellings)
{
    for (const char* s : spellings) {
        size_t n = std::strlen(s);
        if (SameLetters(p, s, n) && IsWordEnd(p[n])) {
            p += n;
            SkipBlanks(p);
            return true;
        }
    }
    return false;
}

// Takes the start of the next word, up to its "=", when it is one of the spellings.
bool TakeClause(const char*& p, std::initializer_list<const char*> spellings)
{
    for (const char* s : spellings) {
        size_t n = std::strlen(s);
        if (SameLetters(p, s, n)) {
            p += n;
            return true;
        }
    }
    return false;
}

std::string Upper(std::string text)
{
    MakeUpperAscii(text);
    return text;
}

// The folder-name patterns of a path: "/" separates them, empty ones go, and
// "//" stands for one more level of any name.
std::vector<std::string> Levels(const std::string& path)
{
    std::vector<std::string> levels;
    std::string piece;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '/') {
            piece += path[i];
            continue;
        }
        if (!piece.empty())
            levels.push_back(Upper(piece));
        piece.clear();
        if (i + 1 < path.size() && path[i + 1] == '/')
            levels.push_back("*");
    }
    if (!piece.empty())
        levels.push_back(Upper(piece));
    return levels;
}

bool HasWildcard(const std::string& level)
{
    return level.find_first_of("*?") != std::string::npos;
}

// The start folder without its last name ("/" stays "/").
std::string Parent(const std::string& folder)
{
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return folder + "/..";
    return slash == 0 ? "/" : folder.substr(0, slash);
}

}  // namespace

// The walk never meets "." and "..": a "." level is the folder it is in, and
// ".." goes back one folder named before it, or above the start folder.
void CDirscan::FoldDots(const std::vector<std::string>& levels, SPath& path)
{
    for (const std::string& level : levels) {
        if (level == ".")
            continue;
        if (level != "..") {
            path.m_Levels.push_back(level);
        } else if (path.m_Levels.empty()) {
            path.m_sStart = Parent(path.m_sStart);
        } else if (!HasWildcard(path.m_Levels.back())) {
            path.m_Levels.pop_back();
        } else {
            path.m_Levels.push_back(level);  // after a wildcard: no folder is its parent's
        }
    }
}

// How the items of one clause are read and named in messages.
struct CDirscan::SListOperand {
    char m_cSeparator;
    const char* m_pSeparatorText;  // the separator between single quotes
    const char* m_pWhat;
};

bool CDirscan::Parse(COperandCursor&)
{
    SetInputs(0, 1);
    SetOutputs(1, 1);
    m_sCurrent = port::CurrentDirectory();
    if (m_sCurrent.empty())
        m_sCurrent = ".";

    static const SListOperand kPathOperand{';', "';'", "directory path"};
    static const SListOperand kFileOperand{',', "','", "filename"};
    static const SListOperand kExtOperand{',', "','", "file extension"};
    std::vector<std::string> pathItems;
    std::vector<std::string> fileItems;
    std::vector<std::string> extItems;
    bool pathGiven = false;

    const char* p = Operands();
    SkipBlanks(p);
    if (TakeWord(p, {"NOHEADER", "NOH"}))
        m_bHeader = false;
    if (TakeClause(p, {"DRIVE=", "DRV="})) {
        if (!ParseDrives(p))
            return false;
        m_bDriveGiven = true;
    }
    if (TakeWord(p, {"SUBDIR", "SUB"}))
        m_bSubdir = true;
    if (TakeClause(p, {"PATH="})) {
        if (!ParseList(p, kPathOperand, pathItems))
            return false;
        pathGiven = true;
    }
    bool regexFile = false;
    if ((regexFile = TakeClause(p, {"RFILE="})) || TakeClause(p, {"FILE="})) {
        m_bRegexFile = regexFile;
        if (!ParseList(p, kFileOperand, fileItems))
            return false;
    }
    bool regexExt = false;
    if ((regexExt = TakeClause(p, {"REXT="})) || TakeClause(p, {"EXT="})) {
        m_bRegexExt = regexExt;
        if (!ParseList(p, kExtOperand, extItems))
            return false;
    }
    if (*p != '\0')
        return Error(msg::kUnexpectedArgument, p);

    if (!pathGiven)
        pathItems.push_back("");
    if (!AddPaths(pathItems))
        return false;
    if (!AddPatterns(fileItems, m_bRegexFile, "Filename", m_FilePatterns) ||
        !AddPatterns(extItems, m_bRegexExt, "Extension", m_ExtPatterns))
        return false;

    // Drive letters name no folder here: the one file tree is the only drive.
    if (!m_MissingDrives.empty()) {
        std::string list;
        for (const std::string& letter : m_MissingDrives)
            list += (list.empty() ? "" : ",") + letter;
        return Error(msg::kDrivesUndefined, list.c_str());
    }
    return true;
}

// After an item of a list: 1 when another item follows, 0 at the end of the
// list, -1 after a message.
int CDirscan::ListGoesOn(const char*& p, char separator, const char* separatorText)
{
    SkipBlanks(p);
    if (*p == separator) {
        ++p;
        return 1;
    }
    if (*p == ')') {
        ++p;
        return 0;
    }
    if (*p == '\0')
        Error(msg::kArgumentMissing, ")");
    else
        Error(msg::kInvalidArgument, p, separatorText);
    return -1;
}

bool CDirscan::ParseDrives(const char*& p)
{
    bool letters[26] = {};
    SkipBlanks(p);
    const bool list = *p == '(';
    if (list)
        ++p;
    for (;;) {
        SkipBlanks(p);
        if (*p == '\0')
            return Error(msg::kArgumentMissing, "drive letter");
        if (IsAsciiLetter(*p)) {
            letters[(*p | 0x20) - 'a'] = true;
            ++p;
        } else if (*p == '*') {
            // Every drive there is: the file tree from its root.
            while (*p == '*')
                ++p;
        } else {
            return Error(msg::kInvalidArgument, p, "drive letter");
        }
        if (!list)
            break;
        const int next = ListGoesOn(p, ';', "';'");
        if (next < 0)
            return false;
        if (next == 0)
            break;
    }
    SkipBlanks(p);
    for (int i = 0; i < 26; ++i)
        if (letters[i])
            m_MissingDrives.push_back(std::string(1, static_cast<char>('A' + i)));
    return true;
}

bool CDirscan::ParseList(const char*& p, const SListOperand& what, std::vector<std::string>& items)
{
    SkipBlanks(p);
    const bool list = *p == '(';
    if (list)
        ++p;
    auto endsItem = [&](char c) { return list && (c == what.m_cSeparator || c == ')'); };
    for (;;) {
        SkipBlanks(p);
        if (*p == '\0')
            return Error(msg::kArgumentMissing, what.m_pWhat);
        if (endsItem(*p))
            return Error(msg::kInvalidArgument, p, what.m_pWhat);
        const char* start = p;
        std::string item;
        if (*p == '"') {
            ++p;
            // In a list the separator and ")" end the list's items, quoted or not.
            while (*p != '\0' && *p != '"' && !endsItem(*p))
                ++p;
            if (*p == '\0')
                return Error(msg::kArgumentMissing, "\"");
            if (*p != '"')
                return Error(msg::kInvalidArgument, p, "'\"'");
            item.assign(start + 1, p);
            ++p;
        } else {
            while (!IsWordEnd(*p) && !endsItem(*p))
                ++p;
            item.assign(start, p);
        }
        if (what.m_cSeparator == ',') {
            // Name and extension patterns: trimmed, never empty, each once.
            item = TrimmedAscii(item);
            if (item.empty())
                return Error(msg::kInvalidArgument, start, what.m_pWhat);
            bool repeated = false;
            for (const std::string& earlier : items)
                repeated = repeated || Upper(earlier) == Upper(item);
            if (!repeated)
                items.push_back(item);
        } else {
            items.push_back(item);
        }
        if (!list)
            break;
        const int next = ListGoesOn(p, what.m_cSeparator, what.m_pSeparatorText);
        if (next < 0)
            return false;
        if (next == 0)
            break;
    }
    SkipBlanks(p);
    return true;
}

bool CDirscan::AddPaths(const std::vector<std::string>& items)
{
    for (const std::string& item : items) {
        SPath path;
        // A path that begins with "/" starts at the root; others at the
        // current folder, or at the root when DRIVE= was given.
        const bool absolute = !item.empty() && item[0] == '/';
        path.m_sStart = absolute || m_bDriveGiven ? "/" : m_sCurrent;
        if (absolute)
            path.m_sShown = item;
        else if (path.m_sStart == "/")
            path.m_sShown = "/" + item;
        else
            path.m_sShown = path.m_sStart + "/" + item;
        if (item.find_first_of(kPathForbidden) != std::string::npos)
            return Error(msg::kInvalidCharacters, "Path", path.m_sShown.c_str(), kPathForbidden);
        const std::string text = TrimmedAscii(item);
        // Only asterisks, from the root: the root itself.
        const bool stars = !absolute && path.m_sStart == "/" && !text.empty() &&
                           text.find_first_not_of('*') == std::string::npos;
        if (!stars)
            FoldDots(Levels(text), path);
        path.m_bNamed = true;
        for (const std::string& level : path.m_Levels)
            path.m_bNamed = path.m_bNamed && !HasWildcard(level);
        m_Paths.push_back(std::move(path));
    }
    return true;
}

bool CDirscan::AddPatterns(const std::vector<std::string>& items, bool regex, const char* kind,
                           std::vector<SPattern>& patterns)
{
    for (const std::string& item : items) {
        SPattern pattern;
        if (regex) {
            pattern.m_pRegex = std::make_unique<CRegex>();
            if (!Services().CompileRegex(pattern.m_pRegex.get(), item, false))
                return false;
        } else if (item.find_first_of(kNameForbidden) != std::string::npos) {
            return Error(msg::kInvalidCharacters, kind, item.c_str(), kNameForbidden);
        }
        pattern.m_sText = Upper(item);
        patterns.push_back(std::move(pattern));
    }
    if (patterns.empty())
        patterns.push_back(SPattern{"*", nullptr});
    return true;
}
