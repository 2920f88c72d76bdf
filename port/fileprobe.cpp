#include "port/fileprobe.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "port/fileutil.h"

namespace port {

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
