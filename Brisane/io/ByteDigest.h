#pragma once

#include <cstddef>
#include <cstdint>

namespace brisane {

// A 64-bit digest of `count` bytes, to compare what a written file holds with what was encoded
// for it without keeping the encoded bytes in memory. Not for hostile input: it catches
// truncation, torn writes and stray bytes, not forgeries.
std::uint64_t byteDigest(const std::uint8_t* bytes, std::size_t count);

}  // namespace brisane
