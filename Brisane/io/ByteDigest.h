#pragma once

#include <cstddef>
#include <cstdint>

namespace brisane {

// A 64-bit digest of `count` bytes, to compare what a written file holds with what was encoded
// for it without keeping the encoded bytes in memory. Not for hostile input: it catches
// truncation, torn writes and stray bytes, not forgeries.
std::uint64_t byteDigest(const std::uint8_t* bytes, std::size_t count);

// The same digest of bytes that come in pieces (a stream written or read chunk by chunk, its
// length not known before its end): `finish` gives what `byteDigest` gives for all the bytes
// so far at once.
class ByteDigester {
public:
    ByteDigester();
    void update(const std::uint8_t* bytes, std::size_t count);
    std::uint64_t finish() const;

private:
    std::uint64_t lanes_[4];
    std::uint64_t count_ = 0;
    std::uint8_t pending_[32] = {};  // the start of a block of 32 bytes not yet mixed in
    std::size_t pendingCount_ = 0;
};

}  // namespace brisane
