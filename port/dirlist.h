#pragma once
// Listing a folder's files, and finding a file by name without regard to case.
#include <string>
#include <vector>

namespace port {

struct DirEntry {
    std::string name;
    bool regular = false;   // a regular file (what a plug-in folder may hold)
};

// The entries of a folder, in name order (byte order); empty when it cannot be read.
std::vector<DirEntry> ListFolder(const std::string& folder);

// Name compare of the letters a-z / A-Z without regard to case.
bool EqualNoCase(const std::string& a, const std::string& b);

// The name as stored of the entry in `folder` equal to `name` without regard to
// case (an exact match first); empty when there is none.
std::string FindNoCase(const std::string& folder, const std::string& name);

// `base` followed by the "/"-separated `relative` path, each component matched
// without regard to case against what is on disk (kept as written when absent).
std::string ResolveNoCase(const std::string& base, const std::string& relative);

}  // namespace port
