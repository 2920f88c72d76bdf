#pragma once
// Holder files: cross-process objects whose lifetime follows their holders.
// Each holder keeps a descriptor with a shared flock; the object exists while
// its file is there and someone holds it (an exclusive test lock fails). A
// file nobody holds is stale: it reads as absent and is removed before a new
// object of that name is made. The kernel drops a dead holder's lock.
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
    // Lets go; the object vanishes when its last holder has let go.
    void Release();

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // This holder made the object (no live one existed).
    bool Created() const { return created_; }
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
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
    // Lets go, and removes the file when no other holder is left, so that the
    // markers of ended processes leave nothing behind.
    void Retire();
    bool IsHeld() const { return file_.IsOpen(); }
    // False also when it cannot be told (a refused directory, a bad name).
    static bool Exists(std::string_view name);

private:
    HolderFile file_;
    std::string name_;
};

}  // namespace port
