/*
 * Builds the texts that tell one kernel or application build from another, empty where nothing is
 * known.
 */
#include "app/workspace/persistence/BuildIdentity.h"

#include <sys/utsname.h>

#include <QString>

namespace quessel {

namespace {

std::string repairedUtf8(const char* text)
{
    return QString::fromUtf8(text).toStdString();
}

}  // namespace

std::string operatingSystemBuild()
{
    struct utsname names {};
    if (::uname(&names) != 0)
        return "";
    std::string release = repairedUtf8(names.release);
    std::string version = repairedUtf8(names.version);
    // With one part empty the sum is just the other part, so no stray space appears.
    if (release.empty() || version.empty())
        return release + version;
    return release + " " + version;
}

std::string applicationBuild()
{
#ifdef QUESSEL_APP_BUILD
    return QUESSEL_APP_BUILD;
#else
    return "";
#endif
}

}  // namespace quessel
