#include "timeofday.h"

#include <chrono>
#include <ctime>

int64_t MillisecondsUntilTimeOfDay(int hour, int minute, int second)
{
    using namespace std::chrono;
    const system_clock::time_point now = system_clock::now();
    const time_t nowSeconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&nowSeconds, &local);
    const auto at = [&](int dayStep) {
        std::tm day = local;
        day.tm_mday += dayStep;
        day.tm_hour = hour;
        day.tm_min = minute;
        day.tm_sec = second;
        day.tm_isdst = -1;
        return mktime(&day);
    };
    time_t target = at(0);
    // The current second itself is not past: it is written at once.
    if (target < nowSeconds)
        target = at(1);
    const int64_t ms = duration_cast<milliseconds>(system_clock::from_time_t(target) - now).count();
    return ms > 0 ? ms : 0;
}
