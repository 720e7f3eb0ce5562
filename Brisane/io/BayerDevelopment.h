#pragma once

// RAW development of an ordinary Bayer mosaic in parallel bands of rows, straight from the
// photosites LibRaw has unpacked into the encoded Display P3 result. LibRaw's own development
// passes over a four-channel copy of the whole frame six times (copy, scale, pre-interpolation,
// three demosaic passes, colour conversion), each mostly on one thread, and the copy alone is
// 8 bytes a pixel touched for the first time; here each band of rows is developed and encoded
// in a small buffer that stays in the processor's cache.
//
// The result is LibRaw's, value for value: the black level subtracted and the white level
// lowered to the data's maximum as LibRaw does, the as-shot white balance with highlights
// clipped, patterned pixel grouping with LibRaw's three-pixel border, then the camera matrix.

#include <opencv2/core.hpp>

class LibRaw;

namespace brisane {

// Whether the file LibRaw has unpacked is a mosaic developBayerMosaic develops as LibRaw would
// with the developer's options (RawDeveloper.cpp): a three-colour filter array of LibRaw's
// Bayer kind on square photosites, one black level per colour, the camera's own white balance.
// Anything else (Fuji's rotated sensors and X-Trans, four-colour arrays, Foveon, linear DNGs,
// black level patterns, automatic white balance, no white balance recorded) is left to LibRaw.
bool isPlainBayerMosaic(LibRaw& unpacked);
// The same question asked of a file LibRaw has only opened: what its identification tells.
// Unpacking may still rule the mosaic out (no photosites, black levels it settles).
bool hasPlainBayerLayout(LibRaw& opened);

// The unpacked mosaic developed and encoded: 16-bit RGBA, Display P3 with the sRGB curve,
// alpha opaque, in stored orientation, on huge pages. Requires isPlainBayerMosaic. `frame`, when
// it is a 16-bit RGBA matrix of the developed size, is where the result is written (every value
// of it); otherwise a new one is allocated.
cv::Mat developBayerMosaic(LibRaw& unpacked, cv::Mat frame = {});

}  // namespace brisane
