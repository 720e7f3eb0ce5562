#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "Brisane/io/ExistingFileIdentity.h"

namespace quessel {

// What a bookmark holds: the location the user chose, the file object it named then (device
// and inode), and whether only reading was granted. Stored as a small compact JSON object
//
//   {"identity":{"device":2049,"inode":1837},"path":"L2hvbWUvYW5uYS9zY2Fucw==","readOnly":false,"version":1}
//
// with the path as Base64 of its bytes (a Linux path need not be UTF-8). Callers keep the
// bytes as they get them and hand them back unchanged; they are read back as untrusted input.
struct BookmarkBlob {
    static constexpr std::int64_t formatVersion = 1;
    // Larger data is refused unread: a real blob of the longest path stays far below this.
    static constexpr std::size_t maximumSize = 16 * 1024;

    std::filesystem::path path;  // absolute, as it was given when the bookmark was made
    brisane::FileObjectIdentity identity;
    bool readOnly = false;

    std::vector<std::uint8_t> encode() const;
    // Nothing for data that is too large, not JSON, of another format version, or whose path
    // is not Base64 of a non-empty absolute path without NUL bytes.
    static std::optional<BookmarkBlob> decode(std::span<const std::uint8_t> data);

    friend bool operator==(const BookmarkBlob&, const BookmarkBlob&) = default;
};

}  // namespace quessel
