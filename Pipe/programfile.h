#pragma once
// Finding program files: the program that pipe runs and the external routines
// that programs call.
#include <string>

namespace host {

// The program named on the command line: the name as given, then with ".rexx",
// then with ".rex"; a name holding "/" is a path, any other is looked for in the
// current directory, then along PATH. True with the file's absolute path.
bool ResolveProgram(const std::string& name, std::string& path);

// The file of an external routine: `name`.rexx and `name`.rex with the name as
// written, in lower case and in upper case, in the calling program's folder,
// the current directory, then along PATH. True with the file's absolute path.
bool FindExternalRoutine(const std::string& name, const std::string& callerFolder, std::string& path);

// The folder part of a path, without its final "/" ("/" for a file in the root).
std::string FolderOf(const std::string& path);

}  // namespace host
