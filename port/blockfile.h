#pragma once
// A file read in big blocks, forward or at given offsets, for the disk
// stages: one descriptor, no buffering of its own.
#include <cstddef>
#include <string>
#include <sys/types.h>

#include "port/fileutil.h"

namespace port {

class BlockFile {
public:
    BlockFile() = default;
    ~BlockFile() { Close(); }
    BlockFile(const BlockFile&) = delete;
    BlockFile& operator=(const BlockFile&) = delete;

    // Opens for reading with the sharing mode `share`. With `regularOnly`
    // anything but a regular file is refused (EISDIR for a folder, EINVAL
    // for the rest) without waiting for a writer of a FIFO. 0 or an errno
    // value; an open file is closed first.
    int Open(const std::string& path, ShareMode share, bool regularOnly = false);
    // Reads the next bytes, at most `size`; `got` 0 at end of file. 0 or an
    // errno value.
    int Read(void* data, size_t size, size_t& got);
    // Reads at most `size` bytes at `offset`, retrying short reads until
    // `size` bytes or the end of file. 0 or an errno value.
    int ReadAt(off_t offset, void* data, size_t size, size_t& got);
    // The size found by seeking to the end (ESPIPE for a pipe or terminal);
    // Read goes on from there. 0 or an errno value.
    int Size(off_t& size);
    // 0, or the close's errno value; closing a closed file is 0.
    int Close();

    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace port
