#include "port/fileprobe.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "port/fileutil.h"

namespace port {

bool IsDanglingLink(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

int ProbeCreate(const std::string& path, int& removeError)
{
    removeError = 0;
    int fd = -1;
    int error = OpenShared(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY,
                           ShareMode::kDenyReadWrite, fd, 0600);
    if (error != 0) {
        // Refused by the share lock after the create: the file is ours.
        if (error == kSharingViolation)
            removeError = RemoveFile(path);
        return error;
    }
    close(fd);
    removeError = RemoveFile(path);
    return 0;
}

int RemoveFile(const std::string& path)
{
    return unlink(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace port
