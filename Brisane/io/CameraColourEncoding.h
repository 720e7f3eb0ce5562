#pragma once

// Developed camera colours → encoded Display P3, a pixel or a row at a time: the camera's matrix to
// linear sRGB (LibRaw's rgb_cam), then to linear Display P3, clipped to 0…1 and encoded with the
// sRGB curve into 16 bits.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brisane {

// The sRGB curve from linear [0, 1] to 16-bit codes, sampled finely enough (2^20 steps) that
// deep shadows, where the curve is steepest, keep every code. Nowhere does the code rise by more
// than one from one step to the next, so the table keeps, for each run of 64 steps, the code of
// its first step and a bit for each step where the code rises: 160 KB that stay in the
// processor's cache, where 2 MB of codes would not.
class SrgbEncodingTable {
public:
    static constexpr int steps = 1 << 20;

    SrgbEncodingTable();

    // The code of `step` (0…steps): lround(srgbEncode(step / steps) × 65535). With
    // `CountingInstruction` the rises are counted by the compiler's built-in, for code compiled for
    // processors that have the instruction (elsewhere the built-in is a library call).
    template <bool CountingInstruction = false>
    std::uint16_t code(std::uint32_t step) const
    {
        const std::uint32_t run = step >> 6;
        const std::uint64_t rises = rises_[run] & (~std::uint64_t(0) >> (63 - (step & 63)));
        if constexpr (CountingInstruction)
            return static_cast<std::uint16_t>(firstCodes_[run] + __builtin_popcountll(rises));
        else
            return static_cast<std::uint16_t>(firstCodes_[run] + bitCount(rises));
    }

private:
    // The set bits of `bits`, in a handful of arithmetic steps (std::popcount becomes a library
    // call on processors it may not assume the instruction on).
    static int bitCount(std::uint64_t bits)
    {
        bits -= (bits >> 1) & 0x5555555555555555u;
        bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
        bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0fu;
        return static_cast<int>((bits * 0x0101010101010101u) >> 56);
    }

    std::vector<std::uint16_t> firstCodes_;
    std::vector<std::uint64_t> rises_;  // bit k: the code of step k of the run is one above step k − 1's
};

struct CameraColourEncoding {
    // Linear Display P3 (0…1) per camera channel value (0…65535), one row per output channel.
    std::array<std::array<float, 4>, 3> matrix{};
    int colours = 3;  // camera channels used: 1 to 4
    const SrgbEncodingTable* table = nullptr;

    // Red, green and blue of one pixel from its first `Channels` camera channels; alpha opaque.
    template <int Channels>
    void encode(const std::uint16_t* camera, std::uint16_t* rgba) const
    {
        for (std::size_t c = 0; c < 3; ++c) {
            float linear = 0;
            for (std::size_t k = 0; k < std::size_t(Channels); ++k)
                linear += matrix[c][k] * camera[k];
            // Out-of-gamut and over-range values clip: the image is a 16-bit bitmap.
            float clamped = std::clamp(linear, 0.0f, 1.0f);
            // Rounded to the nearest step: below 2^20 a float holds the half exactly, so adding
            // it and truncating is lround's result without its call.
            rgba[c] = table->code(static_cast<std::uint32_t>(clamped * float(SrgbEncodingTable::steps) + 0.5f));
        }
        rgba[3] = 65535;
    }

    // The same for `count` pixels of four camera channels each (all four read, those beyond
    // `colours` unused), value for value: four pixels at a time, the products summed in the same
    // order, and the table's bits counted by the processor's own instruction where it has one.
    void encodeRow(const std::uint16_t* camera, std::uint16_t* rgba, int count) const;

    void encode(const std::uint16_t* camera, std::uint16_t* rgba) const
    {
        switch (colours) {
        case 1: encode<1>(camera, rgba); break;
        case 2: encode<2>(camera, rgba); break;
        case 3: encode<3>(camera, rgba); break;
        default: encode<4>(camera, rgba); break;
        }
    }
};

// Makes the table every encoding shares, once a process (about a millisecond on the worker
// threads), so that a development may have it made while it reads its file.
void prepareSrgbEncodingTable();

// The encoding for a camera whose matrix to linear sRGB (D65, rows summing to 1 so that the
// camera's white stays white) is `rgbCam`, with `colours` channels.
CameraColourEncoding cameraColourEncoding(const float (&rgbCam)[3][4], int colours);

}  // namespace brisane
