// The run itself, on the manager directly with the test plug-ins: no
// thread outlives it, its libraries are freed, label streams switch stall
// checking on, and a run that cannot start every worker releases the rest.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "detached.h"
#include "tests/unit/tempfolder.h"
#include "engine/stagemanager.h"
#include "tests/harness/pipe_runner.h"

namespace {

// Threads of this process. A thread made and joined first lets a
// sanitizer start its own helper thread before the count is taken.
int ThreadCount()
{
    static const bool warmed = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmed;
    int count = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ++count;
        closedir(d);
    }
    return count;
}

// Makes the test's folder current and writes a settings file into it; the
// caller is a detached child, so nothing here touches the test process.
bool EnterSandbox(const port_test::ScopedFolder& folder, bool monitor)
{
    const char* dir = folder.Path().c_str();
    if (folder.Path().empty() || chdir(dir) != 0)
        return false;
    std::string settings = ductest::DefaultRegistry();
    if (!monitor) {
        const std::string on = "\"Monitor\"=dword:00000001";
        settings.replace(settings.find(on), on.size(), "\"Monitor\"=dword:00000000");
    }
    std::ofstream("ductora.reg") << settings;
    chmod("ductora.reg", 0600);
    setenv("DUCTORA_REGISTRY", (std::string(dir) + "/ductora.reg").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir, 1);
    return true;
}

// The steps of a PIPE command up to the run; the result of Run, or -1 when
// an earlier step refused.
int RunSpecification(CStageManager& m, const std::string& spec)
{
    if (!m.ReadSettings() || !m.DiscoverStages())
        return -1;
    m.LoadOptionKeywords();
    if (!m.ParseSpecification(spec))
        return -1;
    m.ApplyPriority();
    return m.Run() ? 1 : 0;
}

TEST(Run, NoThreadOutlivesTheRun)
{
    struct Case {
        const char* spec;
        int run;          // what Run returned
        uint32_t rc;      // the command's return code
    };
    const Case cases[] = {
        {"gen 30 | pass | twothread | sink", 1, 0},
        {"(end ?) gen forever | pass | sink ? retcode 4", 1, 4},
        {"a: pass IN 1 | pass | a:", 1, 1005},
        {"gen 3 | refuse x | sink", 0, 2033},
        {"gen forever | nobegin | sink", 1, 1020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const port_test::ScopedFolder folder("ductora-run");
        auto child = ductest::RunDetached([&] {
            if (!EnterSandbox(folder, true))
                return 90;
            const int before = ThreadCount();
            int run;
            uint32_t rc;
            {
                CStageManager m;
                run = RunSpecification(m, c.spec);
                rc = m.GetReturnCode();
            }
            if (ThreadCount() != before)
                return 91;
            if (run != c.run)
                return 92;
            return rc == c.rc ? 0 : 93;
        });
        EXPECT_EQ(0, child.status) << child.err;
    }
}

TEST(Run, PluginLibrariesAreFreedAtTheEnd)
{
    const port_test::ScopedFolder folder("ductora-run");
    auto child = ductest::RunDetached([&] {
        if (!EnterSandbox(folder, true))
            return 90;
        const std::string pass = ductest::TestRoot() + "LoadLib/User/Debug/pass.so";
        CStageManager m;
        if (RunSpecification(m, "gen 5 | pass | pass | pass | sink") != 1)
            return 91;
        // Loaded by each of its three workers, freed once each at the end.
        return dlopen(pass.c_str(), RTLD_NOW | RTLD_NOLOAD) == nullptr ? 0 : 92;
    });
    EXPECT_EQ(0, child.status) << child.err;
}

TEST(Run, LabelStreamIntoAStageSwitchesStallCheckingOn)
{
    struct Case {
        const char* spec;
        bool on;
    };
    const Case cases[] = {
        // The reference stands behind a stage, which writes into the label.
        {"(end ?) gen 1 | x: sink ANY ? gen 2 | x:", true},
        // At the start of a pipeline the labelled stage only writes.
        {"(end ?) x: gen 3 | sink ? x: | sink", false},
        // MONITOR OFF keeps it off.
        {"(end ? monitor off) gen 1 | x: sink ANY ? gen 2 | x:", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const port_test::ScopedFolder folder("ductora-run");
        auto child = ductest::RunDetached([&] {
            if (!EnterSandbox(folder, false))
                return 90;
            CStageManager m;
            if (RunSpecification(m, c.spec) != 1)
                return 91;
            return m.IsStallCheckOn() == c.on ? 0 : 92;
        });
        EXPECT_EQ(0, child.status) << child.err;
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(Run, WorkerThatCannotStartReleasesTheStartedOnes)
{
    if (kSanitized)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address space limit";
    const port_test::ScopedFolder folder("ductora-run");
    auto child = ductest::RunDetached([&] {
        if (!EnterSandbox(folder, true))
            return 90;
        std::string spec = "gen forever";
        for (int i = 0; i < 40; ++i)
            spec += " | pass";
        spec += " | sink";
        CStageManager m;
        if (!m.ReadSettings() || !m.DiscoverStages() || !m.ParseSpecification(spec))
            return 91;
        const int before = ThreadCount();
        // Room for a few 64 MiB worker stacks only.
        std::ifstream status("/proc/self/status");
        std::string line;
        long long vmKb = 0;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                vmKb = std::atoll(line.c_str() + 7);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(vmKb * 1024 + (400ll << 20));
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return 92;
        const bool run = m.Run();
        if (run || ThreadCount() != before)
            return 93;
        return m.GetReturnCode() >= 1017 ? 0 : 94;
    });
    ASSERT_EQ(0, child.status) << child.err;
    EXPECT_NE(std::string::npos, child.err.find("1017: On Stage worker dispatch. Rc: ")) << child.err;
}

}  // namespace
