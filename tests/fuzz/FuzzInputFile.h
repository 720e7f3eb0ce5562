#pragma once

// The fuzzer's bytes as a file the decoders can open by path: an anonymous in-memory file
// (memfd), named by its /proc link. Nothing touches the disk and nothing is left behind.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quessel::fuzz {

class FuzzInputFile {
public:
    FuzzInputFile(const std::uint8_t* data, std::size_t size)
    {
        descriptor_ = ::memfd_create("fuzz-input", MFD_CLOEXEC);
        if (descriptor_ < 0)
            std::abort();
        for (std::size_t written = 0; written < size;) {
            ssize_t count = ::write(descriptor_, data + written, size - written);
            if (count <= 0)
                std::abort();
            written += static_cast<std::size_t>(count);
        }
        path_ = std::filesystem::path("/proc/self/fd") / std::to_string(descriptor_);
    }
    ~FuzzInputFile() { ::close(descriptor_); }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    int descriptor_ = -1;
    std::filesystem::path path_;
};

}  // namespace quessel::fuzz
