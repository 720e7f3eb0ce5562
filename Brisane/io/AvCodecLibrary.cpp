#include "Brisane/io/AvCodecLibrary.h"

#include <optional>

extern "C" {
#include <libavcodec/version_major.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
}

#include "Brisane/io/SystemLibrary.h"

namespace brisane {

namespace {

std::optional<AvCodecLibrary> loadAvCodecLibrary()
{
    const SystemLibrary codecLibrary("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), "HEIF files");
    const SystemLibrary utilityLibrary("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), "HEIF files");
    AvCodecLibrary library;
    if (!codecLibrary.loaded() || !utilityLibrary.loaded() || !library.findIn(codecLibrary, utilityLibrary))
        return std::nullopt;
    return library;
}

}  // namespace

bool AvCodecLibrary::findIn(const SystemLibrary& codecLibrary, const SystemLibrary& utilityLibrary)
{
    bool found = true;
    {
        const SystemLibrary& library = codecLibrary;
        found = found BRISANE_AVCODEC_FUNCTIONS(BRISANE_FIND_SYSTEM_FUNCTION);
    }
    {
        const SystemLibrary& library = utilityLibrary;
        found = found BRISANE_AVUTIL_FUNCTIONS(BRISANE_FIND_SYSTEM_FUNCTION);
    }
    return found;
}

const AvCodecLibrary* AvCodecLibrary::shared()
{
    static const std::optional<AvCodecLibrary> library = loadAvCodecLibrary();
    return library ? &*library : nullptr;
}

}  // namespace brisane
