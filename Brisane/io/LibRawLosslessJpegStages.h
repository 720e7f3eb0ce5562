#pragma once

// LibRaw's lossless-JPEG stages, exported by the library but declared only in its own build.
// Member functions take the processor as their first argument on this platform's C++ ABI. And
// the reading of a LibRaw stream's bytes by our own decoders.

#include <libraw/libraw.h>

#include <libraw/libraw_internal.h>

#include "Brisane/io/JpegEntropyBits.h"

// Reads a lossless JPEG's header from where the processor's stream stands into `header`, its
// Huffman tables built (unless `infoOnly`); zero when LibRaw cannot read it. The stream then
// stands at the scan's data.
int libRawJpegStart(LibRaw* processor, jhead* header, int infoOnly) __asm__("_ZN6LibRaw11ljpeg_startEP5jheadi");
// Frees what libRawJpegStart allocated for `header`; harmless on a header it failed to read.
void libRawJpegEnd(LibRaw* processor, jhead* header) __asm__("_ZN6LibRaw9ljpeg_endEP5jhead");

namespace brisane {

// The stream's bytes from where it stands.
inline JpegEntropyBits::Read libRawStreamReader(LibRaw_abstract_datastream& input)
{
    return [&input](std::uint8_t* into, std::size_t most) {
        const int got = input.read(into, 1, most);
        return got > 0 ? static_cast<std::size_t>(got) : std::size_t(0);
    };
}

}  // namespace brisane
