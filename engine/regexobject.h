#pragma once
// A compiled regular expression as a stage uses it: compiled once with the
// grammar of the stage's pipeline, then matched against the whole text,
// searched from a position, and a match's replacement formatted. Errors are
// message 2018, compiling and matching alike.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CProcess;

// Where a search matched: the match and its groups, as byte offsets into the
// text searched. A group that took part in no match has m_matched false.
struct SRegexMatch {
    struct Group {
        size_t m_position = 0;
        size_t m_length = 0;
        bool m_matched = false;
    };
    size_t m_position = 0;
    size_t m_length = 0;
    std::vector<Group> m_groups;  // group 1 at index 0
};

class CRegex {
public:
    CRegex();
    ~CRegex();
    CRegex(const CRegex&) = delete;
    CRegex& operator=(const CRegex&) = delete;

    // Compiles with the grammar of `stage`'s pipeline; case-insensitive
    // unless `caseSensitive`. False after message 2018.
    bool Compile(CProcess* stage, const std::string& expression, bool caseSensitive);
    bool IsCompiled() const;
    const std::string& Expression() const { return m_sExpression; }

    // 1 when the whole text matches, 0 when not, -1 after message 2018.
    int Match(std::string_view text) const;
    // 1 when the expression matches anywhere in the text, else 0 or -1.
    int Contains(std::string_view text) const;
    // The first match that starts at or after `from` (the text before `from`
    // still counts as context for anchors and word boundaries): 1 with the
    // match filled in, 0 when there is none, -1 after message 2018.
    int Search(std::string_view text, size_t from, SRegexMatch* match) const;
    // The replacement text for `match` in `text`: `format` with $& the whole
    // match, $1 to $99 its groups, $` and $' the text before and after it,
    // and $$ a dollar sign.
    static std::string Format(std::string_view text, const SRegexMatch& match, std::string_view format);

private:
    struct SImpl;
    CProcess* m_pStage = nullptr;
    std::string m_sExpression;
    std::unique_ptr<SImpl> m_pImpl;
};
