#pragma once

// libheif's HEVC images decoded by FFmpeg's HEVC decoder (FfmpegHevcDecoding.h), checked.
// libheif hands on whatever picture its decoder outputs, and a decoder outputs a picture whose
// slice data broke off early, ran past its end or was cut short, with the blocks it never reached
// holding zeros or another picture's samples. FFmpeg's picture is the image only where every
// shown block of it was decoded (the pattern laid in its planes), FFmpeg found no error in the
// data (nor a picture hash in the stream that is not the picture's), the picture is of the size
// its sequence parameters state, no slice ends in erased bytes, and libde265, decoding the same
// data at the same time on a thread of its own, reports no damage: it checks how each wavefront
// row and tile ends, which FFmpeg does not. libde265's picture is not kept: it is wrong in a few
// samples with several slices or small coding blocks, where FFmpeg's is what the encoder made.
// It serves every HEVC image libheif decodes: each tile of a grid and an alpha or other auxiliary
// image as well as a primary image.

namespace brisane {

struct HeifLibrary;

// Gives libheif the checked decoder, ahead of its own HEVC decoder; false (logged) when libheif
// refuses it or libde265 or FFmpeg's HEVC decoder cannot be loaded.
bool installCheckedHevcDecoder(const HeifLibrary& heif);

}  // namespace brisane
