#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace brisane {

// x^p for x ≥ 0 by table: a float's bits are its octave and its position within the octave,
// so the table holds x^p at 1024 evenly spaced points of every octave from 2^−24 to 2^8 and
// interpolates linearly in between (linear in x within one segment). The relative error is
// about p (p − 1) / 8 · 2^−20, below 1e−7 for the exponents the engine uses, at a fraction of
// the cost of powf. Values outside the table's octaves (and NaN) go to std::pow.
class FastPower {
public:
    explicit FastPower(float exponent) : exponent_(exponent), table_(std::size_t(entries) + 1)
    {
        for (std::uint32_t i = 0; i <= entries; ++i) {
            float x = std::bit_cast<float>((firstBits + i) << fractionBits);
            table_[i] = std::pow(x, exponent);
        }
    }

    float operator()(float x) const
    {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
        std::uint32_t index = (bits >> fractionBits) - firstBits;
        if (index >= entries)  // below 2^−24, from 2^8 up, negative or NaN
            return std::pow(x, exponent_);
        float fraction = float(bits & ((1u << fractionBits) - 1)) * (1.0f / float(1u << fractionBits));
        float a = table_[index], b = table_[index + 1];
        return a + (b - a) * fraction;
    }

private:
    static constexpr int fractionBits = 13;  // 23 mantissa bits − 10 bits of segment index
    static constexpr std::uint32_t firstBits = (127u - 24u) << 10;  // 2^−24
    static constexpr std::uint32_t entries = 32u << 10;             // 32 octaves, 1024 segments each
    float exponent_;
    std::vector<float> table_;
};

}  // namespace brisane
