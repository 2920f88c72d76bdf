// The floor under every record hand-off: how long one cache line takes to
// go from one CPU to another. Two threads pinned to a pair of CPUs pass a
// counter back and forth in one line; half a round trip is one hand-off.
// Prints the figure for every ordered pair and a summary.
//   line_latency [round trips per pair]
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

alignas(64) std::atomic<long> g_line{0};

bool Pin(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

// Nanoseconds per one-way hand-off between CPUs a and b.
long Measure(int a, int b, long rounds)
{
    g_line.store(0);
    std::thread partner([=] {
        Pin(b);
        for (long k = 0; k < rounds; ++k) {
            while (g_line.load(std::memory_order_acquire) != 2 * k + 1) {
            }
            g_line.store(2 * k + 2, std::memory_order_release);
        }
    });
    Pin(a);
    const auto start = std::chrono::steady_clock::now();
    for (long k = 0; k < rounds; ++k) {
        g_line.store(2 * k + 1, std::memory_order_release);
        while (g_line.load(std::memory_order_acquire) != 2 * k + 2) {
        }
    }
    const auto took = std::chrono::steady_clock::now() - start;
    partner.join();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(took).count() / (2 * rounds);
}

}  // namespace

int main(int argc, char** argv)
{
    const long rounds = argc > 1 ? std::atol(argv[1]) : 100000;
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 2;
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed))
            cpus.push_back(c);
    if (cpus.size() < 2) {
        std::printf("needs two CPUs\n");
        return 2;
    }
    std::vector<long> all;
    std::printf("ns per hand-off, row: sender CPU, column: receiver CPU\n     ");
    for (int b : cpus)
        std::printf("%5d", b);
    std::printf("\n");
    for (int a : cpus) {
        std::printf("%5d", a);
        for (int b : cpus) {
            if (a == b) {
                std::printf("%5s", "-");
                continue;
            }
            const long ns = Measure(a, b, rounds);
            all.push_back(ns);
            std::printf("%5ld", ns);
        }
        std::printf("\n");
    }
    std::sort(all.begin(), all.end());
    std::printf("pairs: %zu; fastest %ld ns, median %ld ns, slowest %ld ns\n", all.size(), all.front(),
                all[all.size() / 2], all.back());
    return 0;
}
