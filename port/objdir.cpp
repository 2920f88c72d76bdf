#include "port/objdir.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "port/text.h"

namespace port {

namespace {

constexpr const char kLocalPrefix[] = "Local\\";
constexpr const char kLockFile[] = "/.lock";

// Ours means: a real directory (not a link to one), this user's, mode 0700.
int CheckDirectory(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (st.st_uid != geteuid())
        return EPERM;
    if ((st.st_mode & 07777) != 0700)
        return EACCES;
    return 0;
}

// `name` in the folder `base`, an absolute path.
std::string InFolder(std::string base, const char* name)
{
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base != "/")
        base += '/';
    return base + name;
}

// Made when missing, then checked.
int MakeDirectory(const std::string& dir)
{
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    return CheckDirectory(dir);
}

// Whether something at `path` belongs to another user (it is not ours to
// use or to fix).
bool OtherUsers(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && st.st_uid != geteuid();
}

// The user's home directory: $HOME when it is absolute, else the password
// entry's.
std::string HomeDirectory()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

// The name the process `pid` runs under ("self" for this one).
std::string ProgramName(const std::string& pid)
{
    char name[64];
    int fd = open(("/proc/" + pid + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    ssize_t n = read(fd, name, sizeof name);
    close(fd);
    return n > 0 ? std::string(name, static_cast<size_t>(n)) : std::string();
}

// Whether the parent process runs under our name (a pipe started by a
// pipe's Nestflow or Spawnflow stage): it has said what it had to say.
bool StartedBySameProgram()
{
    const std::string self = ProgramName("self");
    return !self.empty() && self == ProgramName(std::to_string(getppid()));
}

// Another user who makes /tmp/ductora-<uid> first must not deny us service:
// then the objects live in a folder of our home directory, which every pipe
// process of the user finds the same way. Said once a process, and not again
// by the children of a pipe.
int HomeFallback(const std::string& taken, int refused, std::string& dir)
{
    const std::string home = HomeDirectory();
    if (home.empty())
        return refused;
    dir = InFolder(home, ".ductora");
    int error = MakeDirectory(dir);
    static std::atomic<bool> said{false};
    if (error == 0 && !said.exchange(true) && !StartedBySameProgram()) {
        const std::string line =
            "PIPE: Warning: " + taken + " belongs to another user; the objects are kept in " + dir + " instead.\n";
        ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
        (void)ignored;
    }
    return error;
}

}  // namespace

int ObjectDirectory(std::string& path)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string dir;
    int error = 0;
    if (runtime && *runtime) {
        if (runtime[0] != '/')
            return EINVAL;
        dir = InFolder(runtime, "ductora");
        error = MakeDirectory(dir);
    } else {
        dir = Format("/tmp/ductora-%u", static_cast<unsigned>(geteuid()));
        error = MakeDirectory(dir);
        if (error != 0 && OtherUsers(dir)) {
            const std::string taken = dir;
            error = HomeFallback(taken, error, dir);
        }
    }
    if (error != 0)
        return error;
    path = std::move(dir);
    return 0;
}

int ObjectPath(std::string_view name, std::string& path)
{
    if (name.substr(0, sizeof kLocalPrefix - 1) == kLocalPrefix)
        name.remove_prefix(sizeof kLocalPrefix - 1);
    if (name.empty() || name.front() == '.' || name.find('/') != name.npos ||
        name.find("..") != name.npos || name.find('\0') != name.npos)
        return EINVAL;
    if (name.size() > NAME_MAX)
        return ENAMETOOLONG;
    std::string dir;
    int error = ObjectDirectory(dir);
    if (error != 0)
        return error;
    dir += '/';
    dir += name;
    path = std::move(dir);
    return 0;
}

int OpenOwnedFile(const std::string& path, int create_flags, int& fd)
{
    int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | (create_flags & (O_CREAT | O_EXCL));
    int opened;
    do
        opened = open(path.c_str(), flags, 0600);
    while (opened < 0 && errno == EINTR);
    if (opened < 0)
        return errno;
    struct stat st;
    int error = 0;
    if (fstat(opened, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else if (st.st_uid != geteuid())
        error = EPERM;
    if (error != 0) {
        close(opened);
        return error;
    }
    fd = opened;
    return 0;
}

bool NamesSameFile(int fd, const std::string& path)
{
    struct stat by_fd, by_path;
    return fstat(fd, &by_fd) == 0 && lstat(path.c_str(), &by_path) == 0 &&
           by_fd.st_dev == by_path.st_dev && by_fd.st_ino == by_path.st_ino;
}

bool HeldByNobodyElse(int fd)
{
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    // Byte-range locks of other descriptions conflict with a write lock of
    // the whole file; this description's own are not reported.
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    return fcntl(fd, F_OFD_GETLK, &whole) == 0 && whole.l_type == F_UNLCK;
}

bool RemoveIfNotHeld(int fd, const std::string& path)
{
    return HeldByNobodyElse(fd) && NamesSameFile(fd, path) && unlink(path.c_str()) == 0;
}

int SweepObjectDirectory()
{
    std::string dir;
    int error = ObjectDirectory(dir);
    if (error != 0)
        return error;
    DirectoryLock lock;
    error = lock.Acquire(dir);
    if (error != 0)
        return error;
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr)
        return errno;
    while (const dirent* entry = readdir(listing)) {
        // The directory's own files begin with "." (its lock among them).
        if (entry->d_name[0] == '.')
            continue;
        const std::string path = dir + '/' + entry->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        int fd = -1;
        if (OpenOwnedFile(path, 0, fd) != 0)
            continue;
        RemoveIfNotHeld(fd, path);
        close(fd);
    }
    closedir(listing);
    return 0;
}

DirectoryLock::~DirectoryLock()
{
    Release();
}

int DirectoryLock::Acquire(const std::string& dir)
{
    Release();
    int fd = -1;
    int error = OpenOwnedFile(dir + kLockFile, O_CREAT, fd);
    if (error != 0)
        return error;
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error = errno;
            close(fd);
            return error;
        }
    }
    fd_ = fd;
    return 0;
}

void DirectoryLock::Release()
{
    if (fd_ < 0)
        return;
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
}

}  // namespace port
