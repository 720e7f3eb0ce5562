#pragma once

// A system library loaded by its file name when a feature first needs it, rather than when the
// program starts, and kept loaded until the process ends. What cannot be loaded or found is
// logged, naming what cannot be read without it.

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

}  // namespace brisane
