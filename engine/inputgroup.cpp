// CASEI( ) and ZONE( ) prefixes: the input group a comparing stage applies
// to every record it takes. The messages here are issued whatever the
// stage's own requests say.
#include <cassert>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/asciicase.h"
#include "engine/operandcursor.h"
#include "engine/operands.h"
#include "engine/stage.h"
#include "engine/stagemanager.h"

namespace {

const char* SkipWhite(const char* p)
{
    while (*p != '\0' && IsAsciiSpace(*p))
        ++p;
    return p;
}

// Keywords are compared without regard to case (a-z only).
bool IsKeyword(const std::string& word, std::initializer_list<const char*> spellings)
{
    for (const char* k : spellings) {
        if (word.size() != std::strlen(k))
            continue;
        bool same = true;
        for (size_t i = 0; same && i < word.size(); ++i) {
            char c = word[i];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            same = c == k[i];
        }
        if (same)
            return true;
    }
    return false;
}

// The run of letters at p; *end is where it stops.
std::string Letters(const char* p, const char** end)
{
    const char* q = p;
    while (IsAsciiLetter(*q))
        ++q;
    *end = q;
    return std::string(p, static_cast<size_t>(q - p));
}

// What the group parsers start from: no zone, the whole record.
SInputGroup NewGroup(bool casei)
{
    SInputGroup group;
    group.m_casei = casei;
    return group;
}

// Tests the next run of letters for one of the spellings; passes it when it
// is one, else leaves the position on it (white space before it skipped).
bool TakeKeyword(const char** position, std::initializer_list<const char*> spellings)
{
    const char* p = SkipWhite(*position);
    const char* end = nullptr;
    const std::string word = Letters(p, &end);
    if (IsKeyword(word, spellings)) {
        *position = end;
        return true;
    }
    *position = p;
    return false;
}

// The zone of a group, from the word after ZONE in CASEI( ), or the first
// word of ZONE( ): separators, WORDS or FIELDS with a range, or an optional
// column range.
bool ParseZone(CStageManager& manager, CProcess* stage, const char** position, SInputGroup& group)
{
    COperandCursor operands(stage, *position);
    if (operands.AtEnd()) {
        manager.StageMessage(stage, 2015, MSG_ERROR, "input group");
        return false;
    }
    if (operands.Separator(&group) == COperandCursor::SEPARATOR_REFUSED)
        return false;
    const char* p = operands.Rest();

    if (TakeKeyword(&p, {"WORDS", "WORD", "W"}))
        group.m_word = true;
    else if (TakeKeyword(&p, {"FIELDS", "FIELD", "F"}))
        group.m_field = true;

    SRangeArg range(stage);
    range.m_cursor = &p;
    range.m_skipTrailing = false;
    range.m_trailing += ')';
    if (group.m_word || group.m_field) {
        p = SkipWhite(p);
        if (*p == '\0') {
            manager.StageMessage(stage, 2020, MSG_ERROR);
            return false;
        }
        if (!IsAsciiDigit(*p) && *p != '*' && *p != '-') {
            manager.StageMessage(stage, 2009, MSG_ERROR, p);
            return false;
        }
        range.m_report = true;
        if (!manager.GetRange(&range))
            return false;
    } else {
        p = SkipWhite(p);
        // No range at all is the whole record; the position stays.
        if (manager.GetRange(&range))
            group.m_rangeGiven = true;
    }
    if (group.m_word || group.m_field || group.m_rangeGiven) {
        group.m_from = range.m_from;
        group.m_to = range.m_to;
    }
    *position = p;
    return true;
}

}  // namespace

bool CStageManager::ParseGroupPrefix(CProcess* stage, const char** position)
{
    assert(position != nullptr && *position != nullptr);
    const char* p = *position;
    const char* q = p;
    while (IsAsciiLetter(*q) || IsAsciiDigit(*q))
        ++q;
    const std::string word(p, static_cast<size_t>(q - p));
    const bool casei = IsKeyword(word, {"CASEI"});
    if (!casei && !IsKeyword(word, {"ZONE"}))
        return true;
    p = SkipWhite(q);
    if (*p == '\0') {
        StageMessage(stage, 2015, MSG_ERROR, "(");
        return false;
    }
    if (*p != '(') {
        StageMessage(stage, 2005, MSG_ERROR, p, "'('");
        return false;
    }
    ++p;
    if (!(casei ? ParseCaseiGroup(stage, &p) : ParseZoneGroup(stage, &p)))
        return false;
    p = SkipWhite(p);
    const char* close = p;
    while (*close != '\0' && *close != ')')
        ++close;
    if (*close == '\0') {
        StageMessage(stage, 2015, MSG_ERROR, ")");
        return false;
    }
    if (close != p) {
        const char* last = close;
        while (last > p && IsAsciiSpace(last[-1]))
            --last;
        const std::string left(p, static_cast<size_t>(last - p));
        StageMessage(stage, 2005, MSG_ERROR, left.c_str(), ")");
        return false;
    }
    *position = SkipWhite(close + 1);

    CStage* owner = GetProcessStage(stage);
    if (owner != nullptr) {
        owner->SetInputGroupActive(true);
        // Upper-casing keeps every byte in place, so the caller's position
        // still points where it did.
        if (owner->IsCaseInsensitive()) {
            owner->KeepOriginalArguments();
            owner->UpperCaseArguments();
        }
    }
    return true;
}

bool CStageManager::ParseCaseiGroup(CProcess* stage, const char** position)
{
    SInputGroup group = NewGroup(true);
    const char* p = *position;
    std::string word;
    SWordArg words(stage);
    words.m_cursor = &p;
    words.m_out = &word;
    const char* wordStart = p + std::strspn(p, kOperandBlanks);  // where NextWord starts
    // The word is blank-delimited: "ZONE)" is no ZONE.
    if (NextWord(&words)) {
        if (IsKeyword(word, {"ZONE"})) {
            if (!ParseZone(*this, stage, &p, group))
                return false;
        } else {
            p = wordStart;
        }
        if (*p != '\0')
            group.m_reverse = TakeKeyword(&p, {"REVERSE", "REV"});
    }
    CStage* owner = GetProcessStage(stage);
    if (owner != nullptr)
        owner->SetInputGroup(group);
    *position = p;
    return true;
}

bool CStageManager::ParseZoneGroup(CProcess* stage, const char** position)
{
    SInputGroup group = NewGroup(false);
    const char* p = *position;
    if (!ParseZone(*this, stage, &p, group))
        return false;
    // CASEI, then REVERSE: REVERSE CASEI leaves CASEI to the prefix's check.
    if (*p != '\0' && TakeKeyword(&p, {"CASEI"}))
        group.m_casei = true;
    if (*p != '\0')
        group.m_reverse = TakeKeyword(&p, {"REVERSE", "REV"});
    CStage* owner = GetProcessStage(stage);
    if (owner != nullptr)
        owner->SetInputGroup(group);
    *position = p;
    return true;
}
