#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace brisane {

// Four floats in one vector (the same type as the kernels' Lanes, PixelLanes.h).
typedef float FourFloats __attribute__((vector_size(16)));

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

    // Four values at once, each with the same bits as above: the index and the fraction for the
    // four together, the table read lane by lane.
    FourFloats operator()(FourFloats x) const
    {
        typedef std::uint32_t Bits __attribute__((vector_size(16)));
        typedef std::int32_t Ints __attribute__((vector_size(16)));
        const Bits bits = std::bit_cast<Bits>(x);
        const Bits index = (bits >> fractionBits) - firstBits;
        const Ints fractionBitsOnly = std::bit_cast<Ints>(bits & ((1u << fractionBits) - 1));
        const FourFloats fraction = __builtin_convertvector(fractionBitsOnly, FourFloats) * (1.0f / float(1u << fractionBits));
        const Bits inTable = index < entries;
        const Bits safe = inTable ? index : Bits{};
        const float* t0 = table_.data() + safe[0];
        const float* t1 = table_.data() + safe[1];
        const float* t2 = table_.data() + safe[2];
        const float* t3 = table_.data() + safe[3];
        const FourFloats a = {t0[0], t1[0], t2[0], t3[0]};
        const FourFloats b = {t0[1], t1[1], t2[1], t3[1]};
        FourFloats result = a + (b - a) * fraction;
        if (!(inTable[0] & inTable[1] & inTable[2] & inTable[3]))
            for (int k = 0; k < 4; ++k)
                if (!inTable[k])
                    result[k] = std::pow(x[k], exponent_);
        return result;
    }

private:
    static constexpr int fractionBits = 13;  // 23 mantissa bits − 10 bits of segment index
    static constexpr std::uint32_t firstBits = (127u - 24u) << 10;  // 2^−24
    static constexpr std::uint32_t entries = 32u << 10;             // 32 octaves, 1024 segments each
    float exponent_;
    std::vector<float> table_;
};

}  // namespace brisane
