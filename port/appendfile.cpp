#include "port/appendfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace port {

AppendFile::~AppendFile()
{
    if (fd_ >= 0)
        close(fd_);
}

int AppendFile::Open(const std::string& path, ShareMode share, mode_t mode)
{
    if (fd_ >= 0)
        Close();
    error_ = 0;
    buffer_.clear();
    if (path.empty() || path.find('\0') != path.npos)
        return ENOENT;
    // Non-blocking only for the open itself: a FIFO is refused, not waited on.
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    if (fd < 0)
        return errno;
    int error = 0;
    struct stat st;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    if (error == 0)
        error = LockShare(fd, share);
    if (error != 0) {
        close(fd);
        return error;
    }
    fd_ = fd;
    buffer_.reserve(kBufferSize);
    return 0;
}

int AppendFile::WriteAll(const char* data, size_t size)
{
    while (size > 0 && error_ == 0) {
        ssize_t n = write(fd_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error_ = errno;
        } else if (n == 0) {
            error_ = EIO;
        } else {
            data += n;
            size -= static_cast<size_t>(n);
        }
    }
    return error_;
}

int AppendFile::Write(const void* data, size_t size)
{
    if (fd_ < 0)
        return error_ != 0 ? error_ : EBADF;
    if (error_ != 0)
        return error_;
    const char* bytes = static_cast<const char*>(data);
    if (buffer_.size() + size > kBufferSize) {
        WriteAll(buffer_.data(), buffer_.size());
        buffer_.clear();
        if (error_ != 0)
            return error_;
    }
    if (size >= kBufferSize)
        return WriteAll(bytes, size);
    buffer_.append(bytes, size);
    return 0;
}

int AppendFile::Close()
{
    if (fd_ < 0)
        return error_;
    if (!buffer_.empty() && error_ == 0)
        WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
    if (error_ == 0 && fsync(fd_) != 0)
        error_ = errno;
    if (close(std::exchange(fd_, -1)) != 0 && error_ == 0)
        error_ = errno;
    return error_;
}

}  // namespace port
