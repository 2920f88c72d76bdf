// The floor under a slow producer's cost: a process that only sleeps one
// millisecond at a time, a thousand times a second, and does nothing else.
// Three ways, as a carrier might: a timerfd armed each time and waited for
// in epoll, epoll's own time limit, and nanosleep. Prints the CPU time of
// each as a share of a core and per wake-up.
//   sleep_floor [wake-ups], default 2000
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

double Seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

double WallSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

template <class Sleep>
void Measure(const char* name, int wakeUps, Sleep sleep)
{
    const double cpu = CpuSeconds();
    const double wall = WallSeconds();
    for (int i = 0; i < wakeUps; ++i)
        sleep();
    const double usedCpu = CpuSeconds() - cpu;
    const double usedWall = WallSeconds() - wall;
    std::printf("%-22s %.2f s wall, %.4f s CPU: %.1f %% of a core, %.1f us a wake-up\n", name, usedWall, usedCpu,
                100 * usedCpu / usedWall, 1e6 * usedCpu / wakeUps);
}

}  // namespace

int main(int argc, char** argv)
{
    const int wakeUps = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (epoll < 0 || timer < 0) {
        std::perror("sleep_floor");
        return 1;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    epoll_ctl(epoll, EPOLL_CTL_ADD, timer, &event);
    Measure("timerfd and epoll", wakeUps, [&] {
        const itimerspec oneMs{{0, 0}, {0, 1000000}};
        timerfd_settime(timer, 0, &oneMs, nullptr);
        epoll_event ready{};
        epoll_wait(epoll, &ready, 1, -1);
        uint64_t expirations = 0;
        if (read(timer, &expirations, sizeof expirations) < 0)
            std::perror("read");
    });
    Measure("epoll's time limit", wakeUps, [&] {
        epoll_event ready{};
        epoll_wait(epoll, &ready, 1, 1);
    });
    Measure("nanosleep", wakeUps, [] {
        const timespec oneMs{0, 1000000};
        nanosleep(&oneMs, nullptr);
    });
    close(timer);
    close(epoll);
    return 0;
}
