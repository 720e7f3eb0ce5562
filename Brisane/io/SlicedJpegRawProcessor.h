#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include <libraw/libraw.h>

#include "Brisane/io/LosslessJpegRowDecoder.h"

namespace brisane {

// LibRaw with quicker loading of two common photosite layouts, each taken over only where it is
// an ordinary, complete one (anything else is left to LibRaw): same photosites, same errors.
// - Sliced lossless JPEG (Canon's CR2): LibRaw reads the scan a byte at a time through its
//   stream, decodes each code from the bits it gathers one call at a time, and then finds every
//   photosite's place in the mosaic with two integer divisions; we read the scan in chunks,
//   decode code and difference with one table lookup (LosslessJpegRowDecoder; a scan of a
//   megabyte or more in chunks side by side, LosslessJpegParallelDecoding) and place whole runs
//   of a slice row at once.
// - Uncompressed DNG photosites packed at 8 to 15 bits: LibRaw reads them bit by bit, one byte
//   at a time through its stream; we read the strip in large chunks and unpack each chunk's
//   rows on the processors while the next is read.
// It also finds, before LibRaw loads them, lossless-JPEG scans and DNG tiles whose damage LibRaw's
// loading would not report (hasDamagedLosslessJpegFrame, refuseUnreadableScanHeader,
// hasDamagedLosslessDngTile).
class SlicedJpegRawProcessor : public LibRaw {
public:
    // A scan of this many bytes or more is decoded on the worker threads, in chunks of the other:
    // the EOS 30D's 6.8 MB in 52 chunks, each falling into step with the true codes within some
    // ten codes, decode in 7 to 9 ms on 8 processors where one takes 30 ms.
    static constexpr long long parallelDecodingFromBytes = 1 << 20;
    static constexpr std::size_t parallelDecodingChunkBytes = std::size_t(128) << 10;

    // Packed DNG rows are read in chunks of about this many bytes, each unpacked on the worker
    // threads while the next is read.
    static constexpr std::size_t packedReadChunkBytes = std::size_t(256) << 10;

    SlicedJpegRawProcessor() : LibRaw(LIBRAW_OPTIONS_NONE) {}

    // After open_file, before unpack: whether the file is one LibRaw loads as (possibly sliced)
    // lossless JPEG whose frame, placed by the file's slicing, would not fill the raw image, or
    // whose slicing does not tile the frame (see LosslessJpegSlicing.h): LibRaw's loading would
    // leave photosites never decoded, or put them elsewhere, and report success; a slice of no
    // width ends it with a division by zero. Such a file is damaged and is not to be unpacked.
    // Reads the frame's header only.
    bool hasDamagedLosslessJpegFrame();

    // After open_file, before unpack: takes over the photosite placement when it can.
    // True when it did.
    bool placeSlicesInRuns();
    bool unpackPackedRowsInParallel();
    // After open_file, before unpack, for a lossless-JPEG file whose loading nothing else took
    // over: LibRaw's loading leaves the photosites unwritten and reports success when it cannot
    // read the scan's header, and the frame would then be whatever the memory held; the
    // processor reports the file as corrupt instead, as it does (whoever loads the photosites) a
    // file whose Huffman tables are no prefix codes or whose scan holds a code its table does
    // not. True when it looks out for that.
    bool refuseUnreadableScanHeader();
    // After open_file, before unpack: whether the file is a lossless-JPEG DNG with a tile that
    // LibRaw's loading would leave blank or flat while reporting success (a header it cannot
    // read, a frame smaller than the tile, a code its Huffman table lacks: see
    // LosslessDngTileCheck.h). Such a file is damaged and is not to be unpacked.
    bool hasDamagedLosslessDngTile();

private:
    // Whether the unpacking LibRaw chose for this file is the one of that name.
    bool loadsWith(const char* decoderName);
    void loadSlicedLosslessJpeg();
    bool decodeRows(const LosslessJpegScan& scan, int height, const JpegEntropyBits::Read& read,
                    const std::function<void(int, const std::uint16_t*)>& place);
    void loadWithLibRaw(jhead& header);
    JpegEntropyBits::Read streamReader();
    void refuseHuffmanTablesThatAreNoPrefixCodes();
    void loadReadableLosslessJpeg();
    void loadPackedRows();

    void (LibRaw::*libRawLoading_)() = nullptr;
};

// The scan LibRaw's ljpeg_start read into `header`, as the row decoder takes it; `dngVersion` is
// the file's (zero for other files), which decides what difference class 16 means.
LosslessJpegScan losslessJpegScan(const jhead& header, unsigned dngVersion);

}  // namespace brisane
