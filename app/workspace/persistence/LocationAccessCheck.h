#pragma once

#include <filesystem>
#include <functional>

namespace quessel {

// Whether this process may read or write a location. The system's answer by default; tests
// put their own answer in its place (the test machines run as root, who may do anything).
struct LocationAccessCheck {
    std::function<bool(const std::filesystem::path&)> canRead;
    std::function<bool(const std::filesystem::path&)> canWrite;

    // The effective user's permissions (a folder also needs search permission).
    static LocationAccessCheck system();
};

}  // namespace quessel
