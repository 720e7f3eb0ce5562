#pragma once

// Matrices for whole frames. A 24-megapixel 16-bit RGBA bitmap is 192 MB; touched for the first
// time in 4 KB pages it costs some 47 000 page faults, which on the machines measured took longer
// than the copy itself. Large matrices are therefore aligned to a huge page and asked to be backed
// by huge pages (the engine's pixel buffers do the same). Include only from .cpp files: it brings
// in OpenCV.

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

// A copy of a two-dimensional matrix with pixels of its own, on huge pages from one huge page on
// (the copy is the bitmap a pass then rewrites), copied in bands of rows in parallel.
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
