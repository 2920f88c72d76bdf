#include "port/registry.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "port/self.h"
#include "port/text.h"

namespace port {

namespace {

constexpr char kSystemPath[] = "/etc/ductora/ductora.reg";
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHive = "hkey_local_machine";

std::string Fold(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

bool StartsWithNoCase(std::string_view text, std::string_view folded_prefix)
{
    return text.size() >= folded_prefix.size() && Fold(text.substr(0, folded_prefix.size())) == folded_prefix;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool AllHex(std::string_view s)
{
    for (char c : s)
        if (!IsHex(c))
            return false;
    return true;
}

// A quoted text starting at s[pos] == '"', with the \\ and \" escapes; `pos`
// ends after the closing quote.
bool ParseQuoted(std::string_view s, size_t& pos, std::string& out)
{
    out.clear();
    for (size_t i = pos + 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            pos = i + 1;
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"'))
                return false;
            c = s[++i];
        }
        out += c;
    }
    return false;
}

// "01,ff,..": bytes of one or two hex digits; empty is an empty value.
bool ValidHexList(std::string_view s)
{
    if (s.empty())
        return true;
    size_t start = 0;
    for (;;) {
        size_t comma = s.find(',', start);
        std::string_view item = Trim(s.substr(start, comma == s.npos ? s.npos : comma - start));
        if (item.empty() || item.size() > 2 || !AllHex(item))
            return false;
        if (comma == s.npos)
            return true;
        start = comma + 1;
    }
}

// A key path below the hive: components separated by single backslashes.
bool ValidKeyPath(std::string_view path)
{
    if (path.empty())
        return true;
    if (path.front() == '\\' || path.back() == '\\')
        return false;
    return path.find("\\\\") == path.npos;
}

class Parser {
public:
    Parser(std::string_view text, Registry::KeyMap& keys) : text_(text), keys_(keys) {}

    bool Run(size_t& line_number)
    {
        if (text_.substr(0, kBom.size()) == kBom)
            text_.remove_prefix(kBom.size());
        std::string_view line;
        if (!NextLine(line) || (line != kHeader4 && line != kHeader5)) {
            line_number = line_;
            return false;
        }
        while (NextLine(line)) {
            if (line.empty() || line.front() == ';')
                continue;
            bool ok = line.front() == '[' ? Section(line) : ValueLine(line);
            if (!ok) {
                line_number = line_;
                return false;
            }
        }
        return true;
    }

private:
    enum class Where { kNone, kKey, kDropped };

    // The next line, trimmed and without its CR; false at the end.
    bool NextLine(std::string_view& line)
    {
        if (pos_ >= text_.size())
            return false;
        size_t end = text_.find('\n', pos_);
        if (end == text_.npos)
            end = text_.size();
        line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        ++line_;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = Trim(line);
        return true;
    }

    bool Section(std::string_view line)
    {
        if (line.size() < 3 || line.back() != ']')
            return false;
        std::string_view inner = line.substr(1, line.size() - 2);
        bool remove = inner.front() == '-';
        if (remove)
            inner.remove_prefix(1);
        size_t slash = inner.find('\\');
        std::string_view hive = inner.substr(0, slash);
        std::string_view path = slash == inner.npos ? std::string_view() : inner.substr(slash + 1);
        if (hive.empty() || (slash != inner.npos && path.empty()) || !ValidKeyPath(path))
            return false;
        if (Fold(hive) != kHive) {
            where_ = Where::kDropped;
            return true;
        }
        std::string key = Fold(path);
        if (remove) {
            RemoveKey(key);
            where_ = Where::kDropped;
            return true;
        }
        // A key's parents exist as keys too.
        keys_[std::string()];
        for (size_t i = key.find('\\'); i != key.npos; i = key.find('\\', i + 1))
            keys_[key.substr(0, i)];
        current_ = &keys_[key];
        where_ = Where::kKey;
        return true;
    }

    void RemoveKey(const std::string& key)
    {
        if (key.empty()) {
            keys_.clear();
            return;
        }
        // Every name that begins with `key` follows it in order; among them
        // the key itself and its subkeys go.
        std::string below = key + '\\';
        for (auto it = keys_.lower_bound(key);
             it != keys_.end() && it->first.compare(0, key.size(), key) == 0;) {
            if (it->first.size() == key.size() || it->first.compare(0, below.size(), below) == 0)
                it = keys_.erase(it);
            else
                ++it;
        }
    }

    bool ValueLine(std::string_view line)
    {
        if (where_ == Where::kNone)
            return false;
        std::string name;
        size_t pos = 0;
        if (line.front() == '@') {
            pos = 1;
        } else if (line.front() != '"' || !ParseQuoted(line, pos, name)) {
            return false;
        }
        std::string_view rest = Trim(line.substr(pos));
        if (rest.empty() || rest.front() != '=')
            return false;
        rest = Trim(rest.substr(1));

        Registry::Value value;
        bool erase = false;
        if (rest == "-") {
            erase = true;
        } else if (!rest.empty() && rest.front() == '"') {
            size_t end = 0;
            if (!ParseQuoted(rest, end, value.text) || end != rest.size())
                return false;
        } else if (StartsWithNoCase(rest, "dword:")) {
            std::string_view digits = rest.substr(6);
            if (digits.empty() || digits.size() > 8 || !AllHex(digits))
                return false;
            unsigned long number = std::strtoul(std::string(digits).c_str(), nullptr, 16);
            value.type = Registry::Type::kDword;
            value.text = Format("%lu", number);
        } else if (StartsWithNoCase(rest, "hex")) {
            if (!HexData(rest.substr(3)))
                return false;
            value.type = Registry::Type::kOther;
        } else {
            return false;
        }

        if (where_ == Where::kKey) {
            if (erase)
                current_->erase(Fold(name));
            else
                (*current_)[Fold(name)] = std::move(value);
        }
        return true;
    }

    // After "hex": an optional "(type)", a colon, then bytes, continued on the
    // following lines while a line ends with a backslash.
    bool HexData(std::string_view rest)
    {
        if (!rest.empty() && rest.front() == '(') {
            size_t close = rest.find(')');
            if (close == rest.npos || close == 1 || !AllHex(rest.substr(1, close - 1)))
                return false;
            rest.remove_prefix(close + 1);
        }
        if (rest.empty() || rest.front() != ':')
            return false;
        std::string data(Trim(rest.substr(1)));
        while (!data.empty() && data.back() == '\\') {
            data.pop_back();
            std::string_view more;
            if (!NextLine(more))
                return false;
            data += more;
        }
        return ValidHexList(data);
    }

    std::string_view text_;
    Registry::KeyMap& keys_;
    size_t pos_ = 0;
    size_t line_ = 0;
    Where where_ = Where::kNone;
    Registry::ValueMap* current_ = nullptr;
};

// The whole file, when it may be trusted; `problem` says why not.
int ReadTrustedFile(const std::string& path, std::string& text, std::string& problem)
{
    // O_NONBLOCK: a FIFO planted under the name must not hang the open.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            problem = "is missing";
            return kRegNotFound;
        }
        problem = "cannot be read: " + ErrorText(errno);
        return kRegAccessDenied;
    }
    struct stat st;
    int rc = kRegAccessDenied;
    if (fstat(fd, &st) != 0)
        problem = "cannot be read: " + ErrorText(errno);
    else if (!S_ISREG(st.st_mode))
        problem = "is refused: not a regular file";
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        problem = Format("is refused: writable by group or others (mode %04o)", st.st_mode & 07777u);
    else if (st.st_uid != 0 && st.st_uid != geteuid())
        problem = Format("is refused: owned by another user (uid %u)", static_cast<unsigned>(st.st_uid));
    else
        rc = kRegSuccess;
    char buffer[8192];
    while (rc == kRegSuccess) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem = "cannot be read: " + ErrorText(errno);
            rc = kRegAccessDenied;
        }
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return rc;
}

}  // namespace

RegistryLocation LocateRegistry()
{
    RegistryLocation where;
    where.program = ProgramPath();
    const std::string named = GetEnv(kRegistryVariable);
    if (!named.empty()) {
        where.source = RegistryLocation::Source::kVariable;
        std::string cwd = named.front() == '/' ? std::string() : CurrentDirectory();
        where.path = cwd.empty() ? named : cwd + "/" + named;
        return where;
    }
    if (!where.program.empty()) {
        std::string beside = where.program.substr(0, where.program.rfind('/') + 1) + kRegistryFileName;
        struct stat st;
        // Any entry of that name is the install's: a refused one is reported, not passed over.
        if (lstat(beside.c_str(), &st) == 0) {
            where.source = RegistryLocation::Source::kBesideProgram;
            where.path = beside;
            return where;
        }
    }
    where.path = kSystemPath;
    return where;
}

bool ParseRegistryText(std::string_view text, Registry::KeyMap& keys, size_t& line)
{
    line = 0;
    return Parser(text, keys).Run(line);
}

int Registry::Open(const std::string& path)
{
    keys_.clear();
    problem_.clear();
    std::string text;
    open_rc_ = ReadTrustedFile(path, text, problem_);
    size_t line = 0;
    if (open_rc_ == kRegSuccess && !ParseRegistryText(text, keys_, line)) {
        keys_.clear();
        open_rc_ = kRegAccessDenied;
        problem_ = Format("is refused: line %zu is not of a registry export", line);
    }
    return open_rc_;
}

int Registry::OpenKey(std::string_view path, RegistryKey& key) const
{
    key = RegistryKey();
    if (open_rc_ != kRegSuccess)
        return open_rc_;
    std::string folded = Fold(path);
    // The hive itself always exists.
    if (!folded.empty() && keys_.find(folded) == keys_.end())
        return kRegNotFound;
    key.path_ = std::move(folded);
    key.open_ = true;
    return kRegSuccess;
}

int Registry::QueryText(const RegistryKey& key, std::string_view name, std::string& out) const
{
    out.clear();
    if (open_rc_ != kRegSuccess)
        return open_rc_;
    if (!key.open_)
        return kRegInvalidHandle;
    auto k = keys_.find(key.path_);
    if (k == keys_.end())
        return kRegNotFound;
    auto v = k->second.find(Fold(name));
    if (v == k->second.end())
        return kRegNotFound;
    if (v->second.type == Type::kOther)
        return kRegInvalidData;
    if (v->second.text.size() >= kRegTextLimit)
        return kRegMoreData;
    out = v->second.text;
    return kRegSuccess;
}

int Registry::QueryText(std::string_view keyPath, std::string_view name, std::string& out) const
{
    RegistryKey key;
    int rc = OpenKey(keyPath, key);
    if (rc != kRegSuccess) {
        out.clear();
        return rc;
    }
    return QueryText(key, name, out);
}

}  // namespace port
