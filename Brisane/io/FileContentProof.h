#pragma once

#include <cstdint>
#include <string>

namespace brisane {

// What a file held when it was proved: how many bytes were read and their SHA-256 digest as
// 64 lower-case hexadecimal digits.
struct FileContentProof {
    std::uint64_t byteCount = 0;
    std::string sha256;
    friend bool operator==(const FileContentProof&, const FileContentProof&) = default;
};

}  // namespace brisane
