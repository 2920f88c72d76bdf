#include "port/shmseg.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace port {

SharedSegment::~SharedSegment()
{
    Close();
}

int SharedSegment::Open(std::string_view name, OpenMode mode, size_t size)
{
    Close();
    if (size > static_cast<size_t>(PTRDIFF_MAX))
        return EINVAL;
    if (size == 0 && mode != OpenMode::kOpenExisting)
        return EINVAL;
    // Only the creator sizes the file, under the directory lock, so an opener
    // never sees it shorter than it was made.
    auto size_it = [size](int fd) {
        while (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            if (errno != EINTR)
                return errno;
        }
        return 0;
    };
    int error = file_.Open(name, mode, size_it);
    if (error != 0)
        return error;
    struct stat st;
    if (fstat(file_.Fd(), &st) != 0)
        error = errno;
    else if (st.st_size <= 0 || static_cast<unsigned long long>(st.st_size) < size)
        error = EINVAL;
    void* p = MAP_FAILED;
    if (error == 0) {
        p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED,
                 file_.Fd(), 0);
        if (p == MAP_FAILED)
            error = errno;
    }
    if (error != 0) {
        file_.Release();
        return error;
    }
    data_ = static_cast<char*>(p);
    size_ = static_cast<size_t>(st.st_size);
    return 0;
}

void SharedSegment::Close()
{
    if (data_) {
        munmap(data_, size_);
        data_ = nullptr;
        size_ = 0;
    }
    file_.Release();
}

size_t SharedSegment::CopyOut(size_t offset, void* out, size_t length) const
{
    if (!data_ || offset >= size_)
        return 0;
    size_t n = std::min(length, size_ - offset);
    std::memcpy(out, data_ + offset, n);
    return n;
}

std::string SharedSegment::ReadText(size_t offset) const
{
    if (!data_ || offset >= size_)
        return std::string();
    const char* start = data_ + offset;
    size_t room = size_ - offset;
    const void* nul = std::memchr(start, '\0', room);
    size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - start) : room;
    return std::string(start, n);
}

bool SharedSegment::CopyIn(size_t offset, const void* bytes, size_t length)
{
    if (!data_ || offset > size_ || length > size_ - offset)
        return false;
    std::memcpy(data_ + offset, bytes, length);
    return true;
}

}  // namespace port
