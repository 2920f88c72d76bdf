#include "port/objdir.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

int ObjectDirectory(std::string& path)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string dir;
    if (runtime && *runtime) {
        if (runtime[0] != '/')
            return EINVAL;
        dir = runtime;
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        if (dir != "/")
            dir += '/';
        dir += "ductora";
    } else {
        dir = Format("/tmp/ductora-%u", static_cast<unsigned>(geteuid()));
    }
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    int error = CheckDirectory(dir);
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
