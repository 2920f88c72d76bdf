#pragma once
// Holder files: cross-process objects whose lifetime follows their holders.
// Each holder keeps a descriptor with a shared flock; the object exists while
// its file is there and someone holds it (an exclusive test lock fails). The
// last holder to let go removes the file. The kernel drops a dead holder's
// lock, so a file left by a process that died is stale: it reads as absent
// and is removed before a new object of that name is made, and by the sweep
// each `pipe` runs as it starts (port/objdir.h).
#include <functional>
#include <string>
#include <string_view>

namespace port {

enum class OpenMode {
    kCreateOrOpen,  // join a live object, else make a new one
    kCreateFresh,   // always a new, empty object (a file of that name is replaced)
    kOpenExisting,  // join a live object; ENOENT when there is none
};

class HolderFile {
public:
    // Runs on a file this call has just made, under the directory lock, so no
    // other process can open it half set up; an errno result removes it again.
    using Initializer = std::function<int(int fd)>;

    HolderFile() = default;
    ~HolderFile();
    HolderFile(HolderFile&& other) noexcept;
    HolderFile& operator=(HolderFile&& other) noexcept;
    HolderFile(const HolderFile&) = delete;
    HolderFile& operator=(const HolderFile&) = delete;

    // Becomes a holder of the object `name` (an earlier hold is released
    // first). Returns 0 or an errno value: ENOENT (kOpenExisting, no live
    // object), EINVAL (a bad name), the private directory's refusal, ...
    int Open(std::string_view name, OpenMode mode, const Initializer& init = {});
    // Lets go; the last holder to let go removes the file, so the object
    // vanishes and leaves nothing behind.
    void Release();

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // This holder made the object (no live one existed).
    bool Created() const { return created_; }
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    unsigned fork_ = 0;  // the fork generation that opened fd_ (port/self.h)
    bool created_ = false;
    std::string path_;
};

// Whether a live object `name` exists. Returns 0 or an errno value (the
// answer is then unknown).
int ProbeObject(std::string_view name, bool& exists);

// An event that is only tested for existence: it exists while some process
// holds it.
class Marker {
public:
    // Creates the marker or joins a live one. Returns 0 or an errno value.
    int Create(std::string_view name);
    void Release() { file_.Release(); }
    bool IsHeld() const { return file_.IsOpen(); }
    // False also when it cannot be told (a refused directory, a bad name).
    static bool Exists(std::string_view name);

private:
    HolderFile file_;
};

}  // namespace port
