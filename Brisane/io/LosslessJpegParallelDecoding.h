#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Brisane/io/JpegEntropyBits.h"
#include "Brisane/io/LosslessJpegRowDecoder.h"

namespace brisane {

// A scan's entropy-coded data as LibRaw's reader takes its bits: read from `read` to the first
// marker or the stream's end, each zero stuffed after 0xFF dropped, followed by 16 zero bytes
// (not counted in `dataBytes`). No more than `mostBytes` of it are kept: a scan never needs more
// than LosslessJpegParallelDecoding::mostDataBytes, however long the file goes on.
struct UnstuffedScanData {
    std::vector<std::uint8_t> bytes;
    std::size_t dataBytes = 0;
};
UnstuffedScanData unstuffedScanData(const JpegEntropyBits::Read& read, std::size_t expectedBytes,
                                    std::size_t mostBytes);

// Decodes a whole lossless JPEG scan on the worker threads, with LosslessJpegRowDecoder's results.
// The data is cut into chunks decoded side by side, each from its first bit as if a code began
// there. The codes of a prefix code soon fall into step with the true ones: where the decoding of
// one chunk has reached into the next, the next one's differences are taken from the first code
// both decodings found (the few before it decoded again; a chunk that never falls into step is
// decoded again whole). Then each row's samples are summed from its differences, the rows in
// parallel. Only scans that restart nowhere after their first row and whose components share one
// table (in content): each difference is then read alike whichever sample it belongs to.
class LosslessJpegParallelDecoding {
public:
    static bool decodes(const LosslessJpegScan& scan, int height);
    // The most data the scan's samples can take: a 16-bit code and 16 bits each.
    static std::size_t mostDataBytes(const LosslessJpegScan& scan, int height);

    enum class Outcome {
        decoded,   // every row given
        declined,  // where the row decoder would decline a row (the rows given are not to be used)
        // The chunks decoded twice as many differences as the scan has samples, and no more memory
        // is spent on them: data far longer than the scan needs, or a flood of short codes. The
        // row decoder reads it.
        notTaken,
    };
    // Calls `row(index, samples)` with every row's width × components samples, on any thread and
    // in any order.
    static Outcome decode(const LosslessJpegScan& scan, int height, const UnstuffedScanData& data,
                          std::size_t chunkBytes, const std::function<void(int, const std::uint16_t*)>& row);
};

}  // namespace brisane
