#include "port/childtie.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "private_dir_fixture.h"

namespace {

using namespace std::chrono_literals;
using port_test::PrivateDirTest;

class ChildTieTest : public PrivateDirTest {
protected:
    bool FileThere(const std::string& name) const
    {
        struct stat st;
        return lstat((ObjectDir() + "/" + name).c_str(), &st) == 0;
    }
    // Polls `done` for at most five seconds.
    static bool Eventually(const std::function<bool()>& done)
    {
        for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
            if (done())
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }
};

TEST_F(ChildTieTest, MarkersLiveUntilTheChildEndsThenGo)
{
    int gate[2];
    ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
    port::ProcessOptions options;
    options.argv = {"/bin/sh", "-c", "read line"};
    options.input = port::StdStream::Fd(gate[0]);
    port::ChildProcess child;
    port::StartError error;
    std::vector<port::Marker> markers;
    const std::string name = "PIPEMONITOR-tied";
    ASSERT_TRUE(child.Start(options,
                            [&](pid_t) {
                                markers.emplace_back();
                                return markers.back().Create(name) == 0;
                            },
                            error))
        << error.step << " " << error.error;
    close(gate[0]);
    const pid_t pid = child.Pid();
    port::ReleaseAtChildEnd(std::move(child), std::move(markers));

    // Nobody waits for the child, yet its marker stays while it runs.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(port::Marker::Exists(name));
    ASSERT_EQ(write(gate[1], "go\n", 3), 3);
    close(gate[1]);
    EXPECT_TRUE(Eventually([&] { return !FileThere(name); }));
    EXPECT_FALSE(port::Marker::Exists(name));
    // The watcher collected it: no zombie is left behind.
    EXPECT_TRUE(Eventually([&] { return kill(pid, 0) != 0 && errno == ESRCH; }));
}

TEST_F(ChildTieTest, RetireMarkersLetsEveryOneGo)
{
    std::vector<port::Marker> markers(2);
    ASSERT_EQ(markers[0].Create("SPAWNFLOW-SUBCALL-tied"), 0);
    ASSERT_EQ(markers[1].Create("PIPETRACE-tied"), 0);
    port::RetireMarkers(markers);
    EXPECT_TRUE(markers.empty());
    EXPECT_FALSE(FileThere("SPAWNFLOW-SUBCALL-tied"));
    EXPECT_FALSE(FileThere("PIPETRACE-tied"));
}

}  // namespace
