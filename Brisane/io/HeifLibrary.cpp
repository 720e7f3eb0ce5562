/*
 * Loads libheif's functions and hands them out only once the checked HEVC decoder is installed, so
 * no caller of shared() gets the library without it.
 */
#include "Brisane/io/HeifLibrary.h"

#include <optional>

#include "Brisane/io/CheckedHevcDecoder.h"
#include "Brisane/io/SystemLibrary.h"

namespace brisane {

namespace {

std::optional<HeifLibrary> loadHeifLibraryWithCheckedHevcDecoder()
{
    std::optional<HeifLibrary> library = loadFunctionTable<HeifLibrary>("libheif.so.1", "HEIF files");
    if (library && !installCheckedHevcDecoder(*library))
        return std::nullopt;
    return library;
}

}  // namespace

bool HeifLibrary::findIn(const SystemLibrary& library)
{
    return true BRISANE_HEIF_FUNCTIONS(BRISANE_FIND_SYSTEM_FUNCTION);
}

const HeifLibrary* HeifLibrary::shared()
{
    // Initialised once, even with several threads calling; a failed load is kept too and not
    // retried.
    static const std::optional<HeifLibrary> library = loadHeifLibraryWithCheckedHevcDecoder();
    return library ? &*library : nullptr;
}

}  // namespace brisane
