#pragma once
// Tests on a file's name in its folder: whether a file of that name can be
// created, and its removal.
#include <string>

namespace port {

// Creates `path` exclusively (O_CREAT | O_EXCL | O_NOFOLLOW, denying other
// readers and writers), closes it and removes it again, so that an existing
// file is never touched. 0 when it could be created, else the errno value of
// the create (EEXIST when something of that name appeared meanwhile);
// `removeError` receives the errno value of the removal, 0 when it worked.
int ProbeCreate(const std::string& path, int& removeError);

// Whether the name is a symbolic link whose destination does not exist.
bool IsDanglingLink(const std::string& path);

// Removes the name. 0 or an errno value.
int RemoveFile(const std::string& path);

}  // namespace port
