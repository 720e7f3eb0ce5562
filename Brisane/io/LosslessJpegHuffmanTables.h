#pragma once

#include <cstdint>
#include <span>

#include "Brisane/io/JpegEntropyBits.h"

namespace brisane {

// The Huffman tables of a lossless JPEG's header, checked as LibRaw's ljpeg_start takes them.
// LibRaw builds each table from its code counts without looking at them: counts that promise more
// codes of a length than the shorter ones leave free, or more symbols than the segment holds,
// give a table that decodes into other differences than were coded, and a table of no codes
// decodes every sample as a difference of nothing. Either way the scan is damaged.

// Whether each table defined in the contents of one define-Huffman-tables segment (as LibRaw
// reads them: one after another while the byte before each names a table it keeps) has at least
// one code, no more codes of any length than the shorter ones leave free, and all its symbols
// inside the segment.
bool definesPrefixCodes(std::span<const std::uint8_t> segment);

// Whether every define-Huffman-tables segment of the header read from `read` (from its
// start-of-image marker up to its start of scan) definesPrefixCodes. A header LibRaw cannot read
// that far passes: LibRaw refuses it itself. `frameHeaderOfNineBytesHasOneMore`: LibRaw skips a
// byte after a frame header of nine bytes (outside DNG files).
bool headerDefinesPrefixCodes(const JpegEntropyBits::Read& read, bool frameHeaderOfNineBytesHasOneMore);

}  // namespace brisane
