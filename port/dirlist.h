#pragma once
// Listing a folder's files, the facts of one entry, and finding a file by
// name without regard to case.
#include <string>
#include <vector>

namespace port {

struct DirEntry {
    std::string name;
    bool regular = false;   // a regular file (what a plug-in folder may hold)
};

// The entries of a folder, in name order (byte order); empty when it cannot be read.
std::vector<DirEntry> ListFolder(const std::string& folder);

// The names in a folder but "." and "..", in name order (byte order). 0, or
// the errno value of opening or reading the folder (`names` is then empty).
int ReadFolderNames(const std::string& folder, std::vector<std::string>& names);

// What a folder listing tells of one entry. A symbolic link counts as what
// it names; a link to nothing (or to a loop of links) as the link itself.
struct FileFacts {
    bool folder = false;
    unsigned long long size = 0;
    // The last write, in local time.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool readOnly = false;    // no write permission bit at all
    bool compressed = false;  // the file system keeps it compressed
    // Who it is on its file system: two names of one folder share these.
    unsigned long long device = 0, inode = 0;
};

// 0 and the facts, or an errno value.
int GetFileFacts(const std::string& path, FileFacts& facts);

// Name compare of the letters a-z / A-Z without regard to case.
bool EqualNoCase(const std::string& a, const std::string& b);

// The name as stored of the entry in `folder` equal to `name` without regard to
// case (an exact match first); empty when there is none.
std::string FindNoCase(const std::string& folder, const std::string& name);

// `base` followed by the "/"-separated `relative` path, each component matched
// without regard to case against what is on disk (kept as written when absent).
std::string ResolveNoCase(const std::string& base, const std::string& relative);

}  // namespace port
