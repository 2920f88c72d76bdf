#include "port/fileutil.h"

#include "port/interrupt.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "port/text.h"

namespace port {

namespace {

constexpr int kNameTries = 100;
// Room left for the prefix and suffix of a made-up temporary name.
constexpr size_t kTempBaseLimit = 200;

// The process's umask, read without changing it (umask(2) would change it
// for every thread meanwhile). When it cannot be read, 077: never more
// access than intended.
mode_t CurrentUmask()
{
    FILE* status = std::fopen("/proc/self/status", "re");
    mode_t mask = 077;
    if (status == nullptr)
        return mask;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

std::string RandomSuffix()
{
    unsigned char bytes[6];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got < sizeof bytes) {
        // No random source: the pid and a clock still make clashes rare,
        // and O_EXCL catches the rest.
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^
                                 (static_cast<unsigned long long>(getpid()) << 30);
        std::memcpy(bytes, &mix, sizeof bytes);
    }
    std::string text;
    for (unsigned char b : bytes)
        text += Format("%02x", b);
    return text;
}

bool ValidTempName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == name.npos &&
           name.find('\0') == name.npos;
}

int CreateTemp(const std::string& path, int& fd)
{
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return fd < 0 ? errno : 0;
}

// Gives the new file `fd` the owner and group of the file it replaces, when
// the process may (root may always; others only their own file and a group
// of their own). Whether the new file has them now.
bool KeepOwner(int fd, const struct stat& old)
{
    struct stat now;
    if (fstat(fd, &now) != 0)
        return false;
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid)
        return true;
    return fchown(fd, old.st_uid, old.st_gid) == 0;
}

}  // namespace

int LockShare(int fd, ShareMode share)
{
    if (share == ShareMode::kDenyNone)
        return 0;
    int op = (share == ShareMode::kDenyWrite ? LOCK_SH : LOCK_EX) | LOCK_NB;
    while (flock(fd, op) != 0) {
        if (errno == EINTR)
            continue;
        return errno == EWOULDBLOCK ? kSharingViolation : errno;
    }
    return 0;
}

int OpenShared(const std::string& path, int flags, ShareMode share, int& fd, mode_t mode)
{
    fd = -1;
    bool truncate = (flags & O_TRUNC) != 0;
    int opened = open(path.c_str(), (flags & ~(O_TRUNC | O_NONBLOCK)) | O_CLOEXEC, mode);
    if (opened < 0)
        return errno;
    int error = LockShare(opened, share);
    if (error == 0 && truncate && (flags & O_ACCMODE) != O_RDONLY && ftruncate(opened, 0) != 0)
        error = errno;
    if (error != 0) {
        close(opened);
        return error;
    }
    fd = opened;
    return 0;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int IsReadOnly(const std::string& path, bool& readOnly)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return errno;
    readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return 0;
}

int MakeWritable(const std::string& path, mode_t& savedMode)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return errno;
    savedMode = st.st_mode & 07777;
    if ((savedMode & S_IWUSR) == 0 && chmod(path.c_str(), savedMode | S_IWUSR) != 0)
        return errno;
    return 0;
}

int RestoreMode(const std::string& path, mode_t savedMode)
{
    return chmod(path.c_str(), savedMode & 07777) == 0 ? 0 : errno;
}

mode_t ReplacementMode(mode_t oldMode, bool ownerKept)
{
    mode_t mode = oldMode & 07777;
    return ownerKept ? mode : mode & ~static_cast<mode_t>(S_ISUID | S_ISGID);
}

ReplacementWriter::ReplacementWriter(ReplacementWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      error_(std::exchange(other.error_, 0)),
      nameFailed_(std::exchange(other.nameFailed_, false)),
      tries_(other.tries_),
      target_(std::move(other.target_)),
      folder_(std::move(other.folder_)),
      temp_(std::exchange(other.temp_, std::string())),
      shown_(std::move(other.shown_)),
      buffer_(std::move(other.buffer_)),
      used_(std::exchange(other.used_, 0)),
      names_(std::move(other.names_))
{
}

ReplacementWriter& ReplacementWriter::operator=(ReplacementWriter&& other) noexcept
{
    if (this != &other) {
        Abandon();
        fd_ = std::exchange(other.fd_, -1);
        error_ = std::exchange(other.error_, 0);
        nameFailed_ = std::exchange(other.nameFailed_, false);
        tries_ = other.tries_;
        target_ = std::move(other.target_);
        folder_ = std::move(other.folder_);
        temp_ = std::exchange(other.temp_, std::string());
        shown_ = std::move(other.shown_);
        buffer_ = std::move(other.buffer_);
        used_ = std::exchange(other.used_, 0);
        names_ = std::move(other.names_);
    }
    return *this;
}

int ReplacementWriter::Open(const std::string& target, TempNames names, bool unnamed)
{
    Abandon();
    nameFailed_ = false;
    if (target.empty() || target.find('\0') != target.npos)
        return EINVAL;
    size_t slash = target.rfind('/');
    std::string folder = slash == target.npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == target.npos ? target : target.substr(slash + 1);
    struct stat st;
    if (base.empty() || base == "." || base == ".." ||
        (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return EISDIR;
    tries_ = names ? kGivenNameTries : kNameTries;
    if (!names) {
        std::string stem = "." + base.substr(0, kTempBaseLimit) + ".tmp-";
        names = [stem](int) { return stem + RandomSuffix(); };
    } else if (!ValidTempName(names(0))) {
        return EINVAL;
    }
    shown_ = folder + names(0);
    names_ = std::move(names);
    target_ = target;
    folder_ = folder;
    error_ = 0;
    used_ = 0;

    int fd = -1;
    int error = EOPNOTSUPP;
    // Naming happens through /proc at the commit; without it, a name now.
    if (unnamed && access("/proc/self/fd", X_OK) == 0) {
        fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        error = fd < 0 ? errno : 0;
    }
    if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL) {
        // A file system without unnamed files.
        error = CreateNamed();
    } else if (error == 0) {
        fd_ = fd;
    }
    if (error != 0) {
        names_ = nullptr;
        return error;
    }
    if (!buffer_)
        buffer_ = std::make_unique<char[]>(kBufferSize);
    return 0;
}

// Tries the names in turn until one is free; `make` creates the file
// under a name (an errno value, EEXIST when the name is taken).
int ReplacementWriter::TakeName(const std::function<int(const std::string&)>& make)
{
    int error = EEXIST;
    for (int i = 0; i < tries_ && error == EEXIST; ++i) {
        std::string name = names_(i);
        if (!ValidTempName(name))
            return EINVAL;
        shown_ = folder_ + name;
        error = make(shown_);
    }
    if (error == 0) {
        temp_ = shown_;
        // A forced exit (port/interrupt.h) removes it.
        KeepTemporaryFile(temp_);
    }
    return error;
}

int ReplacementWriter::CreateNamed()
{
    return TakeName([this](const std::string& path) { return CreateTemp(path, fd_); });
}

// Links the unnamed file under its first free temporary name.
int ReplacementWriter::GiveName()
{
    const std::string self = Format("/proc/self/fd/%d", fd_);
    return TakeName([&self](const std::string& path) {
        return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    });
}

void ReplacementWriter::Fail(int error)
{
    if (error_ == 0)
        error_ = error;
}

int ReplacementWriter::WriteAll(const char* data, size_t size)
{
    while (size > 0 && error_ == 0) {
        ssize_t n = write(fd_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Fail(errno);
        } else if (n == 0) {
            Fail(EIO);
        } else {
            // A short write is followed by another, which reports the cause.
            data += n;
            size -= static_cast<size_t>(n);
        }
    }
    return error_;
}

int ReplacementWriter::Flush()
{
    if (used_ > 0 && error_ == 0)
        WriteAll(buffer_.get(), used_);
    used_ = 0;
    return error_;
}

int ReplacementWriter::Write(const void* data, size_t size)
{
    if (fd_ < 0)
        return error_ != 0 ? error_ : EBADF;
    if (error_ != 0)
        return error_;
    const char* bytes = static_cast<const char*>(data);
    if (used_ + size > kBufferSize && Flush() != 0)
        return error_;
    if (size >= kBufferSize)
        return WriteAll(bytes, size);
    std::memcpy(buffer_.get() + used_, bytes, size);
    used_ += size;
    return 0;
}

int ReplacementWriter::WriteLine(std::string_view text)
{
    // A line that fits the buffer is one append of it and its line feed.
    if (fd_ >= 0 && error_ == 0 && used_ + text.size() < kBufferSize) {
        std::memcpy(buffer_.get() + used_, text.data(), text.size());
        used_ += text.size();
        buffer_[used_++] = '\n';
        return 0;
    }
    int error = Write(text);
    return error != 0 ? error : Write("\n", 1);
}

int ReplacementWriter::Commit(const Gate& gate)
{
    if (fd_ < 0)
        return error_ != 0 ? error_ : EBADF;
    if (Flush() == 0 && fsync(fd_) != 0)
        Fail(errno);
    if (error_ == 0) {
        struct stat st;
        mode_t mode = 0;
        if (stat(target_.c_str(), &st) == 0)
            mode = ReplacementMode(st.st_mode, KeepOwner(fd_, st));
        else if (errno == ENOENT)
            mode = 0644 & ~CurrentUmask();
        else
            Fail(errno);
        if (error_ == 0 && fchmod(fd_, mode) != 0)
            Fail(errno);
    }
    bool unnamedFile = temp_.empty();
    if (error_ == 0 && unnamedFile) {
        int error = GiveName();
        if (error != 0) {
            nameFailed_ = true;
            Fail(error);
        }
    }
    int fd = std::exchange(fd_, -1);
    if (close(fd) != 0)
        Fail(errno);
    const auto replace = [this] {
        if (rename(temp_.c_str(), target_.c_str()) == 0)
            return true;
        nameFailed_ = true;
        Fail(errno);
        return false;
    };
    if (error_ == 0 && gate && !gate(replace))
        Fail(ECANCELED);
    else if (error_ == 0 && !gate)
        replace();
    int error = error_;
    if (error != 0) {
        bool nameFailed = nameFailed_;
        Abandon();
        error_ = error;
        nameFailed_ = nameFailed;
    } else {
        DropTemporaryFile(temp_);
        temp_.clear();
        used_ = 0;
    }
    names_ = nullptr;
    return error;
}

void ReplacementWriter::Abandon()
{
    if (fd_ >= 0)
        close(std::exchange(fd_, -1));
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        DropTemporaryFile(temp_);
    }
    temp_.clear();
    used_ = 0;
    error_ = 0;
}

}  // namespace port
