#pragma once

#include <cstddef>
#include <cstdint>

namespace brisane {

// A 64-bit digest of `count` bytes, to compare what a written file holds with what was encoded
// for it without keeping the encoded bytes in memory. Not for hostile input: it catches
// truncation, torn writes and stray bytes, not forgeries.
std::uint64_t byteDigest(const std::uint8_t* bytes, std::size_t count);

// The same digest of bytes that come in pieces (a stream written or read chunk by chunk), their
// total count known at the start: `finish`, after exactly that many bytes, gives what
// `byteDigest` gives for them all at once.
class ByteDigester {
public:
    explicit ByteDigester(std::uint64_t count);
    void update(const std::uint8_t* bytes, std::size_t count);
    std::uint64_t finish() const;

private:
    std::uint64_t lanes_[4];
    std::uint8_t pending_[32] = {};  // the start of a block of 32 bytes not yet mixed in
    std::size_t pendingCount_ = 0;
};

}  // namespace brisane
