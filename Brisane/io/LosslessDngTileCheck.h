#pragma once

#include <cstdint>

#include "Brisane/io/LosslessDngTiles.h"

class LibRaw;
class LibRaw_abstract_datastream;

namespace brisane {

// What LibRaw's lossless DNG loading needs to find the tiles: where the offsets (or the one frame)
// begin, the byte order they are stored in, and the file's DNG version.
struct LosslessDngTileSource {
    LosslessDngLayout layout;
    std::int64_t dataOffset = 0;
    bool bigEndian = false;
    unsigned dngVersion = 0;
};

// Whether every tile LibRaw's lossless DNG loading will read is whole, read before it reads them.
// LibRaw's loading stops at the first tile whose header it cannot read and reports success,
// leaving that tile and all later ones unwritten; it takes a code its Huffman table lacks for a
// difference of nothing (and so every code after it); a frame smaller than its tile leaves the
// rest of the tile unwritten, and one of another process is not placed at all. So each tile must
// lie in the file, its header's Huffman tables must be prefix codes (headerDefinesPrefixCodes) and
// LibRaw must read the header, its frame must be lossless (or the DCT frame LibRaw also decodes)
// and fill its tile (frameFillsTile), and its scan must hold no code its table lacks, read as
// LosslessJpegRowDecoder reads it. What else the row decoder declines (data running out, a sample
// beyond the precision) LibRaw reports as a data error itself, and a scan the row decoder does not
// take is left to LibRaw. The scans are read on the worker threads, from the file `input` names,
// or one at a time through `input` when it names none. Leaves `input` anywhere.
bool everyLosslessDngTileIsWhole(LibRaw& processor, LibRaw_abstract_datastream& input,
                                 const LosslessDngTileSource& source);

}  // namespace brisane
