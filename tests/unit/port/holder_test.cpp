#include "port/holder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "port/objdir.h"
#include "port/shmseg.h"
#include "port/xevent.h"
#include "private_dir_fixture.h"

namespace {

using namespace std::chrono_literals;
using port_test::Channel;
using port_test::ForkChild;
using port_test::KillChild;
using port_test::PrivateDirTest;
using port_test::WaitChild;

class HolderTest : public PrivateDirTest {
protected:
    ino_t InodeOf(const std::string& name)
    {
        struct stat st;
        return lstat((ObjectDir() + "/" + name).c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // A child process that holds the marker `name` until it is killed.
    pid_t ForkHolder(const std::string& name)
    {
        Channel ready;
        pid_t child = ForkChild([&] {
            port::Marker marker;
            if (marker.Create(name) != 0)
                return 1;
            ready.Send('H');
            pause();
            return 0;
        });
        EXPECT_GT(child, 0);
        EXPECT_EQ(ready.Receive(), 'H');
        return child;
    }
    void PlantStaleFile(const std::string& name, const std::string& content)
    {
        mkdir(ObjectDir().c_str(), 0700);
        int fd = open((ObjectDir() + "/" + name).c_str(), O_CREAT | O_WRONLY | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
    }
};

TEST_F(HolderTest, MarkerExistsWhileAnyHolderKeepsIt)
{
    const char* name = "PIPETRACE-01234";
    EXPECT_FALSE(port::Marker::Exists(name));
    port::Marker first, second;
    ASSERT_EQ(first.Create(name), 0);
    EXPECT_TRUE(port::Marker::Exists(name));
    ASSERT_EQ(second.Create(name), 0);
    first.Release();
    EXPECT_FALSE(first.IsHeld());
    EXPECT_TRUE(port::Marker::Exists(name));
    second.Release();
    EXPECT_FALSE(port::Marker::Exists(name));
}

// The last holder to let go removes the file, whatever the object is.
TEST_F(HolderTest, LastHolderToLetGoRemovesTheFile)
{
    struct Case {
        const char* name;
        std::function<bool()> open;
        std::function<void()> close;
    };
    port::Marker marker;
    port::XEvent event;
    port::SharedSegment segment;
    const Case cases[] = {
        {"PIPEMONITOR-04321", [&] { return marker.Create("PIPEMONITOR-04321") == 0; }, [&] { marker.Release(); }},
        {"NESTFLOW-IN-READ04321", [&] { return event.Open("NESTFLOW-IN-READ04321", port::OpenMode::kCreateOrOpen) == 0; },
         [&] { event.Close(); }},
        {"NESTFLOWINSharedSeg-04321",
         [&] { return segment.Open("Local\\NESTFLOWINSharedSeg-04321", port::OpenMode::kCreateFresh, 64) == 0; },
         [&] { segment.Close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port::HolderFile other;
        ASSERT_TRUE(c.open());
        ASSERT_EQ(other.Open(c.name, port::OpenMode::kOpenExisting), 0);
        c.close();
        // Another holder keeps both the object and its file.
        EXPECT_TRUE(port::Marker::Exists(c.name));
        EXPECT_NE(InodeOf(c.name), 0u);
        other.Release();
        EXPECT_EQ(InodeOf(c.name), 0u);
        EXPECT_FALSE(port::Marker::Exists(c.name));
    }
}

// The sweep as a process starts: the files of processes that were killed and
// stale files go; live objects, files of another user and the directory's
// own lock stay.
TEST_F(HolderTest, SweepRemovesEveryFileNoLiveProcessHolds)
{
    pid_t child = ForkHolder("NESTFLOW-SUBCALL-04711");
    ASSERT_GT(child, 0);
    port::Marker live;
    ASSERT_EQ(live.Create("PIPETRACE-00001"), 0);
    PlantStaleFile("TraceHelpLock-00000001", "");
    const bool root = geteuid() == 0;
    if (root) {
        PlantStaleFile("Foreign", "");
        ASSERT_EQ(chown((ObjectDir() + "/Foreign").c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(port::SweepObjectDirectory(), 0);
    // A holder that lives keeps its file.
    EXPECT_NE(InodeOf("NESTFLOW-SUBCALL-04711"), 0u);
    EXPECT_EQ(InodeOf("TraceHelpLock-00000001"), 0u);
    KillChild(child);
    ASSERT_EQ(port::SweepObjectDirectory(), 0);
    EXPECT_EQ(InodeOf("NESTFLOW-SUBCALL-04711"), 0u);
    EXPECT_NE(InodeOf("PIPETRACE-00001"), 0u);
    EXPECT_TRUE(port::Marker::Exists("PIPETRACE-00001"));
    EXPECT_NE(InodeOf(".lock"), 0u);
    if (root) {
        EXPECT_NE(InodeOf("Foreign"), 0u);
    }
}

TEST_F(HolderTest, SecondCreatorJoinsTheLiveObject)
{
    port::HolderFile a, b, c;
    ASSERT_EQ(a.Open("E", port::OpenMode::kCreateOrOpen), 0);
    EXPECT_TRUE(a.Created());
    ASSERT_EQ(b.Open("E", port::OpenMode::kCreateOrOpen), 0);
    EXPECT_FALSE(b.Created());
    ASSERT_EQ(c.Open("E", port::OpenMode::kOpenExisting), 0);
    EXPECT_FALSE(c.Created());
    struct stat sa, sb, sc;
    ASSERT_EQ(fstat(a.Fd(), &sa), 0);
    ASSERT_EQ(fstat(b.Fd(), &sb), 0);
    ASSERT_EQ(fstat(c.Fd(), &sc), 0);
    EXPECT_EQ(sa.st_ino, sb.st_ino);
    EXPECT_EQ(sa.st_ino, sc.st_ino);
    EXPECT_NE(fcntl(a.Fd(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(sa.st_mode & 07777, 0600u);
}

TEST_F(HolderTest, KilledHolderReadsAbsentAndDoesNotBlockANewCreator)
{
    const char* name = "NESTFLOW-SUBCALL-04711";
    pid_t child = ForkHolder(name);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(port::Marker::Exists(name));
    ino_t old_inode = InodeOf(name);
    ASSERT_NE(old_inode, 0u);
    KillChild(child);

    EXPECT_FALSE(port::Marker::Exists(name));
    port::HolderFile joiner;
    EXPECT_EQ(joiner.Open(name, port::OpenMode::kOpenExisting), ENOENT);

    port::HolderFile creator;
    ASSERT_EQ(creator.Open(name, port::OpenMode::kCreateOrOpen), 0);
    EXPECT_TRUE(creator.Created());
    EXPECT_TRUE(port::Marker::Exists(name));
}

TEST_F(HolderTest, StaleFileIsReplacedByAnEmptyNewObject)
{
    for (port::OpenMode mode : {port::OpenMode::kCreateOrOpen, port::OpenMode::kCreateFresh}) {
        SCOPED_TRACE(static_cast<int>(mode));
        PlantStaleFile("S", "left over");
        EXPECT_FALSE(port::Marker::Exists("S"));
        port::HolderFile file;
        port::HolderFile missing;
        EXPECT_EQ(missing.Open("S", port::OpenMode::kOpenExisting), ENOENT);
        ASSERT_EQ(file.Open("S", mode), 0);
        EXPECT_TRUE(file.Created());
        struct stat st;
        ASSERT_EQ(fstat(file.Fd(), &st), 0);
        EXPECT_EQ(st.st_size, 0);
        file.Release();
        unlink((ObjectDir() + "/S").c_str());
    }
}

TEST_F(HolderTest, CreateFreshReplacesEvenALiveObject)
{
    port::HolderFile old_holder;
    ASSERT_EQ(old_holder.Open("NESTFLOW-IN-WRITE01234", port::OpenMode::kCreateOrOpen), 0);
    ASSERT_EQ(write(old_holder.Fd(), "old", 3), 3);

    port::HolderFile fresh;
    ASSERT_EQ(fresh.Open("NESTFLOW-IN-WRITE01234", port::OpenMode::kCreateFresh), 0);
    EXPECT_TRUE(fresh.Created());
    struct stat by_old, by_fresh;
    ASSERT_EQ(fstat(old_holder.Fd(), &by_old), 0);
    ASSERT_EQ(fstat(fresh.Fd(), &by_fresh), 0);
    EXPECT_NE(by_old.st_ino, by_fresh.st_ino);
    EXPECT_EQ(by_fresh.st_size, 0);

    // Openers by name now reach the fresh one.
    port::HolderFile opener;
    ASSERT_EQ(opener.Open("NESTFLOW-IN-WRITE01234", port::OpenMode::kOpenExisting), 0);
    struct stat by_opener;
    ASSERT_EQ(fstat(opener.Fd(), &by_opener), 0);
    EXPECT_EQ(by_opener.st_ino, by_fresh.st_ino);
}

TEST_F(HolderTest, InitializerRunsOnceAndItsFailureLeavesNoObject)
{
    int calls = 0;
    auto init = [&calls](int fd) {
        ++calls;
        return write(fd, "init", 4) == 4 ? 0 : errno;
    };
    port::HolderFile a, b;
    ASSERT_EQ(a.Open("I", port::OpenMode::kCreateOrOpen, init), 0);
    ASSERT_EQ(b.Open("I", port::OpenMode::kCreateOrOpen, init), 0);
    EXPECT_EQ(calls, 1);

    port::HolderFile failed;
    EXPECT_EQ(failed.Open("J", port::OpenMode::kCreateOrOpen, [](int) { return ENOSPC; }), ENOSPC);
    EXPECT_FALSE(failed.IsOpen());
    EXPECT_FALSE(port::Marker::Exists("J"));
    EXPECT_EQ(InodeOf("J"), 0u);
}

TEST_F(HolderTest, FilesNotOursAreRefused)
{
    port::Marker probe;
    ASSERT_EQ(probe.Create("probe"), 0);  // makes the directory
    std::string target = base_ + "/target";
    close(open(target.c_str(), O_CREAT | O_WRONLY, 0600));
    ASSERT_EQ(symlink(target.c_str(), (ObjectDir() + "/L").c_str()), 0);
    port::HolderFile file;
    EXPECT_EQ(file.Open("L", port::OpenMode::kCreateOrOpen), ELOOP);
    EXPECT_FALSE(port::Marker::Exists("L"));

    if (geteuid() == 0) {
        PlantStaleFile("Foreign", "");
        ASSERT_EQ(chown((ObjectDir() + "/Foreign").c_str(), 65534, 65534), 0);
        EXPECT_EQ(file.Open("Foreign", port::OpenMode::kCreateOrOpen), EPERM);
        EXPECT_EQ(file.Open("Foreign", port::OpenMode::kOpenExisting), EPERM);
        bool exists = true;
        EXPECT_EQ(port::ProbeObject("Foreign", exists), EPERM);
    }
}

// Several processes create, test and release one name as fast as they can.
// A remover (a last holder, a prober, a sweep) that unlinks a file a creator
// has just opened, or a prober that mistakes another prober's test lock for
// a holder, breaks one of the checks.
TEST_F(HolderTest, CreatorsRemoversAndProbersDoNotRace)
{
    const char* name = "race";
    constexpr int kChildren = 4;
    std::vector<pid_t> children;
    // And a process that starts again and again: its sweep must never take
    // a file that a creator has made but not yet locked.
    pid_t sweeper = ForkChild([&] {
        auto end = std::chrono::steady_clock::now() + 1500ms;
        while (std::chrono::steady_clock::now() < end) {
            if (port::SweepObjectDirectory() != 0)
                return 1;
        }
        return 0;
    });
    ASSERT_GT(sweeper, 0);
    children.push_back(sweeper);
    for (int i = 0; i < kChildren; ++i) {
        pid_t child = ForkChild([&] {
            auto end = std::chrono::steady_clock::now() + 1500ms;
            while (std::chrono::steady_clock::now() < end) {
                port::HolderFile file;
                if (file.Open(name, port::OpenMode::kCreateOrOpen) != 0)
                    return 1;
                struct stat by_fd, by_path;
                if (fstat(file.Fd(), &by_fd) != 0 || lstat(file.Path().c_str(), &by_path) != 0 ||
                    by_fd.st_ino != by_path.st_ino)
                    return 2;  // holding an orphan
                if (!port::Marker::Exists(name))
                    return 3;
                file.Release();
            }
            return 0;
        });
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    for (pid_t child : children)
        EXPECT_EQ(WaitChild(child), 0);
    EXPECT_FALSE(port::Marker::Exists(name));
}

}  // namespace
