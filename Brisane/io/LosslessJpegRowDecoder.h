#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Brisane/io/JpegEntropyBits.h"
#include "Brisane/io/LosslessJpegDifferences.h"

namespace brisane {

// A lossless JPEG scan as LibRaw's ljpeg_start reads its header.
struct LosslessJpegScan {
    int bits = 0;        // sample precision, the point transform taken off
    int width = 0;       // pixels a row
    int components = 0;  // samples a pixel, interleaved
    int predictor = 0;   // the scan's predictor selection
    int restartInterval = 0;  // pixels between restart markers; LibRaw's INT_MAX when there are none
    // Each component's Huffman table as LibRaw (dcraw) builds it: [0] the longest code's length n,
    // then 2^n entries indexed by the next n bits, each the code's length << 8 | its symbol (zero
    // for bits no code begins with).
    std::array<const std::uint16_t*, 6> tables{};
    bool sixteenBitClassTakesNoBits = true;  // class 16 is −32768 with no bits of its own (not DNG 1.0)
};

// Decodes the rows of a lossless JPEG scan exactly as LibRaw's ljpeg_row does, from a stream read
// a chunk at a time, each difference as LosslessJpegDifferences reads it. Only the ordinary case:
// prediction from the left (as Canon's CR2 and most cameras use), rows restarting where the
// restart interval says. Anything LibRaw would decode differently or report as a data error makes
// decodeRow false, and the caller then leaves the whole scan to LibRaw.
class LosslessJpegRowDecoder {
public:
    // Whether the scan is one this decoder reads as LibRaw does.
    static bool decodes(const LosslessJpegScan& scan);

    // The scan's data is read from `read` `readChunkBytes` at a time.
    LosslessJpegRowDecoder(const LosslessJpegScan& scan, JpegEntropyBits::Read read,
                           std::size_t readChunkBytes = JpegEntropyBits::defaultChunkBytes);

    // The next row's width × components samples, pixel by pixel. False when LibRaw's decoding of
    // the row would report a data error (a sample beyond the precision, more bits taken than the
    // data holds, a restart marker missing), or would read a code no table entry describes.
    bool decodeRow(std::uint16_t* samples);

    // Whether a row's reading met a code no entry of its table describes (or one of a class
    // beyond 16). LibRaw reads such a code as a difference of nothing that takes no bits, and so
    // every code after it: the rest of the scan would repeat one value. The scan is damaged.
    bool metCodeNoTableHolds() const { return unreadable_; }

    // Whether `row` of `scan` starts a restart segment, by LibRaw's test in its 32-bit
    // arithmetic: the row's first pixel counted from the scan's start is a multiple of the interval.
    static bool startsRestartSegment(const LosslessJpegScan& scan, int row);

private:
    int nextDifference(JpegEntropyBits::Cursor& cursor, const LosslessJpegDifferences& differences);

    LosslessJpegScan scan_;
    JpegEntropyBits bits_;
    std::vector<LosslessJpegDifferences> differences_;
    std::array<const LosslessJpegDifferences*, 6> componentDifferences_{};
    std::array<std::uint32_t, 6> firstOfRow_{};  // the first column's prediction, by component
    int row_ = 0;
    bool unreadable_ = false;
};

}  // namespace brisane
