#pragma once

#include <cstdint>

#include "Brisane/io/LosslessDngTiles.h"

class LibRaw;
class LibRaw_abstract_datastream;

namespace brisane {

// What LibRaw's lossless DNG loading needs to find the tiles: where the offsets (or the one frame)
// begin, the byte order they are stored in, and the file's DNG version; and the file's bits per
// sample (LibRaw's tiff_bps), the precision every lossless tile is coded at.
struct LosslessDngTileSource {
    LosslessDngLayout layout;
    std::int64_t dataOffset = 0;
    bool bigEndian = false;
    unsigned dngVersion = 0;
    unsigned bitsPerSample = 0;
};

// Whether every tile LibRaw's lossless DNG loading will read is whole, read before it reads them.
// LibRaw's loading stops at the first tile whose header it cannot read and reports success,
// leaving that tile and all later ones unwritten; it takes a code its Huffman table lacks for a
// difference of nothing (and so every code after it); a frame smaller than its tile leaves the
// rest of the tile unwritten, and one of another process is not placed at all; a frame coded at
// another precision than the file's samples is decoded into values offset by the difference of
// the two precisions' first predictions (saturated, for a higher one). So each tile must lie in
// the file, its header's Huffman tables must be prefix codes (headerDefinesPrefixCodes) and LibRaw
// must read the header, its frame must be lossless at the file's bits per sample (Adobe's DNG
// writer codes every lossless tile at the file's BitsPerSample) and fill its tile
// (frameFillsTile), and its scan must hold no code its table lacks, read as
// LosslessJpegRowDecoder reads it. An extended sequential DCT frame, the lossy frame some cinema
// cameras store and LibRaw decodes too, must have its quantisation table (without one, LibRaw
// decodes a flat tile) and fill its tile as LibRaw places its blocks (dctFrameFillsTile); its scan
// is left to LibRaw. What else the row decoder declines (data running out, a sample
// beyond the precision) LibRaw reports as a data error itself, and a scan the row decoder does not
// take is left to LibRaw. The scans are read on the worker threads, from the file `input` names,
// or one at a time through `input` when it names none. Leaves `input` anywhere.
bool everyLosslessDngTileIsWhole(LibRaw& processor, LibRaw_abstract_datastream& input,
                                 const LosslessDngTileSource& source);

}  // namespace brisane
