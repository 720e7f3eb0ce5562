#include "Brisane/io/HeifLibrary.h"

#include <optional>

#include "Brisane/io/CheckedHevcDecoder.h"
#include "Brisane/io/SystemLibrary.h"

namespace brisane {

namespace {

std::optional<HeifLibrary> loadHeifLibrary()
{
    const SystemLibrary library("libheif.so.1", "HEIF files");
    if (!library.loaded())
        return std::nullopt;
    HeifLibrary functions;
    bool complete = true;
#define BRISANE_HEIF_FIND(name) complete = library.find(#name, functions.name) && complete;
    BRISANE_HEIF_FUNCTIONS(BRISANE_HEIF_FIND)
#undef BRISANE_HEIF_FIND
    if (!complete)
        return std::nullopt;
    return functions;
}

std::optional<HeifLibrary> loadHeifLibraryWithCheckedHevcDecoder()
{
    std::optional<HeifLibrary> library = loadHeifLibrary();
    if (library && !installCheckedHevcDecoder(*library))
        return std::nullopt;
    return library;
}

}  // namespace

const HeifLibrary* HeifLibrary::shared()
{
    static const std::optional<HeifLibrary> library = loadHeifLibraryWithCheckedHevcDecoder();
    return library ? &*library : nullptr;
}

}  // namespace brisane
