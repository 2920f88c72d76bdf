#include "port/objdir.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "port/holder.h"
#include "port/text.h"
#include "private_dir_fixture.h"

namespace {

using port_test::PrivateDirTest;

class ObjectDirTest : public PrivateDirTest {};

TEST_F(ObjectDirTest, MadeMode0700UnderTheRuntimeDirectory)
{
    std::string dir;
    ASSERT_EQ(port::ObjectDirectory(dir), 0);
    EXPECT_EQ(dir, ObjectDir());
    struct stat st;
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    // A second call takes the existing directory.
    ASSERT_EQ(port::ObjectDirectory(dir), 0);
    EXPECT_EQ(dir, ObjectDir());
}

TEST_F(ObjectDirTest, EnvironmentIsReadOnEveryCall)
{
    std::string first, second;
    ASSERT_EQ(port::ObjectDirectory(first), 0);
    std::string other = base_ + "/other";
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
    ASSERT_EQ(port::ObjectDirectory(second), 0);
    EXPECT_EQ(second, other + "/ductora");
    EXPECT_NE(first, second);

    unsetenv("XDG_RUNTIME_DIR");
    std::string fallback;
    ASSERT_EQ(port::ObjectDirectory(fallback), 0);
    EXPECT_EQ(fallback, port::Format("/tmp/ductora-%u", static_cast<unsigned>(geteuid())));

    setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    EXPECT_EQ(port::ObjectDirectory(fallback), EINVAL);
}

// Each case plants something at the directory's place that is not ours.
struct ForeignCase {
    const char* what;
    bool needs_root;
    int expected;
    void (*plant)(const std::string& dir, const std::string& base);
};

const ForeignCase kForeign[] = {
    {"mode 0755", false, EACCES,
     [](const std::string& dir, const std::string&) {
         mkdir(dir.c_str(), 0700);
         chmod(dir.c_str(), 0755);
     }},
    {"mode 0750", false, EACCES,
     [](const std::string& dir, const std::string&) {
         mkdir(dir.c_str(), 0700);
         chmod(dir.c_str(), 0750);
     }},
    {"symbolic link to a 0700 directory", false, ENOTDIR,
     [](const std::string& dir, const std::string& base) {
         std::string target = base + "/real";
         mkdir(target.c_str(), 0700);
         symlink(target.c_str(), dir.c_str());
     }},
    {"regular file", false, ENOTDIR,
     [](const std::string& dir, const std::string&) {
         close(open(dir.c_str(), O_CREAT | O_WRONLY, 0600));
     }},
    {"another user's directory", true, EPERM,
     [](const std::string& dir, const std::string&) {
         mkdir(dir.c_str(), 0700);
         chown(dir.c_str(), 65534, 65534);
     }},
};

TEST_F(ObjectDirTest, DirectoryNotOursIsRefused)
{
    for (const ForeignCase& c : kForeign) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && geteuid() != 0)
            continue;
        std::string case_base = base_ + "/" + std::to_string(&c - kForeign);
        ASSERT_EQ(mkdir(case_base.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", case_base.c_str(), 1);
        std::string dir = case_base + "/ductora";
        c.plant(dir, case_base);
        struct stat before;
        ASSERT_EQ(lstat(dir.c_str(), &before), 0);

        std::string path;
        EXPECT_EQ(port::ObjectDirectory(path), c.expected);
        EXPECT_EQ(port::ObjectPath("PIPEStopLock01234", path), c.expected);
        // Objects cannot be made there either: no fallback elsewhere.
        port::Marker marker;
        EXPECT_EQ(marker.Create("PIPEStopLock01234"), c.expected);
        EXPECT_FALSE(marker.IsHeld());
        EXPECT_FALSE(port::Marker::Exists("PIPEStopLock01234"));

        // Left exactly as found.
        struct stat after;
        ASSERT_EQ(lstat(dir.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
    }
}

TEST_F(ObjectDirTest, NamesMapToFilesOfTheDirectory)
{
    struct NameCase {
        std::string name;
        int expected;
        const char* file;
    };
    const NameCase cases[] = {
        {"Local\\TraceSharedSeg-00034817", 0, "TraceSharedSeg-00034817"},
        {"PIPEStopLock01234", 0, "PIPEStopLock01234"},
        {"CApplMessage-00000000", 0, "CApplMessage-00000000"},
        {"local\\X", 0, "local\\X"},  // only the exact prefix is dropped
        {"", EINVAL, nullptr},
        {"Local\\", EINVAL, nullptr},
        {"a/b", EINVAL, nullptr},
        {"/etc/passwd", EINVAL, nullptr},
        {"..", EINVAL, nullptr},
        {"Local\\..", EINVAL, nullptr},
        {"x..y", EINVAL, nullptr},
        {".lock", EINVAL, nullptr},
        {std::string("a\0b", 3), EINVAL, nullptr},
        {std::string(300, 'n'), ENAMETOOLONG, nullptr},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "unchanged";
        EXPECT_EQ(port::ObjectPath(c.name, path), c.expected);
        if (c.file)
            EXPECT_EQ(path, ObjectDir() + "/" + c.file);
        else
            EXPECT_EQ(path, "unchanged");
    }
}

TEST_F(ObjectDirTest, OwnedFileIsCheckedAndNeverFollowsLinks)
{
    std::string dir;
    ASSERT_EQ(port::ObjectDirectory(dir), 0);
    std::string path = dir + "/F";
    int fd = -1;
    EXPECT_EQ(port::OpenOwnedFile(path, 0, fd), ENOENT);
    ASSERT_EQ(port::OpenOwnedFile(path, O_CREAT | O_EXCL, fd), 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
    EXPECT_EQ(port::OpenOwnedFile(path, O_CREAT | O_EXCL, fd), EEXIST);

    std::string link = dir + "/L";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    EXPECT_EQ(port::OpenOwnedFile(link, O_CREAT, fd), ELOOP);

    std::string sub = dir + "/D";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    EXPECT_NE(port::OpenOwnedFile(sub, 0, fd), 0);

    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        EXPECT_EQ(port::OpenOwnedFile(path, 0, fd), EPERM);
    }
}

}  // namespace
