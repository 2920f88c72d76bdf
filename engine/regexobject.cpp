#include "engine/regexobject.h"

#include <regex>

#include "engine/process.h"
#include "engine/stagemanager.h"

struct CRegex::SImpl {
    std::regex m_Regex;
};

CRegex::CRegex() = default;
CRegex::~CRegex() = default;

bool CRegex::Compile(CProcess* stage, const std::string& expression, bool caseSensitive)
{
    m_pStage = stage;
    m_sExpression = expression;
    auto impl = std::make_unique<SImpl>();
    if (!stage->GetStageManager()->CompileRegex(stage, &impl->m_Regex, expression, caseSensitive))
        return false;
    m_pImpl = std::move(impl);
    return true;
}

bool CRegex::IsCompiled() const
{
    return m_pImpl != nullptr;
}

int CRegex::Match(std::string_view text) const
{
    if (!m_pImpl)
        return 0;
    try {
        return std::regex_match(text.begin(), text.end(), m_pImpl->m_Regex) ? 1 : 0;
    } catch (const std::regex_error& error) {
        m_pStage->GetStageManager()->ReportRegexError(m_pStage, error, m_sExpression, true);
        return -1;
    }
}

int CRegex::Contains(std::string_view text) const
{
    SRegexMatch match;
    return Search(text, 0, &match);
}

int CRegex::Search(std::string_view text, size_t from, SRegexMatch* match) const
{
    if (!m_pImpl || from > text.size())
        return 0;
    using Iterator = std::string_view::const_iterator;
    std::match_results<Iterator> found;
    auto flags = std::regex_constants::match_default;
    // Text before `from` is context: ^ and \b look at it.
    if (from > 0)
        flags |= std::regex_constants::match_prev_avail;
    try {
        if (!std::regex_search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), found,
                               m_pImpl->m_Regex, flags))
            return 0;
    } catch (const std::regex_error& error) {
        m_pStage->GetStageManager()->ReportRegexError(m_pStage, error, m_sExpression, true);
        return -1;
    }
    match->m_position = static_cast<size_t>(found[0].first - text.begin());
    match->m_length = static_cast<size_t>(found[0].length());
    match->m_groups.assign(found.size() > 0 ? found.size() - 1 : 0, SRegexMatch::Group{});
    for (size_t i = 1; i < found.size(); ++i) {
        SRegexMatch::Group& group = match->m_groups[i - 1];
        group.m_matched = found[i].matched;
        if (group.m_matched) {
            group.m_position = static_cast<size_t>(found[i].first - text.begin());
            group.m_length = static_cast<size_t>(found[i].length());
        }
    }
    return 1;
}

std::string CRegex::Format(std::string_view text, const SRegexMatch& match, std::string_view format)
{
    std::string out;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '$' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const char next = format[i + 1];
        if (next == '$') {
            out += '$';
            ++i;
        } else if (next == '&') {
            out.append(text.substr(match.m_position, match.m_length));
            ++i;
        } else if (next == '`') {
            out.append(text.substr(0, match.m_position));
            ++i;
        } else if (next == '\'') {
            out.append(text.substr(match.m_position + match.m_length));
            ++i;
        } else if (isDigit(next)) {
            // Two digits when that group exists, as the ECMAScript format reads them.
            size_t n = static_cast<size_t>(next - '0');
            size_t used = 1;
            if (i + 2 < format.size() && isDigit(format[i + 2])) {
                const size_t two = n * 10 + static_cast<size_t>(format[i + 2] - '0');
                if (two >= 1 && two <= match.m_groups.size()) {
                    n = two;
                    used = 2;
                }
            }
            if (n == 0) {
                out += '$';
                continue;
            }
            if (n <= match.m_groups.size()) {
                const SRegexMatch::Group& group = match.m_groups[n - 1];
                if (group.m_matched)
                    out.append(text.substr(group.m_position, group.m_length));
            }
            i += used;
        } else {
            out += c;
        }
    }
    return out;
}
