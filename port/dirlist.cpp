#include "port/dirlist.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace port {

std::vector<DirEntry> ListFolder(const std::string& folder)
{
    std::vector<DirEntry> out;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return out;
    std::string base = folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        DirEntry entry;
        entry.name = name;
        // A link to a plug-in counts as the file it names.
        entry.regular = stat((base + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        out.push_back(std::move(entry));
    }
    closedir(dir);
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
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
