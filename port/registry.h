#pragma once
// HKEY_LOCAL_MACHINE, read from one text file in registry-export form:
//
//   REGEDIT4                      (or: Windows Registry Editor Version 5.00)
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Kestrune\Ductora\Settings]
//   "StageSep"="|"
//   "Regex"=dword:00000003
//
// The file decides which libraries are loaded, so it is refused when someone
// other than root or this user could have written it. It is parsed once per
// Open. Every result is a Windows registry result code (the kReg... values).
//
// Rules of the file:
// - An optional UTF-8 byte order mark, LF or CRLF lines; the first line is the
//   header. Blank lines and lines whose first non-blank is ';' are skipped.
// - "[HIVE\path]" starts a key; keys of other hives are read and dropped.
//   "[-HKEY_LOCAL_MACHINE\path]" deletes that key and its subkeys.
// - Values: "name"="text" (escapes \\ and \"), "name"=dword:<1-8 hex digits>,
//   "name"=hex:.. or hex(N):.. (kept as another type; a line ending in '\'
//   continues on the next), "name"=- (deletes the value); @ names the key's
//   default value. Key paths and value names compare without regard to ASCII
//   case; a later definition wins.
// - Any line that fits none of these, a value before the first key, or a
//   missing header makes the whole file unreadable (kRegAccessDenied): a
//   damaged settings file is not half trusted.
#include <map>
#include <string>
#include <string_view>

namespace port {

inline constexpr int kRegSuccess = 0;
inline constexpr int kRegNotFound = 2;       // no file, key or value
inline constexpr int kRegAccessDenied = 5;   // unreadable or refused file
inline constexpr int kRegInvalidHandle = 6;  // nothing opened yet
inline constexpr int kRegInvalidData = 13;   // a value of another type
inline constexpr int kRegMoreData = 234;     // too long for the caller's buffer

// Callers read into a buffer of this many bytes, the terminating NUL
// included: a text of kRegTextLimit bytes or more gives kRegMoreData.
inline constexpr size_t kRegTextLimit = 260;

// The environment variable that names the settings file; a child pipe is
// given it too, so that it reads the file its parent read.
inline constexpr char kRegistryVariable[] = "DUCTORA_REGISTRY";
// The name of the settings file in an install root.
inline constexpr char kRegistryFileName[] = "ductora.reg";

// Which settings file a process reads, and why that one.
struct RegistryLocation {
    enum class Source {
        kVariable,       // named by $DUCTORA_REGISTRY
        kBesideProgram,  // the ductora.reg beside the running program: its install root
        kSystem,         // /etc/ductora/ductora.reg
    };
    std::string path;     // absolute, unless the current directory cannot be read
    Source source = Source::kSystem;
    std::string program;  // the running program's real location; empty when unknown
};

// $DUCTORA_REGISTRY when set and not empty (a relative name taken from the
// current directory); else the ductora.reg beside the real location of the
// running program when that name exists, so that a link onto PATH still finds
// its install; else /etc/ductora/ductora.reg.
RegistryLocation LocateRegistry();

// An open key: valid for queries on the Registry that gave it, as long as
// that Registry is not opened again.
class RegistryKey {
public:
    bool IsOpen() const { return open_; }

private:
    friend class Registry;
    std::string path_;  // folded to lower case, no hive
    bool open_ = false;
};

class Registry {
public:
    // Reads and parses the file; an earlier content is dropped first.
    // kRegSuccess, kRegNotFound (no such file), or kRegAccessDenied (cannot
    // be read, not a regular file, writable by group or others, owned by a
    // user other than root and this user, or malformed).
    int Open(const std::string& path);
    // The result of the last Open; kRegInvalidHandle before any.
    int OpenResult() const { return open_rc_; }
    // Why the last Open failed, as the rest of a sentence about the file
    // ("is missing", "is refused: not a regular file", ...); empty after a success.
    const std::string& OpenProblem() const { return problem_; }

    // A key below HKEY_LOCAL_MACHINE ("SOFTWARE\Kestrune"; "" is the hive
    // itself). kRegSuccess, kRegNotFound, or the failure of Open.
    int OpenKey(std::string_view path, RegistryKey& key) const;

    // A value read as a text whatever its type: a string as stored, a dword
    // as its unsigned decimal text. kRegSuccess, kRegNotFound, kRegInvalidData
    // (another type), kRegMoreData (kRegTextLimit bytes or more), or the
    // failure of Open. `out` is cleared unless the result is kRegSuccess.
    int QueryText(const RegistryKey& key, std::string_view name, std::string& out) const;
    // OpenKey and QueryText in one.
    int QueryText(std::string_view keyPath, std::string_view name, std::string& out) const;

    enum class Type { kString, kDword, kOther };
    struct Value {
        Type type = Type::kString;
        std::string text;  // a dword's decimal text; empty for other types
    };
    using ValueMap = std::map<std::string, Value>;  // by folded name
    using KeyMap = std::map<std::string, ValueMap>;  // by folded path

private:
    int open_rc_ = kRegInvalidHandle;
    std::string problem_;
    KeyMap keys_;
};

// Parses the text of a registry file into `keys` (HKEY_LOCAL_MACHINE only).
// False when the text breaks a rule of the file; `line` then tells which
// (counted from 1).
bool ParseRegistryText(std::string_view text, Registry::KeyMap& keys, size_t& line);

}  // namespace port
