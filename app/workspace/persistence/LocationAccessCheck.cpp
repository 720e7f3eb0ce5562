/*
 * Answers whether the process may read or write a location by asking the system about its
 * effective user.
 */
#include "app/workspace/persistence/LocationAccessCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quessel {

namespace {

bool isFolder(const std::filesystem::path& location)
{
    struct stat status {};
    return ::stat(location.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool effectiveUserMay(const std::filesystem::path& location, int mode)
{
    if (isFolder(location))
        mode |= X_OK;
    // AT_EACCESS makes the check use the effective user; without it faccessat would test the real
    // user's permissions.
    return ::faccessat(AT_FDCWD, location.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

LocationAccessCheck LocationAccessCheck::system()
{
    return {
        .canRead = [](const std::filesystem::path& location) { return effectiveUserMay(location, R_OK); },
        .canWrite = [](const std::filesystem::path& location) { return effectiveUserMay(location, W_OK); },
    };
}

}  // namespace quessel
