#include "port/fileutil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/unit/port/private_dir_fixture.h"
#include "tests/unit/tempfolder.h"

namespace {

using port::ShareMode;

class FileFolder : public port_test::DiskFolder {
protected:
    void Write(const std::string& name, const std::string& text, mode_t mode = 0644) const
    {
        DiskFolder::Write(name, text);
        ASSERT_EQ(chmod(Path(name).c_str(), mode), 0);
    }
    mode_t Mode(const std::string& name) const
    {
        struct stat st;
        return stat(Path(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            names.insert(entry.path().filename().string());
        return names;
    }
};

// --- sharing modes -------------------------------------------------------

struct ShareCase {
    ShareMode holder;
    int holderFlags;
    ShareMode second;
    int secondFlags;
    bool refused;
};

const ShareCase kShares[] = {
    {ShareMode::kDenyWrite, O_RDONLY, ShareMode::kDenyReadWrite, O_WRONLY, true},
    {ShareMode::kDenyWrite, O_RDONLY, ShareMode::kDenyWrite, O_RDONLY, false},
    {ShareMode::kDenyReadWrite, O_WRONLY, ShareMode::kDenyWrite, O_RDONLY, true},
    {ShareMode::kDenyReadWrite, O_RDWR, ShareMode::kDenyReadWrite, O_RDWR | O_APPEND, true},
    {ShareMode::kDenyReadWrite, O_WRONLY, ShareMode::kDenyNone, O_RDONLY, false},
    {ShareMode::kDenyNone, O_RDONLY, ShareMode::kDenyReadWrite, O_WRONLY, false},
};

TEST_F(FileFolder, ShareModesBetweenTwoOpens)
{
    Write("f", "data");
    for (const ShareCase& c : kShares) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.holder) << " then " << static_cast<int>(c.second));
        int holder = -1;
        ASSERT_EQ(port::OpenShared(Path("f"), c.holderFlags, c.holder, holder), 0);
        int second = -1;
        int rc = port::OpenShared(Path("f"), c.secondFlags, c.second, second);
        if (c.refused) {
            EXPECT_EQ(rc, port::kSharingViolation);
            EXPECT_TRUE(port::IsSharingViolation(rc));
            EXPECT_EQ(second, -1);
        } else {
            EXPECT_EQ(rc, 0);
            EXPECT_GE(second, 0);
            close(second);
        }
        close(holder);
        // Once the holder is gone the second open succeeds.
        ASSERT_EQ(port::OpenShared(Path("f"), c.secondFlags, c.second, second), 0);
        close(second);
    }
}

TEST_F(FileFolder, RefusedTruncatingOpenLeavesTheFileWhole)
{
    Write("f", "precious");
    int reader = -1;
    ASSERT_EQ(port::OpenShared(Path("f"), O_RDONLY, ShareMode::kDenyWrite, reader), 0);
    int writer = -1;
    EXPECT_EQ(port::OpenShared(Path("f"), O_WRONLY | O_CREAT | O_TRUNC, ShareMode::kDenyReadWrite, writer),
              port::kSharingViolation);
    EXPECT_EQ(Read("f"), "precious");
    close(reader);

    ASSERT_EQ(port::OpenShared(Path("f"), O_WRONLY | O_CREAT | O_TRUNC, ShareMode::kDenyReadWrite, writer), 0);
    EXPECT_EQ(Read("f"), "") << "granted, the truncation happens";
    close(writer);
}

TEST_F(FileFolder, SharedOpenErrorsAndDescriptorFlags)
{
    int fd = -1;
    EXPECT_EQ(port::OpenShared(Path("missing"), O_RDONLY, ShareMode::kDenyWrite, fd), ENOENT);
    EXPECT_EQ(fd, -1);

    ASSERT_EQ(port::OpenShared(Path("new"), O_WRONLY | O_CREAT | O_NONBLOCK, ShareMode::kDenyReadWrite, fd, 0600),
              0);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_FALSE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    close(fd);
    EXPECT_EQ(Mode("new"), 0600u);
}

// --- attributes and existence ---------------------------------------------

TEST_F(FileFolder, ReadOnlyAttributeRoundTrip)
{
    Write("ro", "x", 0444);
    bool readOnly = false;
    ASSERT_EQ(port::IsReadOnly(Path("ro"), readOnly), 0);
    EXPECT_TRUE(readOnly);

    mode_t saved = 0;
    ASSERT_EQ(port::MakeWritable(Path("ro"), saved), 0);
    EXPECT_EQ(saved, 0444u);
    EXPECT_EQ(Mode("ro"), 0644u);
    ASSERT_EQ(port::IsReadOnly(Path("ro"), readOnly), 0);
    EXPECT_FALSE(readOnly);

    ASSERT_EQ(port::RestoreMode(Path("ro"), saved), 0);
    EXPECT_EQ(Mode("ro"), 0444u);
    ASSERT_EQ(port::IsReadOnly(Path("ro"), readOnly), 0);
    EXPECT_TRUE(readOnly);

    // Only the owner's bit is added; a group write bit alone is not read-only.
    Write("gw", "x", 0460);
    ASSERT_EQ(port::IsReadOnly(Path("gw"), readOnly), 0);
    EXPECT_FALSE(readOnly);
    ASSERT_EQ(port::MakeWritable(Path("gw"), saved), 0);
    EXPECT_EQ(Mode("gw"), 0660u);

    EXPECT_EQ(port::IsReadOnly(Path("missing"), readOnly), ENOENT);
    EXPECT_EQ(port::MakeWritable(Path("missing"), saved), ENOENT);
    EXPECT_EQ(port::RestoreMode(Path("missing"), 0444), ENOENT);
}

TEST_F(FileFolder, ExistenceTests)
{
    Write("file", "x");
    ASSERT_EQ(mkdir(Path("dir").c_str(), 0700), 0);
    ASSERT_EQ(symlink(Path("file").c_str(), Path("link").c_str()), 0);
    ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling").c_str()), 0);
    struct Case {
        const char* name;
        bool exists;
        bool regular;
    } cases[] = {
        {"file", true, true}, {"dir", true, false}, {"link", true, true},
        {"dangling", false, false}, {"missing", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(port::FileExists(Path(c.name)), c.exists) << c.name;
        EXPECT_EQ(port::IsRegularFile(Path(c.name)), c.regular) << c.name;
    }
}

// --- replacing a file -----------------------------------------------------

// The same temporary name at every try.
port::ReplacementWriter::TempNames Fixed(const std::string& name)
{
    return [name](int) { return name; };
}

TEST_F(FileFolder, ReplacementKeepsTheOldModeAndLeavesNoTemporary)
{
    for (mode_t mode : {0640, 0444, 0600}) {
        SCOPED_TRACE(testing::Message() << std::oct << mode);
        Write("target", "old content", mode);
        port::ReplacementWriter writer;
        ASSERT_EQ(writer.Open(Path("target"), {}, false), 0);
        EXPECT_EQ(std::filesystem::path(writer.TempPath()).parent_path(), dir_);
        struct stat st;
        ASSERT_EQ(stat(writer.TempPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << "private while written";
        ASSERT_EQ(writer.Write("new\n"), 0);
        ASSERT_EQ(writer.Write(std::string("content")), 0);
        EXPECT_EQ(Read("target"), "old content") << "untouched until the commit";
        ASSERT_EQ(writer.Commit(), 0);
        EXPECT_FALSE(writer.IsOpen());
        EXPECT_EQ(Read("target"), "new\ncontent");
        EXPECT_EQ(Mode("target"), mode);
        EXPECT_EQ(Names(), std::set<std::string>{"target"});
        ASSERT_EQ(chmod(Path("target").c_str(), 0600), 0);
    }
}

TEST_F(FileFolder, NewTargetTakesTheDefaultModeLessTheUmask)
{
    mode_t old = umask(027);
    port::ReplacementWriter writer;
    int opened = writer.Open(Path("fresh"));
    int written = writer.Write("x");
    int committed = writer.Commit();
    umask(old);
    ASSERT_EQ(opened, 0);
    ASSERT_EQ(written, 0);
    ASSERT_EQ(committed, 0);
    EXPECT_EQ(Mode("fresh"), 0640u);
    EXPECT_EQ(Read("fresh"), "x");
}

// The set-id bits of a replaced file stay only with its owner: root gives
// the new file the old owner and group; a process that cannot drops the bits
// rather than hand the old file's rights to a file of its own.
TEST_F(FileFolder, SetIdBitsStayOnlyWithTheOldOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to own files of another user";
    const uid_t nobody = 65534;
    auto replace = [this](const std::string& name) {
        port::ReplacementWriter writer;
        int error = writer.Open(Path(name));
        if (error == 0)
            error = writer.Write("new\n");
        return error == 0 ? writer.Commit() : error;
    };
    auto owner = [this](const std::string& name) {
        struct stat st;
        return stat(Path(name).c_str(), &st) == 0 ? std::make_pair(st.st_uid, st.st_gid) : std::make_pair(~0u, ~0u);
    };

    for (mode_t mode : {04755, 02755, 06750}) {
        SCOPED_TRACE(testing::Message() << std::oct << mode);
        Write("theirs", "old\n", mode);
        ASSERT_EQ(chown(Path("theirs").c_str(), nobody, nobody), 0);
        ASSERT_EQ(chmod(Path("theirs").c_str(), mode), 0);  // chown cleared the bits
        ASSERT_EQ(replace("theirs"), 0);
        EXPECT_EQ(Read("theirs"), "new\n");
        EXPECT_EQ(owner("theirs"), std::make_pair(nobody, nobody)) << "root keeps the owner";
        EXPECT_EQ(Mode("theirs"), mode);
    }

    // As nobody, in a folder it may write: root's set-id file becomes a
    // file of nobody's without the bits; nobody's own keeps them.
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    Write("roots", "old\n", 06755);
    Write("own", "old\n", 04750);
    ASSERT_EQ(chown(Path("own").c_str(), nobody, nobody), 0);
    ASSERT_EQ(chmod(Path("own").c_str(), 04750), 0);
    pid_t child = port_test::ForkChild([&] {
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
            return 90;
        if (replace("roots") != 0)
            return 91;
        return replace("own") == 0 ? 0 : 92;
    });
    ASSERT_EQ(port_test::WaitChild(child), 0) << "90: no setuid, 91/92: a replacement failed";
    EXPECT_EQ(Read("roots"), "new\n");
    EXPECT_EQ(owner("roots"), std::make_pair(nobody, nobody));
    EXPECT_EQ(Mode("roots"), 0755u);
    EXPECT_EQ(Read("own"), "new\n");
    EXPECT_EQ(Mode("own"), 04750u);
}

TEST_F(FileFolder, ManyShortRecordsLinesAndBigBlocksArriveInOrder)
{
    std::string expected;
    port::ReplacementWriter writer;
    ASSERT_EQ(writer.Open(Path("big")), 0);
    const size_t size = port::ReplacementWriter::kBufferSize;
    for (int i = 0; i < 100000; ++i) {
        // Bytes and lines in turn; a line gets its line feed.
        std::string record = std::to_string(i);
        ASSERT_EQ(i % 2 == 0 ? writer.Write(record + "\n") : writer.WriteLine(record), 0);
        expected += record + "\n";
        if (i == 5000 || i == 5001) {
            // Larger than the buffer: written past it, after what is buffered.
            std::string block(3 * size + 17, 'b');
            ASSERT_EQ(i == 5000 ? writer.Write(block) : writer.WriteLine(block), 0);
            expected += i == 5000 ? block : block + "\n";
        }
        if (i == 7000 || i == 7001) {
            // A line that fills the buffer to its last byte, or one past it.
            std::string line(i == 7000 ? size - 1 : size, 'f');
            ASSERT_EQ(writer.WriteLine(line), 0);
            expected += line + "\n";
        }
    }
    ASSERT_EQ(writer.Commit(), 0);
    EXPECT_EQ(Read("big"), expected);
}

TEST_F(FileFolder, ShortWritesAreBuffered)
{
    port::ReplacementWriter writer;
    ASSERT_EQ(writer.Open(Path("t"), {}, false), 0);
    const std::string record(100, 'r');
    size_t total = 0;
    while (total + record.size() <= port::ReplacementWriter::kBufferSize) {
        ASSERT_EQ(writer.Write(record), 0);
        total += record.size();
    }
    struct stat st;
    ASSERT_EQ(stat(writer.TempPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0) << "nothing reaches the file before the buffer fills";
    ASSERT_EQ(writer.Write(record), 0);
    ASSERT_EQ(stat(writer.TempPath().c_str(), &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), total);
}

TEST_F(FileFolder, DroppedOrAbandonedWriterLeavesTheTargetAlone)
{
    Write("target", "old", 0640);
    std::string temp;
    {
        port::ReplacementWriter writer;
        ASSERT_EQ(writer.Open(Path("target"), {}, false), 0);
        temp = writer.TempPath();
        ASSERT_EQ(writer.Write(std::string(200000, 'n')), 0);
    }
    EXPECT_FALSE(port::FileExists(temp));
    EXPECT_EQ(Read("target"), "old");
    EXPECT_EQ(Names(), std::set<std::string>{"target"});

    port::ReplacementWriter writer;
    ASSERT_EQ(writer.Open(Path("target")), 0);
    ASSERT_EQ(writer.Write("new"), 0);
    writer.Abandon();
    EXPECT_EQ(writer.Commit(), EBADF);
    EXPECT_EQ(Read("target"), "old");
    EXPECT_EQ(Names(), std::set<std::string>{"target"});
}

TEST_F(FileFolder, MovedWriterOwnsTheTemporary)
{
    port::ReplacementWriter first;
    ASSERT_EQ(first.Open(Path("target"), {}, false), 0);
    ASSERT_EQ(first.Write("moved"), 0);
    port::ReplacementWriter second(std::move(first));
    first = port::ReplacementWriter();  // dropping the moved-from one removes nothing
    EXPECT_TRUE(port::FileExists(second.TempPath()));
    ASSERT_EQ(second.Commit(), 0);
    EXPECT_EQ(Read("target"), "moved");
}

TEST_F(FileFolder, GivenTemporaryName)
{
    Write("target", "old");
    Write("taken", "someone's");
    ASSERT_EQ(symlink(Path("elsewhere").c_str(), Path("trap").c_str()), 0);

    port::ReplacementWriter writer;
    EXPECT_EQ(writer.Open(Path("target"), Fixed("taken"), false), EEXIST);
    EXPECT_EQ(Read("taken"), "someone's");
    EXPECT_NE(writer.Open(Path("target"), Fixed("trap"), false), 0) << "never through a link";
    EXPECT_FALSE(port::FileExists(Path("elsewhere")));
    for (const char* bad : {"a/b", ".", ".."})
        EXPECT_EQ(writer.Open(Path("target"), Fixed(bad)), EINVAL) << bad;
    EXPECT_EQ(writer.Open(dir_, Fixed("t")), EISDIR);
    EXPECT_EQ(writer.Open(dir_ + "/", Fixed("t")), EISDIR);

    ASSERT_EQ(writer.Open(Path("target"), Fixed("$PIPE-TEMP-1"), false), 0);
    EXPECT_EQ(writer.TempPath(), Path("$PIPE-TEMP-1"));
    ASSERT_EQ(writer.Write("new"), 0);
    ASSERT_EQ(writer.Commit(), 0);
    EXPECT_EQ(Read("target"), "new");
    EXPECT_FALSE(port::FileExists(Path("$PIPE-TEMP-1")));
}

TEST_F(FileFolder, TargetInTheCurrentFolder)
{
    std::filesystem::path saved = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    port::ReplacementWriter writer;
    int opened = writer.Open("here");
    std::string temp = writer.TempPath();
    int written = writer.Write("x");
    int committed = writer.Commit();
    std::filesystem::current_path(saved);
    ASSERT_EQ(opened, 0);
    EXPECT_EQ(temp.find('/'), std::string::npos);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(committed, 0);
    EXPECT_EQ(Read("here"), "x");
}

TEST_F(FileFolder, FailedRenameRemovesTheTemporary)
{
    port::ReplacementWriter writer;
    ASSERT_EQ(writer.Open(Path("target")), 0);
    ASSERT_EQ(writer.Write("data"), 0);
    // A folder appears under the target name: the rename cannot put a file there.
    ASSERT_EQ(mkdir(Path("target").c_str(), 0700), 0);
    Write("target/inside", "kept");
    EXPECT_NE(writer.Commit(), 0);
    EXPECT_TRUE(writer.NameFailed());
    EXPECT_EQ(Read("target/inside"), "kept");
    EXPECT_EQ(Names(), std::set<std::string>{"target"});
}

// The new content has no name while it is written: a process that dies
// leaves nothing; the commit names it with the first free name, just
// before the rename.
TEST_F(FileFolder, UnnamedUntilTheCommit)
{
    Write("target", "old");
    Write("tmp-0", "someone's");
    const std::string target = Path("target");
    auto names = [](int attempt) { return "tmp-" + std::to_string(attempt); };
    pid_t child = port_test::ForkChild([&] {
        port::ReplacementWriter writer;
        if (writer.Open(target, names) != 0 || writer.Write(std::string(300000, 'k')) != 0)
            return 10;
        kill(getpid(), SIGKILL);
        return 11;
    });
    EXPECT_EQ(port_test::WaitChild(child), -1) << "killed";
    EXPECT_EQ(Names(), (std::set<std::string>{"target", "tmp-0"}));

    port::ReplacementWriter writer;
    ASSERT_EQ(writer.Open(target, names), 0);
    EXPECT_TRUE(writer.IsUnnamed());
    EXPECT_EQ(writer.TempPath(), "");
    ASSERT_EQ(writer.Write("new"), 0);
    EXPECT_EQ(Names(), (std::set<std::string>{"target", "tmp-0"}));
    ASSERT_EQ(writer.Commit(), 0);
    EXPECT_EQ(writer.ShownTempPath(), Path("tmp-1")) << "a taken name is passed over";
    EXPECT_EQ(Read("target"), "new");
    EXPECT_EQ(Read("tmp-0"), "someone's");
    EXPECT_EQ(Names(), (std::set<std::string>{"target", "tmp-0"}));
}

TEST_F(FileFolder, EveryNameTakenIsANamingFailure)
{
    Write("target", "old");
    Write("taken", "someone's");
    port::ReplacementWriter writer;
    ASSERT_EQ(writer.Open(Path("target"), Fixed("taken")), 0);
    ASSERT_EQ(writer.Write("new"), 0);
    EXPECT_EQ(writer.Commit(), EEXIST);
    EXPECT_TRUE(writer.NameFailed());
    EXPECT_EQ(writer.ShownTempPath(), Path("taken"));
    EXPECT_EQ(Read("taken"), "someone's");
    EXPECT_EQ(Read("target"), "old");
}

// A write past RLIMIT_FSIZE fails with EFBIG once SIGXFSZ is ignored: a real
// write failure half way through the content.
TEST_F(FileFolder, FailedWriteLeavesTheTargetWholeAndNoTemporary)
{
    const std::string old(1000, 'o');
    Write("target", old, 0640);
    const std::string target = Path("target");
    pid_t child = port_test::ForkChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {100000, 100000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 10;
        port::ReplacementWriter writer;
        if (writer.Open(target) != 0)
            return 11;
        int rc = 0;
        for (int i = 0; i < 5000 && rc == 0; ++i)
            rc = writer.Write(std::string(99, 'n') + "\n");
        if (rc == 0)
            rc = writer.Commit();
        else if (writer.Commit() != rc)
            return 12;  // the first failure is kept
        if (rc != EFBIG)
            return 13;
        if (port::FileExists(writer.TempPath()) || writer.IsOpen())
            return 14;
        return 0;
    });
    EXPECT_EQ(port_test::WaitChild(child), 0);
    EXPECT_EQ(Read("target"), old);
    EXPECT_EQ(Mode("target"), 0640u);
    EXPECT_EQ(Names(), std::set<std::string>{"target"});
}

}  // namespace
