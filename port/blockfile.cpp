#include "port/blockfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace port {

int BlockFile::Open(const std::string& path, ShareMode share, bool regularOnly)
{
    Close();
    if (path.empty() || path.find('\0') != path.npos)
        return ENOENT;
    // O_NONBLOCK only while the kind is unknown: a FIFO with no writer
    // must not hold up a refusal.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (regularOnly ? O_NONBLOCK : 0);
    int fd = open(path.c_str(), flags);
    if (fd < 0)
        return errno;
    int error = 0;
    struct stat st;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (regularOnly && !S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (regularOnly && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    if (error == 0)
        error = LockShare(fd, share);
    if (error != 0) {
        close(fd);
        return error;
    }
    fd_ = fd;
    return 0;
}

int BlockFile::Read(void* data, size_t size, size_t& got)
{
    got = 0;
    if (fd_ < 0)
        return EBADF;
    for (;;) {
        ssize_t n = read(fd_, data, size);
        if (n >= 0) {
            got = static_cast<size_t>(n);
            return 0;
        }
        if (errno != EINTR)
            return errno;
    }
}

int BlockFile::ReadAt(off_t offset, void* data, size_t size, size_t& got)
{
    got = 0;
    if (fd_ < 0)
        return EBADF;
    char* bytes = static_cast<char*>(data);
    while (got < size) {
        ssize_t n = pread(fd_, bytes + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return 0;
}

int BlockFile::Size(off_t& size)
{
    size = 0;
    if (fd_ < 0)
        return EBADF;
    off_t end = lseek(fd_, 0, SEEK_END);
    if (end < 0)
        return errno;
    size = end;
    return 0;
}

int BlockFile::Close()
{
    if (fd_ < 0)
        return 0;
    // The descriptor is gone whatever close reports; never retried.
    return close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

}  // namespace port
