#include "Brisane/io/SourceAvailability.h"

#include <unistd.h>

#include "Brisane/io/LoaderError.h"

namespace brisane {

void ensureReadable(const std::filesystem::path& url)
{
    // Local file systems carry no cloud download status, so only the read permission is
    // checked (for the real user, as the file manager does).
    if (::access(url.c_str(), R_OK) != 0)
        throw LoaderError::unreadable(url);
}

}  // namespace brisane
