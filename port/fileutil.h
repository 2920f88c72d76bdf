#pragma once
// File helpers of the disk stages: sharing modes, the read-only attribute,
// existence tests, and the safe replacement of a file.
#include <cerrno>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace port {

// What an open denies to later opens of the same file. Deny-write takes a
// shared flock, deny-read-write an exclusive one; the locks are advisory, so
// they hold between our own stages and processes only.
enum class ShareMode { kDenyNone, kDenyWrite, kDenyReadWrite };

// The result of an open refused by another open's sharing mode. Only the
// share lock gives it: the helpers never open with O_NONBLOCK.
inline constexpr int kSharingViolation = EWOULDBLOCK;
inline bool IsSharingViolation(int error) { return error == kSharingViolation; }

// Takes the lock of `share` on `fd` without waiting. 0, kSharingViolation, or
// an errno value.
int LockShare(int fd, ShareMode share);

// open(2) with O_CLOEXEC added and O_NONBLOCK removed, then the share lock.
// O_TRUNC is applied only once the lock is held, so a refused open never
// empties a file that another open is using. Returns 0 and the descriptor,
// kSharingViolation, or an errno value (fd is then -1).
int OpenShared(const std::string& path, int flags, ShareMode share, int& fd, mode_t mode = 0666);

// Whether the name exists (of any kind; a link is followed).
bool FileExists(const std::string& path);
// Whether the name is a regular file (a link is followed).
bool IsRegularFile(const std::string& path);

// The read-only attribute is "no write permission bit at all".
// 0 and the answer, or an errno value.
int IsReadOnly(const std::string& path, bool& readOnly);
// Adds the owner's write bit; `savedMode` receives the mode before (the
// permission bits), for RestoreMode. 0 or an errno value.
int MakeWritable(const std::string& path, mode_t& savedMode);
// Gives the file the permission bits `savedMode` again. 0 or an errno value.
int RestoreMode(const std::string& path, mode_t savedMode);

// The permission bits a replacement takes from the file it replaces: all of
// them when it has the old owner and group too, else all but set-user-id and
// set-group-id, which would otherwise hand the old file's rights to the
// replacement's owner.
mode_t ReplacementMode(mode_t oldMode, bool ownerKept);

// Writes a file's new content beside it and puts it in place with one
// rename(2), so the target is never missing and never half written. Writes
// are buffered; the first failure is kept and every later call returns it.
// On any failure, and when the writer is dropped without Commit, the
// temporary file is removed and the target is left as it was.
//
// Where the file system allows, the new content has no name until the
// commit (O_TMPFILE): a process that dies meanwhile leaves nothing behind.
class ReplacementWriter {
public:
    static constexpr size_t kBufferSize = 64 * 1024;
    // The temporary file's name at try `attempt` (0, 1, ...): a plain file
    // name, no '/'. A name that exists is never used; the next try is made.
    using TempNames = std::function<std::string(int attempt)>;
    static constexpr int kGivenNameTries = 5;

    ReplacementWriter() = default;
    ~ReplacementWriter() { Abandon(); }
    ReplacementWriter(ReplacementWriter&& other) noexcept;
    ReplacementWriter& operator=(ReplacementWriter&& other) noexcept;
    ReplacementWriter(const ReplacementWriter&) = delete;
    ReplacementWriter& operator=(const ReplacementWriter&) = delete;

    // Creates the temporary file for `target` in the target's own folder,
    // mode 0600: unnamed when `unnamed` and the file system allows, else
    // named at once (O_CREAT | O_EXCL | O_NOFOLLOW). Its name comes from
    // `names` (kGivenNameTries tries), or is a unique one when `names` is
    // empty. An earlier file of this writer is abandoned first. 0 or an errno
    // value (EINVAL: a bad name; EISDIR: the target is a folder; EEXIST:
    // every name tried exists).
    int Open(const std::string& target, TempNames names = {}, bool unnamed = true);
    // Appends bytes. 0 or the kept error.
    int Write(const void* data, size_t size);
    int Write(std::string_view text) { return Write(text.data(), text.size()); }
    // Appends the text and a line feed. 0 or the kept error.
    int WriteLine(std::string_view text);
    // Writes out, fsyncs, gives the file the old target's owner and group
    // when the process may and its permission bits (ReplacementMode; 0644
    // less the umask for a new target), names an unnamed file and
    // renames it over the target. 0, or an errno value (the temporary file is
    // then gone; NameFailed tells whether the naming or the rename failed
    // rather than the writing). Either way the writer is closed afterwards.
    // With a `gate`, the rename is handed to it, which runs it or refuses:
    // a refusal is ECANCELED, with the target untouched.
    using Gate = std::function<bool(const std::function<bool()>& rename)>;
    int Commit(const Gate& gate = {});
    // Removes the temporary file; the target is untouched.
    void Abandon();

    // The failure of the last Commit was in giving the file its temporary
    // name or the target's name.
    bool NameFailed() const { return nameFailed_; }
    // Whether the file is still without a name.
    bool IsUnnamed() const { return fd_ >= 0 && temp_.empty(); }
    bool IsOpen() const { return fd_ >= 0; }
    // The first failure so far, 0 when none.
    int Error() const { return error_; }
    const std::string& Target() const { return target_; }
    // The temporary file's path; empty while it has no name.
    const std::string& TempPath() const { return temp_; }
    // The temporary path last given or tried, for messages; it outlives a
    // failure.
    const std::string& ShownTempPath() const { return shown_; }

private:
    int Flush();
    int TakeName(const std::function<int(const std::string&)>& make);
    int CreateNamed();
    int GiveName();
    int WriteAll(const char* data, size_t size);
    void Fail(int error);

    int fd_ = -1;
    int error_ = 0;
    bool nameFailed_ = false;
    int tries_ = 0;
    std::string target_;
    std::string folder_;
    std::string temp_;
    std::string shown_;
    std::unique_ptr<char[]> buffer_;  // kBufferSize bytes once opened
    size_t used_ = 0;
    TempNames names_;
};

}  // namespace port
