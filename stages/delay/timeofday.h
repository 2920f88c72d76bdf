#pragma once
// How long until the local clock next shows a time of day.
#include <cstdint>

// Milliseconds from now until the local clock shows hour:minute:second:
// today when that second has not passed yet, else tomorrow. The day is
// stepped on the calendar, so a change to or from summer time is kept.
int64_t MillisecondsUntilTimeOfDay(int hour, int minute, int second);
