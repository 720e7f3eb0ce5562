/*
 * Computes a 64-bit digest by mixing 32-byte blocks into four lanes, then folding in the leftover
 * bytes and the total length. byteDigest does this in one pass, while ByteDigester holds back an
 * incomplete block between updates. Both must keep the same starting lanes, or their results for
 * equal bytes part.
 */
#include "Brisane/io/ByteDigest.h"

#include <algorithm>
#include <cstring>

namespace brisane {

namespace {

constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ull;

// Four independent lanes of 8 bytes, so the multiplications overlap.
inline void mixBlock(std::uint64_t (&lanes)[4], const std::uint8_t* block)
{
    for (int lane = 0; lane < 4; ++lane) {
        std::uint64_t word;
        std::memcpy(&word, block + 8 * lane, 8);
        lanes[lane] = (lanes[lane] ^ word) * multiplier;
        // Multiplication carries a change only towards higher bits, so the shift brings it back
        // down before the next block.
        lanes[lane] ^= lanes[lane] >> 29;
    }
}

// The lanes joined, then the bytes after the last whole block one by one, then the count of
// all the bytes.
inline std::uint64_t finishDigest(const std::uint64_t (&lanes)[4], const std::uint8_t* tail, std::size_t tailCount,
                                  std::uint64_t count)
{
    std::uint64_t digest = lanes[0] ^ (lanes[1] * 3) ^ (lanes[2] * 5) ^ (lanes[3] * 7);
    for (std::size_t i = 0; i < tailCount; ++i) {
        digest = (digest ^ tail[i]) * multiplier;
        digest ^= digest >> 31;
    }
    digest = (digest ^ count) * multiplier;
    return digest ^ (digest >> 31);
}

}  // namespace

std::uint64_t byteDigest(const std::uint8_t* bytes, std::size_t count)
{
    std::uint64_t lanes[4] = {0x452821E638D01377ull, 0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull};
    std::size_t i = 0;
    // For 70 bytes two blocks are mixed, i ends at 64 and 6 bytes are left as the tail.
    for (; i + 32 <= count; i += 32)
        mixBlock(lanes, bytes + i);
    return finishDigest(lanes, bytes + i, count - i, count);
}

ByteDigester::ByteDigester()
    : lanes_{0x452821E638D01377ull, 0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull}
{
}

void ByteDigester::update(const std::uint8_t* bytes, std::size_t count)
{
    count_ += count;
    if (pendingCount_ > 0) {
        // With 20 bytes pending and 50 arriving, 12 complete the block, 32 of the other 38 are
        // mixed directly and 6 wait in pending_.
        const std::size_t taken = std::min(count, sizeof pending_ - pendingCount_);
        std::memcpy(pending_ + pendingCount_, bytes, taken);
        pendingCount_ += taken;
        bytes += taken;
        count -= taken;
        if (pendingCount_ < sizeof pending_)
            return;
        mixBlock(lanes_, pending_);
        pendingCount_ = 0;
    }
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32)
        mixBlock(lanes_, bytes + i);
    if (count > i)
        std::memcpy(pending_, bytes + i, count - i);
    // Below 32 whenever update returns, so pending_ has room for at least one more byte.
    pendingCount_ = count - i;
}

std::uint64_t ByteDigester::finish() const
{
    return finishDigest(lanes_, pending_, pendingCount_, count_);
}

}  // namespace brisane
