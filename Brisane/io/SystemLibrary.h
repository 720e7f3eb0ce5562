#pragma once

// A system library loaded by its file name when a feature first needs it, rather than when the
// program starts, and kept loaded until the process ends. What cannot be loaded or found is
// logged, naming what cannot be read without it.

#include <optional>

namespace brisane {

class SystemLibrary {
public:
    SystemLibrary(const char* soname, const char* whatNeedsIt);

    bool loaded() const { return handle_ != nullptr; }

    // Whether the library has the function `name`, which `function` then points to.
    template <typename Function>
    bool find(const char* name, Function& function) const
    {
        void* found = address(name);
        function = reinterpret_cast<Function>(found);
        return found != nullptr;
    }

private:
    void* address(const char* name) const;

    void* handle_ = nullptr;
    const char* soname_;
    const char* whatNeedsIt_;
};

// The body of a table's `findIn(const SystemLibrary& library)` over its list of functions F(name):
// `return true FUNCTIONS(BRISANE_FIND_SYSTEM_FUNCTION);`.
#define BRISANE_FIND_SYSTEM_FUNCTION(name) &&library.find(#name, name)

// The table of a system library's functions with every one found; nothing when the library cannot
// be loaded or lacks one. `Table::findIn(library)` looks each of its functions up.
template <typename Table>
std::optional<Table> loadFunctionTable(const char* soname, const char* whatNeedsIt)
{
    const SystemLibrary library(soname, whatNeedsIt);
    Table table;
    if (!library.loaded() || !table.findIn(library))
        return std::nullopt;
    return table;
}

}  // namespace brisane
