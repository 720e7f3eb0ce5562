/*
 * Opens a shared library and looks up functions in it, logging each failure as a warning; the
 * handle is never closed, so found addresses outlive the object.
 */
#include "Brisane/io/SystemLibrary.h"

#include <dlfcn.h>

#include <spdlog/spdlog.h>

#include "Brisane/platform/Logging.h"

namespace brisane {

SystemLibrary::SystemLibrary(const char* soname, const char* whatNeedsIt)
    : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)), soname_(soname), whatNeedsIt_(whatNeedsIt)
{
    if (!handle_)
        libraryLogger("Loader")->warn("{} cannot be read: {}", whatNeedsIt_, ::dlerror());
}

void* SystemLibrary::address(const char* name) const
{
    void* found = handle_ ? ::dlsym(handle_, name) : nullptr;
    // A failed load was already logged by the constructor, so it is not reported again for each
    // name.
    if (handle_ && !found)
        libraryLogger("Loader")->warn("{} cannot be read: {} lacks {}", whatNeedsIt_, soname_, name);
    return found;
}

}  // namespace brisane
