#pragma once

// LibRaw's lossless-JPEG stages, exported by the library but declared only in its own build.
// Member functions take the processor as their first argument on this platform's C++ ABI.

#include <libraw/libraw.h>

#include <libraw/libraw_internal.h>

// Reads a lossless JPEG's header from where the processor's stream stands into `header`, its
// Huffman tables built (unless `infoOnly`); zero when LibRaw cannot read it. The stream then
// stands at the scan's data.
int libRawJpegStart(LibRaw* processor, jhead* header, int infoOnly) __asm__("_ZN6LibRaw11ljpeg_startEP5jheadi");
// Frees what libRawJpegStart allocated for `header`; harmless on a header it failed to read.
void libRawJpegEnd(LibRaw* processor, jhead* header) __asm__("_ZN6LibRaw9ljpeg_endEP5jhead");
