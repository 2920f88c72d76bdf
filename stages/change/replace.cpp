// The three change operations. Each builds the edited record from left to
// right: positions are found in the record as read, so every change lands
// where it was found whatever the earlier changes did to the length.
#include <cstring>
#include <string_view>

#include "engine/asciicase.h"
#include "stages/change/change.h"

namespace {

bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

// The part of `text` from 0-based `from` up to `end`, both clipped to the text.
std::string_view Columns(std::string_view text, size_t from, size_t end)
{
    if (from >= text.size())
        return {};
    return text.substr(from, std::min(end, text.size()) - from);
}

}  // namespace

bool CChange::ChangeString()
{
    const std::string_view record = m_sRecord;
    m_sEdited.clear();
    if (m_sFrom.empty()) {
        // One insertion at most: before the first range's column that the record reaches.
        for (const m_sPosition& range : m_Positions) {
            const size_t at = range.m_nFirst - 1;
            if (at < record.size() || record.empty()) {
                const size_t cut = std::min(at, record.size());
                m_sEdited.append(record.substr(0, cut)).append(m_sTo).append(record.substr(cut));
                m_bChanged = true;
                return true;
            }
        }
        return true;
    }

    return ReplaceOccurrences(record);
}

bool CChange::ReplaceOccurrences(std::string_view searched)
{
    const std::string_view record = m_sRecord;
    m_sEdited.clear();
    const size_t length = m_sFrom.size();
    size_t copied = 0;
    int changes = 0;
    for (const m_sPosition& range : m_Positions) {
        size_t from = range.m_nFirst - 1;
        while (changes < m_nCount && from < searched.size()) {
            const size_t at = searched.find(m_sFrom, from);
            // An occurrence that runs past the range belongs to no range.
            if (at == std::string_view::npos || at + length > range.m_nLast)
                break;
            m_sEdited.append(record.substr(copied, at - copied));
            m_sEdited.append(m_bAnycase ? CaseOfReplacement(at) : m_sTo);
            copied = at + length;
            from = copied;
            ++changes;
        }
    }
    if (changes > 0) {
        m_sEdited.append(record.substr(copied));
        m_bChanged = true;
    }
    return true;
}

const std::string& CChange::CaseOfReplacement(size_t at) const
{
    if (m_bFromHasUpper || !m_bFromHasLetter)
        return m_sTo;
    // The case of the first two characters of the text replaced; past the
    // record's end counts as no letter.
    const char first = m_sRecord[at];
    const char second = at + 1 < m_sRecord.size() ? m_sRecord[at + 1] : '\0';
    if (!IsUpper(first))
        return m_sTo;
    return IsUpper(second) ? m_sToUpper : m_sToCapital;
}

bool CChange::ChangeAnyCase()
{
    if (m_sFrom.empty())
        return ChangeString();
    m_sUpper = m_sRecord;
    MakeUpperAscii(m_sUpper);
    return ReplaceOccurrences(m_sUpper);
}

bool CChange::ReplaceMatches(std::string_view segment, int* changes)
{
    const auto left = static_cast<size_t>(m_nCount - *changes);
    const int made = m_Regex.Replace(segment, m_sTo, &m_sSegment, left);
    if (made < 0)
        return false;
    m_sEdited.append(m_sSegment);
    *changes += made;
    if (made > 0)
        m_bChanged = true;
    return true;
}

bool CChange::ChangeRegex()
{
    const std::string_view record = m_sRecord;
    m_sEdited.clear();
    size_t end = 0;  // the last column of the range before, 0-based exclusive
    int changes = 0;
    for (const m_sPosition& range : m_Positions) {
        const size_t first = range.m_nFirst - 1;
        m_sEdited.append(Columns(record, end, first));
        const std::string_view segment = Columns(record, first, range.m_nLast);
        // Each segment is matched alone: ^ and $ are its ends.
        if (!segment.empty() && !ReplaceMatches(segment, &changes))
            return false;
        end = range.m_nLast;
    }
    m_sEdited.append(Columns(record, end, record.size()));
    return true;
}
