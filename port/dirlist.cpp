#include "port/dirlist.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace port {

std::vector<DirEntry> ListFolder(const std::string& folder)
{
    std::vector<DirEntry> out;
    std::vector<std::string> names;
    if (ReadFolderNames(folder, names) != 0)
        return out;
    std::string base = folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    for (std::string& name : names) {
        struct stat st;
        DirEntry entry;
        // A link to a plug-in counts as the file it names.
        entry.regular = stat((base + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        entry.name = std::move(name);
        out.push_back(std::move(entry));
    }
    return out;
}

int ReadFolderNames(const std::string& folder, std::vector<std::string>& names)
{
    names.clear();
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return errno;
    int error = 0;
    for (;;) {
        errno = 0;
        dirent* e = readdir(dir);
        if (e == nullptr) {
            error = errno;
            break;
        }
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    closedir(dir);
    if (error != 0) {
        names.clear();
        return error;
    }
    std::sort(names.begin(), names.end());
    return 0;
}

int GetFileFacts(const std::string& path, FileFacts& facts)
{
    struct statx st;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_INO, &st) != 0) {
        int error = errno;
        // A link to nothing, or to a link loop, is listed as the link itself.
        if ((error != ENOENT && error != ELOOP) ||
            statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
                  STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_INO, &st) != 0)
            return error;
    }
    facts = FileFacts();
    facts.folder = S_ISDIR(st.stx_mode);
    facts.size = st.stx_size;
    facts.readOnly = (st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    facts.compressed = (st.stx_attributes_mask & STATX_ATTR_COMPRESSED) != 0 &&
                       (st.stx_attributes & STATX_ATTR_COMPRESSED) != 0;
    facts.device = (static_cast<unsigned long long>(st.stx_dev_major) << 32) | st.stx_dev_minor;
    facts.inode = st.stx_ino;
    time_t when = static_cast<time_t>(st.stx_mtime.tv_sec);
    struct tm local;
    if (localtime_r(&when, &local) != nullptr) {
        facts.year = local.tm_year + 1900;
        facts.month = local.tm_mon + 1;
        facts.day = local.tm_mday;
        facts.hour = local.tm_hour;
        facts.minute = local.tm_min;
        facts.second = local.tm_sec;
    }
    return 0;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

std::string FindNoCase(const std::string& folder, const std::string& name)
{
    std::string found;
    for (const DirEntry& e : ListFolder(folder)) {
        if (e.name == name)
            return e.name;
        if (found.empty() && EqualNoCase(e.name, name))
            found = e.name;
    }
    return found;
}

std::string ResolveNoCase(const std::string& base, const std::string& relative)
{
    std::string path = base;
    size_t at = 0;
    while (at < relative.size()) {
        size_t slash = relative.find('/', at);
        std::string part = relative.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (!part.empty()) {
            if (!path.empty() && path.back() != '/')
                path += '/';
            std::string stored = FindNoCase(path.empty() ? "." : path, part);
            path += stored.empty() ? part : stored;
        }
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
    if (!relative.empty() && relative.back() == '/' && (path.empty() || path.back() != '/'))
        path += '/';
    return path;
}

}  // namespace port
