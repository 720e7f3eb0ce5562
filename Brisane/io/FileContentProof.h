#pragma once

#include <cstdint>
#include <string>

namespace brisane {

class JsonReader;
class JsonValue;

// What a file held when it was proved: how many bytes were read and their SHA-256 digest as
// 64 lower-case hexadecimal digits.
struct FileContentProof {
    std::uint64_t byteCount = 0;
    std::string sha256;

    // JSON: {"byteCount" : integer, "sha256" : text}, both required; other keys are ignored.
    // Reading throws JsonError.
    static FileContentProof fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const FileContentProof&, const FileContentProof&) = default;
};

}  // namespace brisane
