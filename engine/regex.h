#pragma once
// A compiled regular expression, in the grammar of the stage's pipeline.
// Matching runs in linear time where the expression allows it; an
// expression with back-references, look-ahead or other constructs only the
// standard library knows is matched by the standard library, with the same
// results. Stages compile through CStageManager::CompileRegex and match
// only through this object.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CProcess;
class CStageManager;

// One group of a match: the whole match is group 0.
struct SRegexGroup {
    bool m_matched = false;
    size_t m_position = 0;
    size_t m_length = 0;
};

struct SRegexMatch {
    std::vector<SRegexGroup> m_Groups;  // group count + 1 entries after a match
    size_t Position() const { return m_Groups[0].m_position; }
    size_t Length() const { return m_Groups[0].m_length; }
    size_t End() const { return m_Groups[0].m_position + m_Groups[0].m_length; }
};

// Where the next of the successive matches in one text is looked for.
struct SRegexCursor {
    size_t m_position = 0;    // where the next search starts
    size_t m_prefix = 0;      // end of the previous match: start of the text before the next one
    bool m_started = false;   // a search was made
    bool m_empty = false;     // the previous match was empty
    bool m_prevAvail = false; // the text before m_position is context
    bool m_done = false;
};

class CRegex {
public:
    CRegex();
    ~CRegex();
    CRegex(const CRegex&) = delete;
    CRegex& operator=(const CRegex&) = delete;

    // Compiles the expression in the grammar of the index (0 awk, 1 basic,
    // 2 ECMAScript, 3 egrep, 4 extended, 5 grep, any other ECMAScript).
    // Throws std::regex_error when the expression is not valid.
    void Assign(std::string_view expression, int grammar, bool caseSensitive);
    // Match-time errors are reported for this stage (message 2018).
    void SetReporter(CStageManager* manager, CProcess* stage);

    bool IsCompiled() const;
    // True when matching runs in linear time, false on the fallback.
    bool IsLinear() const;
    // True when searches (Search, Next, Replace) run in linear time too; a
    // POSIX alternation with repeats is searched by the fallback, its
    // whole-text match is linear.
    bool IsSearchLinear() const;
    // Groups in the expression, not counting the whole match.
    size_t GroupCount() const;
    const std::string& Expression() const { return m_sExpression; }

    // Each returns 1 for a match, 0 for none, -1 when the matcher failed
    // (the message is issued).
    // The whole text matches.
    int Match(std::string_view text);
    // The leftmost match at or after `start`; the text before `start` is
    // context for anchors and word boundaries.
    int Search(std::string_view text, size_t start, SRegexMatch* match);
    // The successive non-overlapping matches, from a cursor set to its
    // default; an empty match is followed by a match at the same position
    // only when that one is not empty.
    int Next(std::string_view text, SRegexCursor* cursor, SRegexMatch* match);
    // Every match (at most `limit`) replaced by the format: $& the match,
    // $1 to $99 the groups, $` the text before it, $' the text after it,
    // $$ a dollar sign. Returns the number of matches replaced, or -1.
    int Replace(std::string_view text, std::string_view format, std::string* out, size_t limit = SIZE_MAX);
    // The format expanded for one match of `text`; `prefixStart` is where
    // the text before the match begins.
    void Format(std::string_view text, const SRegexMatch& match, size_t prefixStart, std::string_view format,
                std::string* out) const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_pImpl;
    std::string m_sExpression;
};
