#pragma once

// Matrices for whole frames. A 24-megapixel 16-bit RGBA bitmap is 192 MB; touched for the first
// time in 4 KB pages it costs some 47 000 page faults, which on the machines measured took longer
// than the copy itself. Large matrices are therefore aligned to a huge page and asked to be backed
// by huge pages (the engine's pixel buffers do the same). Include only from .cpp files: it brings
// in OpenCV.

#include <chrono>
#include <cstddef>

#include <opencv2/core.hpp>

namespace brisane {

// The size of a huge page, and the threshold for a matrix written once by its producer (a decoded
// scan, a rendered bitmap, a shrunk or turned image): from one huge page on, faulting in small
// pages costs more than the advice.
constexpr std::size_t hugePageSize = std::size_t(2) << 20;

// An uninitialised rows × cols matrix of `type`, on huge pages from `hugePagesFrom` bytes on.
// 128 MB suits a matrix that is written once; a buffer rewritten again and again (sums, rings)
// gains from huge pages at smaller sizes too.
cv::Mat allocateLargeMat(int rows, int cols, int type, std::size_t hugePagesFrom = std::size_t(128) << 20);

// The same for a producer that writes every value before anything reads it (a blend, a model's
// output, a render, a mapping of a whole image): a huge-page block may be one that a freed matrix
// of the same size left for reuse, whose memory is already faulted in, so that its values are
// that matrix's. A block new to the process is zeroed by the system page by page on first touch,
// which for a 24-megapixel 16-bit bitmap cost more than the pass that writes it.
cv::Mat allocateLargeMatToOverwrite(int rows, int cols, int type, std::size_t hugePagesFrom = hugePageSize);

// Freed blocks of large matrices (from `minimumBytes` on, huge-page mappings) are kept for such
// producers: at most `maximumBytes` at once (the oldest given back first to make room), each at
// most `maximumAge`; a background thread gives back the blocks that reached it. Only
// allocateLargeMatToOverwrite takes them: every other allocation gets memory of its own, zeroed
// by the system. Blocks below `frameBytes` (a loupe tile's, a model pass's tile buffers) form a
// class of their own, of which at most `smallMaximumBytes` are kept. Before a new frame-sized block
// is mapped, every kept frame-sized block is given back, so that kept and alive blocks together
// exceed what was alive at once before by at most the small class's bound, and a frame's work never
// gives back the small blocks the next tile takes. Kept blocks count neither as alive nor in the
// peak of the watch below.
struct LargeMatRecycling {
    std::size_t minimumBytes = hugePageSize;
    std::size_t maximumBytes = std::size_t(640) << 20;
    std::chrono::milliseconds maximumAge{2000};
    std::size_t frameBytes = std::size_t(32) << 20;
    std::size_t smallMaximumBytes = std::size_t(16) << 20;
};
void setLargeMatRecycling(const LargeMatRecycling& recycling);
LargeMatRecycling largeMatRecycling();
// What is kept for reuse now, in bytes, and giving it all back at once.
std::size_t recycledLargeMatBytes();
void releaseRecycledLargeMats();

// A copy of a two-dimensional matrix with pixels of its own, on huge pages from one huge page on
// (the copy is the bitmap a pass then rewrites), copied in bands of rows in parallel; every value
// is written, so it may reuse a freed block.
cv::Mat copyOfLargeMat(const cv::Mat& source);

// A count of the large matrices alive, for measurements: while watched, every block of at least
// `fromBytes` this allocator hands out counts until it is freed. `peak` is the most alive at once
// since the watch began or the peak was last reset.
struct LargeMatCount {
    int alive = 0;
    int peak = 0;
};
void watchLargeMats(std::size_t fromBytes);
void stopWatchingLargeMats();
LargeMatCount largeMatCount();
void resetLargeMatPeak();

}  // namespace brisane
