#pragma once
// The private per-user directory that holds every cross-process object, and
// the mapping from an object's name to its file there.
#include <string>
#include <string_view>

namespace port {

// The directory, created (mode 0700) when missing: $XDG_RUNTIME_DIR/ductora
// when that variable is set, else /tmp/ductora-<uid>; when another user has
// taken that name first, $HOME/.ductora (the password entry's home without
// $HOME), said once a process on standard error. Returns 0, or an errno
// value when it cannot be made or is not ours: ENOTDIR (not a directory, a
// symbolic link included), EPERM (another owner), EACCES (a mode other than
// 0700), EINVAL (a relative $XDG_RUNTIME_DIR). The environment is read on
// every call.
int ObjectDirectory(std::string& path);

// The file of the object `name` in that directory; a leading "Local\" is
// dropped. Returns 0, EINVAL for a name that is empty, holds "/", "..", a NUL
// or begins with "." (the directory's own files), ENAMETOOLONG, or the error
// of ObjectDirectory.
int ObjectPath(std::string_view name, std::string& path);

// Opens a plain file of the directory for reading and writing, close-on-exec,
// never through a symbolic link, and checks that it is a regular file owned
// by this user. `create_flags` is 0, O_CREAT or O_CREAT | O_EXCL (a new file
// gets mode 0600). Returns 0 and the descriptor, or an errno value (EPERM:
// another owner; EINVAL: not a regular file; ELOOP: a symbolic link).
int OpenOwnedFile(const std::string& path, int create_flags, int& fd);

// Whether `fd` and `path` are the same file (the name was not removed and
// made again).
bool NamesSameFile(int fd, const std::string& path);

// Whether no process but this description holds the file open as an object:
// no shared or exclusive flock of any other (its own flock becomes the
// exclusive one when it can), and no byte-range lock of an open file
// description, by which the console mutex keeps its file. Run under the
// directory lock.
bool HeldByNobodyElse(int fd);

// Under the directory lock: removes `path` (the file open in `fd`) when
// nobody else holds it, and unless the name now means another file. Returns
// whether it was removed.
bool RemoveIfNotHeld(int fd, const std::string& path);

// Removes every object file of the directory that no live process holds
// (the files of processes that ended or were killed); a process runs it once
// as it starts. Returns 0 or an errno value (the directory's refusal).
int SweepObjectDirectory();

// Holds the directory lock: every creation, probe and removal of an object
// file runs under it, so a prober never sees another prober's test lock and
// no stale file is removed while someone is creating it. Released by the
// destructor (explicitly unlocked, so a descriptor inherited by a forked
// child does not keep it).
class DirectoryLock {
public:
    DirectoryLock() = default;
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Waits for the lock of directory `dir`. Returns 0 or an errno value.
    int Acquire(const std::string& dir);
    // The same for the directory that holds the file `path`.
    int AcquireFor(const std::string& path) { return Acquire(path.substr(0, path.rfind('/'))); }
    void Release();

private:
    int fd_ = -1;
};

}  // namespace port
