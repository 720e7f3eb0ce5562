#include "Brisane/io/HeifLibrary.h"

#include <dlfcn.h>

#include <optional>

#include <spdlog/spdlog.h>

#include "Brisane/platform/Logging.h"

namespace brisane {

namespace {

std::optional<HeifLibrary> loadHeifLibrary()
{
    // Kept loaded until the process ends.
    void* library = ::dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        libraryLogger("Loader")->warn("HEIF files cannot be read: {}", ::dlerror());
        return std::nullopt;
    }
    HeifLibrary functions;
    bool complete = true;
#define BRISANE_HEIF_FIND(name)                                                                     \
    functions.name = reinterpret_cast<decltype(functions.name)>(::dlsym(library, #name));          \
    complete = complete && functions.name != nullptr;
    BRISANE_HEIF_FUNCTIONS(BRISANE_HEIF_FIND)
#undef BRISANE_HEIF_FIND
    if (!complete) {
        libraryLogger("Loader")->warn("HEIF files cannot be read: libheif.so.1 lacks a function");
        return std::nullopt;
    }
    return functions;
}

}  // namespace

const HeifLibrary* HeifLibrary::shared()
{
    static const std::optional<HeifLibrary> library = loadHeifLibrary();
    return library ? &*library : nullptr;
}

}  // namespace brisane
