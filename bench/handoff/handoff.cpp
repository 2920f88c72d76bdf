// Moves records through chains of pass-through stages (peek, write,
// release) and reports records per second per hop and the CPU time used;
// then a chain of 10,000 stages and the peak resident memory it takes, what
// a stage blocked on a slow partner burns, and what a chain fed by a slow
// producer burns. Run it under taskset to pin the process to fewer CPUs.
//   handoff_bench [install root with the test plug-ins] [records] [part]
// where part, if given, runs one part only: long, chains, blocked, slow, or
// a number: one chain of that many passes.
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "engine/stagemanager.h"

namespace {

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Measure {
    double wall = 0;
    double cpu = 0;
    bool ok = false;
};

Measure RunOnce(const std::string& spec)
{
    CStageManager m;
    Measure result;
    if (!m.ReadSettings() || !m.DiscoverStages())
        return result;
    m.LoadOptionKeywords();
    if (!m.ParseSpecification(spec))
        return result;
    m.ApplyPriority();
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    result.ok = m.Run() && m.GetReturnCode() == 0;
    result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.cpu = CpuSeconds() - cpu;
    return result;
}

void Chain(int passes, long records, int length, int rounds)
{
    std::string spec = "gen " + std::to_string(records) + " LEN " + std::to_string(length);
    for (int i = 0; i < passes; ++i)
        spec += " | pass";
    spec += " | sink";
    const int hops = passes + 1;
    Measure best;
    for (int round = 0; round < rounds; ++round) {
        Measure m = RunOnce(spec);
        if (!m.ok) {
            std::printf("%6d stages: run failed\n", passes);
            return;
        }
        if (!best.ok || m.wall < best.wall)
            best = m;
    }
    const double perSecond = static_cast<double>(records) / best.wall;
    std::printf("%6d %6d %9ld %6d %12.0f %14.0f %8.2f %8.2f %10.2f\n", passes, hops, records, length, perSecond,
                perSecond * hops, best.wall, best.cpu, best.cpu / best.wall);
}

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void LongChain(int stages, long records)
{
    std::string spec = "gen " + std::to_string(records);
    for (int i = 0; i < stages - 2; ++i)
        spec += " | pass";
    spec += " | sink";
    const long before = PeakKilobytes();
    Measure m = RunOnce(spec);
    if (!m.ok) {
        std::printf("%d stages: run failed\n", stages);
        return;
    }
    const long after = PeakKilobytes();
    std::printf("%d stages, %ld records: %.2f s wall, %.2f s CPU, peak resident %.1f MiB (%.1f MiB before, "
                "%.1f KiB per stage)\n",
                stages, records, m.wall, m.cpu, after / 1024.0, before / 1024.0,
                static_cast<double>(after - before) / stages);
}

// A reader that takes a record every 500 ms, `reads` times.
Measure SlowReader(int reads)
{
    std::string spec = "gen " + std::to_string(reads) + " | script";
    for (int i = 0; i < reads; ++i)
        spec += std::string(i == 0 ? " " : " ; ") + "sleep 500 ; read 0";
    return RunOnce(spec);
}

void BlockedOnASlowPartner()
{
    // The writer waits in between. The whole run's CPU time includes its
    // start and end; the difference between a run of eight reads and one
    // of four is what two more seconds of waiting cost.
    const Measure shorter = SlowReader(4);
    const Measure longer = SlowReader(8);
    if (!shorter.ok || !longer.ok) {
        std::printf("blocked writer: run failed\n");
        return;
    }
    std::printf("blocked writer: %.2f s wall, %.1f ms CPU for the whole process (%.2f ms per second); "
                "%.2f s more waiting cost %.2f ms more (%.2f ms per second)\n",
                shorter.wall, shorter.cpu * 1000, shorter.cpu * 1000 / shorter.wall, longer.wall - shorter.wall,
                (longer.cpu - shorter.cpu) * 1000, (longer.cpu - shorter.cpu) * 1000 / (longer.wall - shorter.wall));
}

// `records` records, one a millisecond, through four passes: each waiting
// stage is a parked fiber until its partner wakes it.
Measure SlowProducerRun(int records)
{
    std::string spec = "script";
    for (int i = 0; i < records; ++i)
        spec += " out 0 X ; sleep 1 ;";
    spec += " | pass | pass | pass | pass | sink";
    return RunOnce(spec);
}

void SlowProducer()
{
    // As for the blocked writer, a longer run less a shorter one is what
    // the steady traffic costs without the run's start and end.
    const Measure shorter = SlowProducerRun(1000);
    const Measure longer = SlowProducerRun(2000);
    if (!shorter.ok || !longer.ok) {
        std::printf("slow producer: run failed\n");
        return;
    }
    std::printf("slow producer (1000 records, one a millisecond, 4 passes): %.2f s wall, %.3f s CPU (%.3f cores); "
                "1000 more records: %.2f s more wall, %.3f s more CPU (%.3f cores)\n",
                shorter.wall, shorter.cpu, shorter.cpu / shorter.wall, longer.wall - shorter.wall,
                longer.cpu - shorter.cpu, (longer.cpu - shorter.cpu) / (longer.wall - shorter.wall));
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string root = argc > 1 ? argv[1] : DUCTORA_BENCH_ROOT;
    char folder[] = "/tmp/ductora-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 2;
    const std::string settings = std::string(folder) + "/ductora.reg";
    std::ofstream(settings) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrune\\Ductora\\Install]\n"
                            << "\"Root\"=\"" << root << "\"\n\n"
                            << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrune\\Ductora\\Settings]\n"
                            << "\"StageSep\"=\"|\"\n\"Regex\"=dword:00000003\n"
                            << "\"MaxRecLength\"=dword:00010000\n\"Monitor\"=dword:00000001\n";
    chmod(settings.c_str(), 0600);
    setenv("DUCTORA_REGISTRY", settings.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder, 1);

    const long records = argc > 2 ? std::atol(argv[2]) : 1000000;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::printf("%d CPUs allowed; best of 3 runs\n", CPU_COUNT(&allowed));
    const std::string part = argc > 3 ? argv[3] : "";
    auto wanted = [&](const char* name) { return part.empty() || part == name; };
    const char* heading = "passes   hops   records    len  records/s  hop-records/s   wall s    CPU s  CPU/wall\n";
    // First, while the peak resident memory is still the start's.
    if (wanted("long"))
        LongChain(10000, 1000);
    if (wanted("chains")) {
        std::printf("%s", heading);
        for (int passes : {1, 4, 16})
            Chain(passes, records, 8, 3);
        Chain(4, records / 5, 4096, 3);
        Chain(64, records / 4, 8, 3);
        Chain(256, records / 10, 8, 3);
    }
    if (!part.empty() && std::isdigit(static_cast<unsigned char>(part[0]))) {
        std::printf("%s", heading);
        Chain(std::atoi(part.c_str()), records, 8, 3);
    }
    if (wanted("blocked"))
        BlockedOnASlowPartner();
    if (wanted("slow"))
        SlowProducer();
    return 0;
}
