#include "Pipe/programfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace host {
namespace {

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string CurrentDirectory()
{
    std::string dir(256, '\0');
    while (getcwd(dir.data(), dir.size()) == nullptr) {
        if (errno != ERANGE)
            return ".";
        dir.resize(dir.size() * 2);
    }
    dir.resize(dir.find('\0'));
    return dir;
}

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string Absolute(const std::string& path)
{
    return !path.empty() && path[0] == '/' ? path : Join(CurrentDirectory(), path);
}

// The folders of PATH in order; an empty entry is the current directory.
std::vector<std::string> PathFolders()
{
    std::vector<std::string> folders;
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return folders;
    std::string list = path;
    size_t start = 0;
    for (;;) {
        size_t colon = list.find(':', start);
        std::string entry = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        folders.push_back(entry.empty() ? CurrentDirectory() : entry);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return folders;
}

std::string CaseFolded(const std::string& name, bool upper)
{
    std::string out = name;
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool FindIn(const std::vector<std::string>& folders, const std::vector<std::string>& names, std::string& path)
{
    for (const auto& folder : folders) {
        for (const auto& name : names) {
            std::string candidate = Absolute(Join(folder, name));
            if (IsRegularFile(candidate)) {
                path = candidate;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool ResolveProgram(const std::string& name, std::string& path)
{
    if (name.empty())
        return false;
    std::vector<std::string> names{name, name + ".rexx", name + ".rex"};
    if (name.find('/') != std::string::npos)
        return FindIn({""}, names, path);
    std::vector<std::string> folders{CurrentDirectory()};
    for (auto& folder : PathFolders())
        folders.push_back(folder);
    return FindIn(folders, names, path);
}

bool FindExternalRoutine(const std::string& name, const std::string& callerFolder, std::string& path)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return false;
    std::vector<std::string> names;
    for (const std::string& variant : {name, CaseFolded(name, false), CaseFolded(name, true)}) {
        for (const char* ext : {".rexx", ".rex"}) {
            std::string file = variant + ext;
            bool seen = false;
            for (auto& n : names)
                seen = seen || n == file;
            if (!seen)
                names.push_back(file);
        }
    }
    std::vector<std::string> folders;
    if (!callerFolder.empty())
        folders.push_back(callerFolder);
    folders.push_back(CurrentDirectory());
    for (auto& folder : PathFolders())
        folders.push_back(folder);
    return FindIn(folders, names, path);
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace host
