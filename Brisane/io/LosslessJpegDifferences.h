#pragma once

#include <cstdint>
#include <vector>

namespace brisane {

// The differences one Huffman table of a lossless JPEG codes, read as LibRaw's ljpeg_diff reads
// them: a code gives the difference's class (its size in bits), the class's bits follow, and a
// value with the high bit clear is negative. Code and bits come from one lookup of the next
// `lookupBits` bits where they fit, from LibRaw's own table otherwise.
class LosslessJpegDifferences {
public:
    static constexpr int lookupBits = 12;

    // `table` as LibRaw (dcraw) builds it: [0] the longest code's length n (1 to 16), then 2^n
    // entries indexed by the next n bits, each the code's length << 8 | its class (zero for bits
    // no code begins with). `sixteenBitClassTakesNoBits`: class 16 is −32768 with no bits of its
    // own (all but DNG 1.0).
    LosslessJpegDifferences(const std::uint16_t* table, bool sixteenBitClassTakesNoBits);

    const std::uint16_t* table() const { return table_; }
    // The fewest bits any difference takes (at least one).
    int shortestCode() const { return shortestCode_; }

    // The difference at the start of `window` (at least 32 bits: the data's, or the zeros after
    // its end), and in `length` the bits it takes; zero bits where no code of the table begins
    // there or the class is beyond 16, which LibRaw would read as nothing.
    int next(std::uint64_t window, int& length) const
    {
        const Decoded decoded = lookup_[window >> (64 - lookupBits)];
        if (decoded.length == 0)
            return fromTable(window, length);
        length = decoded.length;
        return decoded.difference;
    }

private:
    struct Decoded {
        std::int16_t difference;
        std::uint8_t length;  // code and bits together; zero: LibRaw's table decides
    };
    int fromTable(std::uint64_t window, int& length) const;

    const std::uint16_t* table_;
    bool sixteenBitClassTakesNoBits_;
    std::vector<Decoded> lookup_;
    int shortestCode_ = 16;
};

}  // namespace brisane
