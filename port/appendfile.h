#pragma once
// A file that records are appended to: buffered writes, and a close that
// writes out, fsyncs and reports the first failure of any step.
#include <cstddef>
#include <string>
#include <string_view>

#include "port/fileutil.h"

namespace port {

class AppendFile {
public:
    static constexpr size_t kBufferSize = 64 * 1024;

    AppendFile() = default;
    // Drops unwritten bytes silently; call Close to learn of failures.
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens `path` for appending (created with `mode` less the umask when
    // absent) with the sharing mode `share`. Anything but a regular file is
    // refused (EISDIR for a folder, EINVAL for the rest). 0 or an errno
    // value; an open file is closed first.
    int Open(const std::string& path, ShareMode share, mode_t mode = 0666);
    // Appends bytes. 0 or the first failure, which every later call returns.
    int Write(const void* data, size_t size);
    int Write(std::string_view text) { return Write(text.data(), text.size()); }
    // Writes out, fsyncs and closes. 0 or the first failure of the file.
    int Close();

    bool IsOpen() const { return fd_ >= 0; }
    int Error() const { return error_; }

private:
    int WriteAll(const char* data, size_t size);

    int fd_ = -1;
    int error_ = 0;
    std::string buffer_;
};

}  // namespace port
