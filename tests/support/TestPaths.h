#pragma once

#include <filesystem>
#include <string>

namespace quessel::test {

// Committed fixture files live under tests/fixtures.
std::filesystem::path fixturePath(const std::string& relative);

// A fresh, empty directory under the system temporary folder, removed when the object dies.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    // The same inside `parent` (for a test that wants a particular file system).
    explicit TemporaryDirectory(const std::filesystem::path& parent);
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace quessel::test
