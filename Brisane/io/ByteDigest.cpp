#include "Brisane/io/ByteDigest.h"

#include <cstring>

namespace brisane {

std::uint64_t byteDigest(const std::uint8_t* bytes, std::size_t count)
{
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ull;
    // Four independent lanes of 8 bytes, so the multiplications overlap.
    std::uint64_t lanes[4] = {count, 0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull};
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32)
        for (int lane = 0; lane < 4; ++lane) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i + 8 * lane, 8);
            lanes[lane] = (lanes[lane] ^ word) * multiplier;
            lanes[lane] ^= lanes[lane] >> 29;
        }
    std::uint64_t digest = lanes[0] ^ (lanes[1] * 3) ^ (lanes[2] * 5) ^ (lanes[3] * 7);
    for (; i < count; ++i) {
        digest = (digest ^ bytes[i]) * multiplier;
        digest ^= digest >> 31;
    }
    return digest;
}

}  // namespace brisane
