#pragma once
// Scanning helpers shared by the operand services (words, numbers, strings,
// ranges): character sets and the start every request makes.
#include <string>

#include "engine/operands.h"
#include "engine/stagemanager.h"

namespace operandscan {

inline bool InSet(const std::string& set, char c)
{
    return set.find(c) != std::string::npos;
}

// Past every character of the set.
inline const char* SkipSet(const char* p, const std::string& set)
{
    while (*p != '\0' && InSet(set, *p))
        ++p;
    return p;
}

// Up to the end of the text or a character of the set.
inline const char* SpanUntil(const char* p, const std::string& set)
{
    while (*p != '\0' && !InSet(set, *p))
        ++p;
    return p;
}

// The position of the request's operand: past the leading characters when
// it skips them. At the end of the text the operand is missing: the request
// gets ARG_MISSING, message `missing` is issued when it is not 0, and the
// result is null.
template <class Arg>
const char* StartRequest(CStageManager& manager, Arg* arg, int missing)
{
    const char* p = *arg->m_cursor;
    if (arg->m_skipLeading)
        p = SkipSet(p, arg->m_leading);
    if (*p != '\0')
        return p;
    if (missing != 0)
        manager.StageMessage(arg->m_stage, missing, MSG_ERROR);
    arg->m_code = ARG_MISSING;
    return nullptr;
}

}  // namespace operandscan
