#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/TestPaths.h"

namespace quessel::test {

// A temporary folder shared with the child of a "threadsafe" death test, which runs the test
// body afresh in a new process: the parent makes the folder and names it in an environment
// variable; the child finds it there instead of making one of its own (which it could never
// remove: it ends with _exit or a signal). The parent removes it.
class DeathTestFolder {
public:
    explicit DeathTestFolder(std::string variable) : variable_(std::move(variable))
    {
        if (const char* inherited = std::getenv(variable_.c_str())) {
            path_ = inherited;
            return;
        }
        own_.emplace();
        path_ = own_->path();
        ::setenv(variable_.c_str(), path_.c_str(), 1);
    }
    ~DeathTestFolder()
    {
        if (own_)
            ::unsetenv(variable_.c_str());
    }
    DeathTestFolder(const DeathTestFolder&) = delete;
    DeathTestFolder& operator=(const DeathTestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    bool isTheChilds() const { return !own_; }

private:
    std::string variable_;
    std::optional<TemporaryDirectory> own_;
    std::filesystem::path path_;
};

}  // namespace quessel::test
