#pragma once

// Telling the samples a video decoder never wrote from those it decoded. A plane is laid with a
// fixed pseudo-random byte pattern before the decoder writes into it; afterwards, a block that
// still holds the pattern is one no decoded block reached. No fill value could tell this: black,
// white or the green that zeroed planes give are colours a picture may hold, whereas a decoded
// block (a prediction plus a residual) that reproduces eight or more bytes of noise exactly does
// not happen by chance (one in 2^64 for eight bytes), and a uniform picture never matches it.

#include <cstddef>
#include <cstdint>

namespace brisane {

// A plane as the decoder holds it: `origin` is its first sample (the coded picture's top left),
// `stride` the bytes from one row to the next, `bytesPerSample` 1 or 2.
struct DecoderPlane {
    std::uint8_t* origin = nullptr;
    std::size_t stride = 0;
    int rows = 0;
    int bytesPerSample = 1;
};

// The part of a plane that is shown, in samples from its origin.
struct VisibleArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Lays the pattern over every byte of the plane's rows (`stride` × `rows` bytes).
void layUndecodedSamplePattern(const DecoderPlane& plane);

// Whether any 8 × 8 block of the plane (counted from its origin, the grid of the smallest coded
// block), as far as it lies in `visible` and covers at least 8 samples there, still holds the
// pattern in full. A block the decoder skipped is at least 16 × 16 samples (the smallest coding
// tree block) and holds such a block even where the filters of its decoded neighbours have
// reached a few samples into it.
bool holdsUndecodedBlock(const DecoderPlane& plane, const VisibleArea& visible);

}  // namespace brisane
