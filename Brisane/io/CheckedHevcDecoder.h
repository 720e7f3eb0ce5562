#pragma once

// libheif's HEVC images decoded with libde265 as libheif's own decoder does, sample for sample,
// but checked: libheif hands on whatever picture libde265 outputs, and libde265 outputs a picture
// whose slice data broke off early, ran past its end or was cut short, with the blocks it never
// reached holding zeros or another picture's samples, reporting some damage only in warnings that
// libheif never reads and some not at all. This decoder fails the image when libde265 warned of
// damage, and decodes the same data with FFmpeg's HEVC decoder as well (IndependentHevcDecoding.h),
// on a thread of its own: the image also fails unless FFmpeg's picture has every shown block decoded
// and is libde265's, sample for sample. It serves every HEVC image libheif decodes: each tile of a
// grid and an alpha or other auxiliary image as well as a primary image.

namespace brisane {

struct HeifLibrary;

// Gives libheif the checked decoder, ahead of its own HEVC decoder; false (logged) when libheif
// refuses it or libde265 or FFmpeg's HEVC decoder cannot be loaded.
bool installCheckedHevcDecoder(const HeifLibrary& heif);

}  // namespace brisane
