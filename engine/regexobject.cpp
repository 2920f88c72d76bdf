// The regex object: every expression is compiled by the standard library
// (it decides validity and is the fallback); those it can translate are
// matched by RE2 in linear time, with the standard library's results.
//
// The library matches depth first in every grammar: a repeat takes as much
// as it can and keeps the first way that completes a match, which is RE2's
// leftmost-first matching. In the POSIX grammars it tries every alternative
// of an alternation and keeps the longest match (the first of the longest),
// which is RE2's leftmost-longest matching where there is no repeat. An
// expression with both keeps the longest alternative but the first way of
// each repeat, a mixture no linear matcher reproduces: there the positions
// and groups of a search come from the library, while whether a match
// exists at all (the whole text, or anywhere) is the same in every mode and
// comes from RE2.
#include <re2/re2.h>

#include "engine/regex.h"
#include "engine/regexsyntax.h"
#include "engine/stagemanager.h"

struct CRegex::Impl {
    std::regex m_Std;
    std::unique_ptr<re2::RE2> m_pLinear;
    // The longest match at a position, which tells whether a match that is
    // not empty exists where the preferred one is empty.
    std::unique_ptr<re2::RE2> m_pLongest;
    std::string m_sTranslated;
    bool m_bSearchOnLibrary = false;  // a POSIX alternation with repeats: see above
    bool m_bLongest = false;          // a POSIX alternation without repeats
    bool m_bCompiled = false;
    CStageManager* m_pManager = nullptr;
    CProcess* m_pStage = nullptr;
    std::vector<re2::StringPiece> m_Pieces;

    static std::unique_ptr<re2::RE2> Build(const std::string& pattern, bool longest)
    {
        re2::RE2::Options options;
        options.set_encoding(re2::RE2::Options::EncodingLatin1);
        options.set_longest_match(longest);
        options.set_log_errors(false);
        options.set_max_mem(int64_t{64} << 20);
        auto compiled = std::make_unique<re2::RE2>(pattern, options);
        if (!compiled->ok())
            return nullptr;
        return compiled;
    }

    int Failed(const std::regex_error& error, const std::string& expression)
    {
        if (m_pManager != nullptr)
            m_pManager->ReportRegexError(m_pStage, error, expression, true);
        return -1;
    }

    // One search as the standard library makes it: `prevAvail` makes the
    // text before `start` context, `continuous` anchors at `start`,
    // `notNull` refuses an empty match.
    int Find(std::string_view text, size_t start, bool prevAvail, bool continuous, bool notNull,
             SRegexMatch* match, const std::string& expression);
    int FindStd(std::string_view text, size_t start, bool prevAvail, bool continuous, bool notNull,
                SRegexMatch* match, const std::string& expression);
};

namespace {

const char* Data(std::string_view text)
{
    return text.data() != nullptr ? text.data() : "";
}

}  // namespace

int CRegex::Impl::FindStd(std::string_view text, size_t start, bool prevAvail, bool continuous, bool notNull,
                          SRegexMatch* match, const std::string& expression)
{
    auto flags = std::regex_constants::match_default;
    if (prevAvail && start > 0)
        flags |= std::regex_constants::match_prev_avail;
    if (continuous)
        flags |= std::regex_constants::match_continuous;
    if (notNull)
        flags |= std::regex_constants::match_not_null;
    const char* base = Data(text);
    std::cmatch found;
    try {
        if (!std::regex_search(base + start, base + text.size(), found, m_Std, flags))
            return 0;
    } catch (const std::regex_error& error) {
        return Failed(error, expression);
    }
    match->m_Groups.resize(found.size());
    for (size_t g = 0; g < found.size(); ++g) {
        SRegexGroup& group = match->m_Groups[g];
        group.m_matched = found[g].matched;
        group.m_position = group.m_matched ? static_cast<size_t>(found[g].first - base) : 0;
        group.m_length = group.m_matched ? static_cast<size_t>(found[g].length()) : 0;
    }
    return 1;
}

int CRegex::Impl::Find(std::string_view text, size_t start, bool prevAvail, bool continuous, bool notNull,
                       SRegexMatch* match, const std::string& expression)
{
    if (!m_pLinear || m_bSearchOnLibrary)
        return FindStd(text, start, prevAvail, continuous, notNull, match, expression);
    // Without the text before it as context, the search begins a text of its own.
    const size_t offset = prevAvail ? 0 : start;
    const re2::StringPiece context(Data(text) + offset, text.size() - offset);
    const size_t from = start - offset;
    const auto anchor = continuous ? re2::RE2::ANCHOR_START : re2::RE2::UNANCHORED;
    const size_t count = static_cast<size_t>(m_pLinear->NumberOfCapturingGroups()) + 1;
    m_Pieces.assign(count, re2::StringPiece());
    if (!m_pLinear->Match(context, from, context.size(), anchor, m_Pieces.data(), static_cast<int>(count)))
        return 0;
    if (notNull && m_Pieces[0].empty()) {
        // Leftmost-longest: the longest match is empty, so every one is.
        if (m_bLongest)
            return 0;
        if (!m_pLongest)
            m_pLongest = Build(m_sTranslated, true);
        re2::StringPiece longest;
        if (m_pLongest && m_pLongest->Match(context, from, context.size(), re2::RE2::ANCHOR_START, &longest, 1) &&
            longest.empty())
            return 0;
        // A less preferred match is longer: only the backtracking matcher knows which.
        return FindStd(text, start, prevAvail, continuous, notNull, match, expression);
    }
    match->m_Groups.resize(count);
    for (size_t g = 0; g < count; ++g) {
        SRegexGroup& group = match->m_Groups[g];
        group.m_matched = m_Pieces[g].data() != nullptr;
        group.m_position = group.m_matched ? static_cast<size_t>(m_Pieces[g].data() - Data(text)) : 0;
        group.m_length = group.m_matched ? m_Pieces[g].size() : 0;
    }
    return 1;
}

CRegex::CRegex() : m_pImpl(std::make_unique<Impl>()) {}

CRegex::~CRegex() = default;

void CRegex::Assign(std::string_view expression, int grammar, bool caseSensitive)
{
    std::regex::flag_type flags = regexsyntax::GrammarOf(grammar).flag;
    if (!caseSensitive)
        flags |= std::regex::icase;
    auto impl = std::make_unique<Impl>();
    impl->m_Std.assign(expression.begin(), expression.end(), flags);
    impl->m_bCompiled = true;
    impl->m_pManager = m_pImpl->m_pManager;
    impl->m_pStage = m_pImpl->m_pStage;
    regexsyntax::Shape shape;
    if (regexsyntax::Translate(expression, flags, &impl->m_sTranslated, &shape)) {
        const bool posixAlternation = shape.alternates && (flags & std::regex::ECMAScript) == 0;
        impl->m_bSearchOnLibrary = posixAlternation && shape.repeats;
        impl->m_bLongest = posixAlternation && !shape.repeats;
        impl->m_pLinear = Impl::Build(impl->m_sTranslated, impl->m_bLongest);
        if (impl->m_pLinear &&
            static_cast<size_t>(impl->m_pLinear->NumberOfCapturingGroups()) != impl->m_Std.mark_count())
            impl->m_pLinear.reset();
    }
    m_pImpl = std::move(impl);
    m_sExpression.assign(expression);
}

void CRegex::SetReporter(CStageManager* manager, CProcess* stage)
{
    m_pImpl->m_pManager = manager;
    m_pImpl->m_pStage = stage;
}

bool CRegex::IsCompiled() const
{
    return m_pImpl->m_bCompiled;
}

bool CRegex::IsLinear() const
{
    return m_pImpl->m_pLinear != nullptr;
}

bool CRegex::IsSearchLinear() const
{
    return m_pImpl->m_pLinear != nullptr && !m_pImpl->m_bSearchOnLibrary;
}

size_t CRegex::GroupCount() const
{
    return m_pImpl->m_Std.mark_count();
}

int CRegex::Match(std::string_view text)
{
    const char* base = Data(text);
    if (m_pImpl->m_pLinear)
        return m_pImpl->m_pLinear->Match(re2::StringPiece(base, text.size()), 0, text.size(),
                                         re2::RE2::ANCHOR_BOTH, nullptr, 0)
                   ? 1
                   : 0;
    try {
        return std::regex_match(base, base + text.size(), m_pImpl->m_Std) ? 1 : 0;
    } catch (const std::regex_error& error) {
        return m_pImpl->Failed(error, m_sExpression);
    }
}

int CRegex::Search(std::string_view text, size_t start, SRegexMatch* match)
{
    if (start > text.size())
        return 0;
    return m_pImpl->Find(text, start, true, false, false, match, m_sExpression);
}

int CRegex::Next(std::string_view text, SRegexCursor* cursor, SRegexMatch* match)
{
    if (cursor->m_done)
        return 0;
    auto found = [&](int result) {
        if (result != 1) {
            cursor->m_done = true;
            return result;
        }
        cursor->m_position = match->End();
        cursor->m_empty = match->Length() == 0;
        return 1;
    };
    if (!cursor->m_started) {
        cursor->m_started = true;
        cursor->m_prefix = 0;
        return found(m_pImpl->Find(text, 0, false, false, false, match, m_sExpression));
    }
    size_t start = cursor->m_position;
    cursor->m_prefix = start;
    if (cursor->m_empty) {
        // After an empty match: first a match at the same place that is not
        // empty, else the search goes on one character further.
        if (start == text.size()) {
            cursor->m_done = true;
            return 0;
        }
        const int again = m_pImpl->Find(text, start, cursor->m_prevAvail, true, true, match, m_sExpression);
        if (again != 0)
            return found(again);
        ++start;
    }
    cursor->m_prevAvail = true;
    return found(m_pImpl->Find(text, start, true, false, false, match, m_sExpression));
}

void CRegex::Format(std::string_view text, const SRegexMatch& match, size_t prefixStart, std::string_view format,
                    std::string* out) const
{
    auto group = [&](size_t index) {
        if (index < match.m_Groups.size() && match.m_Groups[index].m_matched)
            out->append(text.substr(match.m_Groups[index].m_position, match.m_Groups[index].m_length));
    };
    size_t i = 0;
    while (i < format.size()) {
        const size_t dollar = format.find('$', i);
        if (dollar == std::string_view::npos)
            break;
        out->append(format.substr(i, dollar - i));
        size_t next = dollar + 1;
        if (next == format.size()) {
            *out += '$';
        } else if (format[next] == '$') {
            *out += '$';
            ++next;
        } else if (format[next] == '&') {
            group(0);
            ++next;
        } else if (format[next] == '`') {
            out->append(text.substr(prefixStart, match.Position() - prefixStart));
            ++next;
        } else if (format[next] == '\'') {
            out->append(text.substr(match.End()));
            ++next;
        } else if (format[next] >= '0' && format[next] <= '9') {
            size_t number = static_cast<size_t>(format[next++] - '0');
            if (next < format.size() && format[next] >= '0' && format[next] <= '9')
                number = number * 10 + static_cast<size_t>(format[next++] - '0');
            group(number);
        } else {
            *out += '$';
        }
        i = next;
    }
    out->append(format.substr(std::min(i, format.size())));
}

int CRegex::Replace(std::string_view text, std::string_view format, std::string* out, size_t limit)
{
    out->clear();
    SRegexCursor cursor;
    SRegexMatch match;
    size_t last = 0;
    int count = 0;
    while (static_cast<size_t>(count) < limit) {
        const int result = Next(text, &cursor, &match);
        if (result < 0)
            return -1;
        if (result == 0)
            break;
        out->append(text.substr(cursor.m_prefix, match.Position() - cursor.m_prefix));
        Format(text, match, cursor.m_prefix, format, out);
        last = match.End();
        ++count;
    }
    out->append(text.substr(last));
    return count;
}
