#include "Brisane/io/De265Library.h"

#include <optional>

#include "Brisane/io/SystemLibrary.h"

namespace brisane {

namespace {

std::optional<De265Library> loadDe265Library()
{
    const SystemLibrary library("libde265.so.0", "HEIF files");
    if (!library.loaded())
        return std::nullopt;
    De265Library functions;
    bool complete = true;
#define BRISANE_DE265_FIND(name) complete = library.find(#name, functions.name) && complete;
    BRISANE_DE265_FUNCTIONS(BRISANE_DE265_FIND)
#undef BRISANE_DE265_FIND
    if (!complete)
        return std::nullopt;
    return functions;
}

}  // namespace

const De265Library* De265Library::shared()
{
    static const std::optional<De265Library> library = loadDe265Library();
    return library ? &*library : nullptr;
}

}  // namespace brisane
