#pragma once

// Included by the JPEG decoder's sources only (it brings in libjpeg's header).

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "Brisane/platform/ImageMat.h"

namespace brisane {

// Restart markers reset the decoder's DC predictions, so runs of restart intervals decode
// independently: a sequential Huffman-coded picture whose restart intervals are whole rows of
// MCUs, none of whose components is subsampled vertically (so no output row mixes two rows of
// MCUs), is decoded here in bands of rows on the processors, each band by a decoder of its own
// reading the file's bytes in place.
//
// `header` has read the file's header (jpeg_read_header) and is set up for decoding: output
// colour space gray or RGB, scale and output size calculated. `entropyStart` is where the
// scan's data begins in `file`. Writes the whole picture into `pixels` (already sized
// output_height × output_width) and returns true, or returns false when the picture is not
// laid out so or anything about it is unusual: a libjpeg warning or error in any band, a
// marker out of turn, a band ending early or late. Then `pixels` holds rows of no meaning
// and the caller decodes the picture as a whole, as if this had not been tried.
bool decodeInRestartBands(const jpeg_decompress_struct& header, int file, std::uint64_t entropyStart, cv::Mat* pixels);

}  // namespace brisane
