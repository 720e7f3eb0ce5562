#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brisane {

// TIFF's LZW compression of one strip, byte for byte as libtiff writes it: MSB-first codes of
// 9 to 12 bits, a Clear code first, the code width raised one entry early, the table cleared
// when it fills or when the compression ratio, checked every 10,000 input bytes, stops
// improving, and End of Information last.
class LzwStripEncoder {
public:
    LzwStripEncoder();

    // The compressed form of `count` bytes at `data`, replacing `out`'s contents.
    void encode(const std::uint8_t* data, std::size_t count, std::vector<std::uint8_t>& out);

private:
    // Open addressing over (prefix code, next byte) pairs: each slot holds the code given to a
    // pair (0 marks a free slot: codes start at 258), and each code's pair is kept beside. At
    // most 3836 codes live at once: 64 K slots of two bytes keep the probe runs short and the
    // table small enough for the processor's second-level cache.
    static constexpr int tableBits = 16;
    static constexpr std::size_t tableSize = std::size_t(1) << tableBits;
    std::vector<std::uint16_t> slots_;
    std::vector<std::uint32_t> pairOf_;  // by code: next byte << 12 | prefix code

    void clearTable();
};

// TIFF's horizontal predictor, in place: each sample becomes its difference from the same
// channel of the pixel before it in its row (modulo 2^8 or 2^16), for `rows` rows of `width`
// pixels of `channels` samples.
void applyHorizontalPredictor(std::uint8_t* samples, int width, int channels, int rows);
void applyHorizontalPredictor(std::uint16_t* samples, int width, int channels, int rows);

}  // namespace brisane
