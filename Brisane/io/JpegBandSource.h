#pragma once

// Included by the JPEG decoder's sources only (it brings in libjpeg's header).

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace brisane {

// A band of rows of a JPEG picture as a JPEG stream of its own, made of the file's bytes as
// they lie: the header up to the scan's data with the frame's height replaced by the band's,
// the band's entropy-coded bytes (restart intervals that begin with RST0's turn), and an
// end-of-image marker.
struct JpegBandBytes {
    const std::uint8_t* header = nullptr;  // the file's bytes from its start to the scan's data
    std::size_t headerSize = 0;
    std::size_t heightOffset = 0;  // where the frame header's two height bytes lie in it
    std::uint16_t height = 0;      // the band's rows, written there instead
    int file = -1;                 // the band's entropy-coded bytes [begin, end), read with pread
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// Makes `info` read `bytes` (which must outlive its decoding). Its memory comes from libjpeg's
// pool of `info`, so nothing is left behind when a decoding error jumps out of libjpeg. A
// failing read is a libjpeg error; a request past the end marker a libjpeg warning.
void serveJpegBand(jpeg_decompress_struct* info, const JpegBandBytes& bytes);

// True once every byte of the band, its end marker included, has been read.
bool servedWholeJpegBand(const jpeg_decompress_struct& info);

}  // namespace brisane
