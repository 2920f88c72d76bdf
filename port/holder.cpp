#include "port/holder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "port/objdir.h"
#include "port/self.h"

namespace port {

namespace {

// A remover may unlink a file after we opened it; holding that orphan would
// make an object nobody can find. Lockers retry this often before giving up.
constexpr int kAttempts = 8;

enum class FileState { kAbsent, kLive };

int LockFd(int fd, int operation)
{
    while (flock(fd, operation) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// Under the directory lock: is `path` a live object? A live one is left open
// in `fd` (no lock taken); a stale one is removed and reads as absent.
int InspectLocked(const std::string& path, FileState& state, int& fd)
{
    fd = -1;
    state = FileState::kAbsent;
    int opened = -1;
    int error = OpenOwnedFile(path, 0, opened);
    if (error == ENOENT)
        return 0;
    if (error != 0)
        return error;
    if (HeldByNobodyElse(opened)) {
        // Stale. Remove it unless the name now means another file.
        if (NamesSameFile(opened, path) && unlink(path.c_str()) != 0 && errno != ENOENT)
            error = errno;
        close(opened);
        return error;
    }
    // Live: it keeps no lock of ours.
    flock(opened, LOCK_UN);
    state = FileState::kLive;
    fd = opened;
    return 0;
}

}  // namespace

HolderFile::~HolderFile()
{
    Release();
}

HolderFile::HolderFile(HolderFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      fork_(other.fork_),
      created_(std::exchange(other.created_, false)),
      path_(std::move(other.path_))
{
}

HolderFile& HolderFile::operator=(HolderFile&& other) noexcept
{
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        fork_ = other.fork_;
        created_ = std::exchange(other.created_, false);
        path_ = std::move(other.path_);
    }
    return *this;
}

int HolderFile::Open(std::string_view name, OpenMode mode, const Initializer& init)
{
    Release();
    std::string path;
    int error = ObjectPath(name, path);
    if (error != 0)
        return error;
    DirectoryLock lock;
    error = lock.AcquireFor(path);
    if (error != 0)
        return error;

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        FileState state = FileState::kAbsent;
        int fd = -1;
        if (mode == OpenMode::kCreateFresh) {
            if (unlink(path.c_str()) != 0 && errno != ENOENT)
                return errno;
        } else {
            error = InspectLocked(path, state, fd);
            if (error != 0)
                return error;
        }

        bool created = false;
        if (state == FileState::kLive) {
            // Holders keep shared locks. An exclusive one is a last holder's
            // that lets go and removes the file once it has the directory
            // lock: the object is gone, and a new one may take its name.
            error = LockFd(fd, LOCK_SH | LOCK_NB);
            if (error == EWOULDBLOCK) {
                close(fd);
                if (mode == OpenMode::kOpenExisting)
                    return ENOENT;
                if (unlink(path.c_str()) != 0 && errno != ENOENT)
                    return errno;
                continue;
            }
        } else if (mode == OpenMode::kOpenExisting) {
            return ENOENT;
        } else {
            error = OpenOwnedFile(path, O_CREAT | O_EXCL, fd);
            if (error == EEXIST)
                continue;
            if (error != 0)
                return error;
            created = true;
            error = LockFd(fd, LOCK_SH | LOCK_NB);
            if (error == 0 && init)
                error = init(fd);
            if (error != 0)
                unlink(path.c_str());
        }
        if (error != 0) {
            close(fd);
            return error;
        }
        if (!NamesSameFile(fd, path)) {
            close(fd);
            continue;
        }
        fd_ = fd;
        fork_ = ForkGeneration();
        created_ = created;
        path_ = std::move(path);
        return 0;
    }
    return EAGAIN;
}

void HolderFile::Release()
{
    if (fd_ < 0)
        return;
    // After a fork the descriptor and its lock are the parent's: only the
    // process that opened it lets go of the object.
    if (fork_ == ForkGeneration()) {
        // Another holder's shared lock refuses ours the exclusive one: it
        // stays, and that holder removes the file (the common case, as a
        // child lets go of the objects its parent keeps, costs no directory
        // lock). The last holder removes it under the directory lock; an
        // opener that meets its exclusive lock meanwhile takes the object
        // for gone.
        if (LockFd(fd_, LOCK_EX | LOCK_NB) == 0) {
            DirectoryLock lock;
            if (lock.AcquireFor(path_) == 0)
                RemoveIfNotHeld(fd_, path_);
        }
        // Unlock explicitly: a forked child sharing the descriptor must not
        // keep the object alive after we let go.
        flock(fd_, LOCK_UN);
    }
    close(fd_);
    fd_ = -1;
    created_ = false;
    path_.clear();
}

int ProbeObject(std::string_view name, bool& exists)
{
    std::string path;
    int error = ObjectPath(name, path);
    if (error != 0)
        return error;
    DirectoryLock lock;
    error = lock.AcquireFor(path);
    if (error != 0)
        return error;
    FileState state = FileState::kAbsent;
    int fd = -1;
    error = InspectLocked(path, state, fd);
    if (fd >= 0)
        close(fd);
    if (error != 0)
        return error;
    exists = state == FileState::kLive;
    return 0;
}

int Marker::Create(std::string_view name)
{
    return file_.Open(name, OpenMode::kCreateOrOpen);
}

bool Marker::Exists(std::string_view name)
{
    bool exists = false;
    return ProbeObject(name, exists) == 0 && exists;
}

}  // namespace port
