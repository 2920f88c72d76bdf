#pragma once
// STOP of the stages that write one input to several outputs: how many of
// the outputs may be gone before the stage ends.
#include <cctype>
#include <climits>

#include "engine/plugin.h"

// Outputs that are no longer connected, counted up to `limit`.
inline unsigned CountGoneOutputs(const CStageServices& stage, unsigned limit)
{
    unsigned gone = 0;
    for (int i = 0; i < stage.OutputCount() && gone < limit; ++i) {
        if (!stage.IsOutputConnected(i))
            ++gone;
    }
    return gone;
}

// The word at the cursor reads as a number: a digit, or a minus and a digit.
inline bool StartsNumber(const char* p)
{
    if (*p == '-')
        ++p;
    return std::isdigit(static_cast<unsigned char>(*p)) != 0;
}
