/*
 * Resolves libde265's functions at run time into one table the whole process shares.
 */
#include "Brisane/io/De265Library.h"

#include <optional>

#include "Brisane/io/SystemLibrary.h"

namespace brisane {

bool De265Library::findIn(const SystemLibrary& library)
{
    // Each listed name expands to a further term after `true`.
    return true BRISANE_DE265_FUNCTIONS(BRISANE_FIND_SYSTEM_FUNCTION);
}

const De265Library* De265Library::shared()
{
    // A failed load is kept too, never retried.
    static const std::optional<De265Library> library = loadFunctionTable<De265Library>("libde265.so.0", "HEIF files");
    return library ? &*library : nullptr;
}

}  // namespace brisane
