#pragma once
// Shared segments: files in the private directory, sized by their creator and
// mapped shared. A segment exists while some process holds it, as a holder
// file. Every copy out of a segment is bounded by its size.
#include <cstddef>
#include <string>
#include <string_view>

#include "port/holder.h"

namespace port {

class SharedSegment {
public:
    SharedSegment() = default;
    ~SharedSegment();
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    // Creates (zero-filled, `size` bytes) or opens the segment `name` and maps
    // it. An opened segment must hold at least `size` bytes (EINVAL when it is
    // smaller; 0 takes any size) and is mapped whole. Creating needs a size
    // above 0 (EINVAL). Returns 0 or an errno value (ENOENT: kOpenExisting
    // found no segment).
    int Open(std::string_view name, OpenMode mode, size_t size);
    void Close();
    bool IsOpen() const { return data_ != nullptr; }
    // This handle made the segment.
    bool Created() const { return file_.Created(); }

    size_t Size() const { return size_; }
    char* Data() { return data_; }
    const char* Data() const { return data_; }

    // Copies up to `length` bytes from `offset` into `out`; returns the number
    // copied, fewer (down to 0) where the segment ends.
    size_t CopyOut(size_t offset, void* out, size_t length) const;
    // The bytes from `offset` up to the first NUL, or up to the segment's end.
    std::string ReadText(size_t offset) const;
    // Copies `length` bytes to `offset`; false (and nothing written) when they
    // do not fit.
    bool CopyIn(size_t offset, const void* bytes, size_t length);

private:
    HolderFile file_;
    char* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace port
