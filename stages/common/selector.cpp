// The test of one record and its routing for locate and Omitor. A record is
// tested in place: the parts of a group are found by position, and copied
// out only for a service that needs a string of its own (a pattern, a
// regular expression on part of the record, a number, a case-folded copy).
#include "stages/common/selector.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/asciicase.h"

namespace {

unsigned char Upper(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// The part [from, to] (0-based, to inclusive) of the record, clipped to it;
// a negative or reversed pair is no part at all.
std::string_view Clip(const std::string& record, long long from, long long to)
{
    const long long size = static_cast<long long>(record.size());
    if (from < 0 || from >= size)
        return std::string_view();
    if (to >= size)
        to = size - 1;
    if (to < from)
        return std::string_view();
    return std::string_view(record.data() + from, static_cast<size_t>(to - from + 1));
}

// Whether the target is at `at`, whose first byte is known to match: the
// rest compared exactly, or folded to upper case with `kFold` (the target
// is upper-cased already). Most places fail on the second byte, which is
// compared before the call that compares the rest.
template <bool kFold>
bool RestMatches(const char* at, const std::string& target)
{
    if constexpr (kFold) {
        for (size_t k = 1; k < target.size(); ++k)
            if (Upper(static_cast<unsigned char>(at[k])) != static_cast<unsigned char>(target[k]))
                return false;
        return true;
    }
    return target.size() == 1 ||
           (at[1] == target[1] && std::memcmp(at + 2, target.data() + 2, target.size() - 2) == 0);
}

// Whether the target starts at a place of the part that holds `first`; the
// places are found by memchr. The part is at least as long as the target.
template <bool kFold>
bool FindFrom(std::string_view part, const std::string& target, char first)
{
    const char* at = part.data();
    // One past the last place where the target can start.
    const char* const end = at + (part.size() - target.size()) + 1;
    for (;;) {
        at = static_cast<const char*>(std::memchr(at, first, static_cast<size_t>(end - at)));
        if (at == nullptr)
            return false;
        if (RestMatches<kFold>(at, target))
            return true;
        ++at;
    }
}

// memmem sets its search up anew on every call, which costs more than the
// search on a record of a few dozen bytes: a short target is found by its
// first byte and then compared.
constexpr size_t kShortTarget = 16;

bool FindExact(std::string_view part, const std::string& target)
{
    if (part.size() < target.size())
        return false;
    if (target.empty() || target.size() > kShortTarget)
        return memmem(part.data(), part.size(), target.data(), target.size()) != nullptr;
    return FindFrom<false>(part, target, target[0]);
}

// ANYCASE: the target is upper-cased; a place starts with either case of
// its first byte, and each case is looked for on its own.
bool FindFolded(std::string_view part, const std::string& target)
{
    if (part.size() < target.size())
        return false;
    if (target.empty())
        return true;
    const char first = target[0];
    const char lower = IsAsciiLetter(first) ? static_cast<char>(first - 'A' + 'a') : first;
    return FindFrom<true>(part, target, first) || (lower != first && FindFrom<true>(part, target, lower));
}

bool IsWholeRecord(const SZone& zone)
{
    return !zone.m_word && !zone.m_field && zone.m_from == 1 && zone.m_to == INT_MAX;
}

}  // namespace

// ---- Matching ----

int CSelectionStage::Match()
{
    const long long size = static_cast<long long>(m_sRecord.size());
    if (m_sTarget.empty()) {
        // A column number alone tests the record's length; a negative one
        // by its distance from the end. With a count the last group decides.
        bool match = false;
        for (const SZone& group : m_Groups) {
            const long long need = group.m_from < 0 ? -static_cast<long long>(group.m_from) : group.m_from;
            match = size >= need;
            if (!m_bCount)
                break;
        }
        return match ? 1 : 0;
    }
    for (size_t i = 0; i < m_Groups.size(); ++i) {
        const SZone& group = m_Groups[i];
        SExtractArg& cut = m_Cutters[i];
        std::string_view part;
        bool whole = false;
        if (IsWholeRecord(group)) {
            part = m_sRecord;
            whole = true;
        } else {
            cut.m_from = group.m_from;
            cut.m_to = group.m_to;
            if (group.m_word)
                CStageServices::ExtractWords(&cut);
            else if (group.m_field)
                CStageServices::ExtractFields(&cut);
            else
                CStageServices::ExtractColumns(&cut);
            part = Clip(m_sRecord, cut.m_from, cut.m_to);
        }
        const int found = TestPart(part, whole);
        if (found != 0)
            return found;
    }
    return 0;
}

int CSelectionStage::TestPart(std::string_view part, bool wholeRecord)
{
    switch (m_nTargetKind) {
    case KIND_STRING:
        return FindString(part) ? 1 : 0;
    case KIND_ANYOF:
        for (char c : part)
            if (m_AnyOf[static_cast<unsigned char>(c)])
                return 1;
        return 0;
    case KIND_PATTERN:
        return CStageServices::WildcardMatch(m_sTarget, PartText(part, wholeRecord, m_bAnycase)) ? 1 : 0;
    case KIND_REGEX:
        // Compiled case-insensitive under ANYCASE: the text is matched as it is.
        return m_Regex.Match(part);
    default:
        break;
    }
    COperandCursor number(this, PartText(part, wholeRecord, m_bAnycase).c_str());
    double value = 0;
    if (!number.Number(&value))
        return -1;
    switch (m_nTargetKind) {
    case KIND_LESS: return value < m_dValue ? 1 : 0;
    case KIND_LESS_EQUAL: return value <= m_dValue ? 1 : 0;
    case KIND_EQUAL: return value == m_dValue ? 1 : 0;
    case KIND_NOT_EQUAL: return value != m_dValue ? 1 : 0;
    case KIND_GREATER_EQUAL: return value >= m_dValue ? 1 : 0;
    case KIND_GREATER: return value > m_dValue ? 1 : 0;
    default: return 0;
    }
}

bool CSelectionStage::FindString(std::string_view part) const
{
    return m_bAnycase ? FindFolded(part, m_sTarget) : FindExact(part, m_sTarget);
}

const std::string& CSelectionStage::PartText(std::string_view part, bool wholeRecord, bool upperCase)
{
    if (wholeRecord && !upperCase)
        return m_sRecord;
    m_sWork.assign(part.data(), part.size());
    if (upperCase)
        MakeUpperAscii(m_sWork);
    return m_sWork;
}

// ---- Routing ----

void CSelectionStage::Write(int stream, const std::string& record)
{
    // A record for an output that is not connected is dropped.
    Output(stream, record);
}

void CSelectionStage::Hold()
{
    if (m_nHeldCount == static_cast<size_t>(m_nCount)) {
        Write(m_nOther, m_Held[m_nHeldFirst]);
        m_nHeldFirst = (m_nHeldFirst + 1) % m_Held.size();
        --m_nHeldCount;
    }
    if (m_nHeldCount == m_Held.size()) {
        // Grow the ring by one slot, oldest first.
        std::rotate(m_Held.begin(), m_Held.begin() + static_cast<std::ptrdiff_t>(m_nHeldFirst), m_Held.end());
        m_nHeldFirst = 0;
        m_Held.emplace_back();
    }
    m_Held[(m_nHeldFirst + m_nHeldCount) % m_Held.size()].assign(m_sRecord);
    ++m_nHeldCount;
}

void CSelectionStage::WriteHeld(int stream)
{
    for (size_t i = 0; i < m_nHeldCount; ++i)
        Write(stream, m_Held[(m_nHeldFirst + i) % m_Held.size()]);
    m_nHeldFirst = 0;
    m_nHeldCount = 0;
}

void CSelectionStage::Route(bool match)
{
    const int selected = m_nSelected;
    if (!m_bCount) {
        Write(match ? selected : m_nOther, m_sRecord);
        return;
    }
    switch (m_nWindow) {
    case WINDOW_BEFORE:
        if (!match) {
            Hold();
            return;
        }
        WriteHeld(selected);
        Write(selected, m_sRecord);
        if (m_bSeparator)
            Write(selected, m_sSeparator);
        return;
    case WINDOW_AFTER:
        if (!m_bInWindow) {
            Write(match ? selected : m_nOther, m_sRecord);
            m_bInWindow = match;
            m_nWindowCount = 0;
        } else if (m_nWindowCount < m_nCount) {
            Write(selected, m_sRecord);
            ++m_nWindowCount;
        } else {
            // A full window ends here; a match starts the next one at once.
            if (m_bSeparator)
                Write(selected, m_sSeparator);
            Write(match ? selected : m_nOther, m_sRecord);
            m_bInWindow = match;
            m_nWindowCount = 0;
        }
        return;
    default:
        if (m_bInWindow && m_nWindowCount >= m_nCount)
            m_bInWindow = false;
        if (m_bInWindow) {
            Write(selected, m_sRecord);
            if (++m_nWindowCount == m_nCount && m_bSeparator)
                Write(selected, m_sSeparator);
        } else if (!match) {
            Hold();
        } else {
            WriteHeld(selected);
            Write(selected, m_sRecord);
            m_bInWindow = true;
            m_nWindowCount = 0;
        }
        return;
    }
}

void CSelectionStage::Finish()
{
    WriteHeld(m_nOther);
    if (!m_bInWindow || !m_bSeparator)
        return;
    if (m_nWindow == WINDOW_AFTER || (m_nWindow == WINDOW_BOTH && m_nWindowCount < m_nCount))
        Write(m_nSelected, m_sSeparator);
}

int CSelectionStage::Run()
{
    m_Cutters.assign(m_Groups.size(), SExtractArg());
    // Each cutter takes its group's separators once, not with every record.
    for (size_t i = 0; i < m_Groups.size(); ++i) {
        SExtractArg& cut = m_Cutters[i];
        cut.m_in = &m_sRecord;
        cut.m_wantText = false;
        cut.m_wantPositions = true;
        if (m_Groups[i].m_word)
            cut.m_separators = m_Groups[i].m_wordSeparators;
        else if (m_Groups[i].m_field)
            cut.m_separators = m_Groups[i].m_fieldSeparators;
    }
    if (m_nTargetKind == KIND_ANYOF) {
        for (char c : m_sTarget) {
            const unsigned char u = static_cast<unsigned char>(c);
            m_AnyOf[u] = true;
            if (m_bAnycase && u >= 'A' && u <= 'Z')
                m_AnyOf[u - 'A' + 'a'] = true;
        }
    }
    m_nHeldFirst = 0;
    m_nHeldCount = 0;
    m_bInWindow = false;
    m_nWindowCount = 0;

    if (m_nTargetKind == KIND_STRING && !m_sTarget.empty() && !m_bCount && m_Groups.size() == 1 &&
        IsWholeRecord(m_Groups[0]))
        return RunWholeRecord();
    while (Services().GetOpenOutputCount() != 0 && PeekTo(0, &m_sRecord)) {
        const int match = Match();
        // The record stays unreleased: the stage ends on it.
        if (match < 0)
            return RC_ERROR;
        Route(match == 1);
        Release(0);
    }
    Finish();
    return RC_OK;
}

int CSelectionStage::RunWholeRecord()
{
    // The streams are bound before the stage runs and never again: an output
    // not connected now never is, and its records are dropped here.
    const bool selected = Services().IsOutputConnected(m_nSelected);
    const bool other = Services().IsOutputConnected(m_nOther);
    while (Services().GetOpenOutputCount() != 0 && PeekTo(0, &m_sRecord)) {
        const bool found = FindString(m_sRecord);
        if (found ? selected : other)
            Output(found ? m_nSelected : m_nOther, m_sRecord);
        Release(0);
    }
    return RC_OK;
}
