#include "Brisane/io/SlicedJpegRawProcessor.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "Brisane/io/LibRawLosslessJpegStages.h"
#include "Brisane/io/LosslessDngTileCheck.h"
#include "Brisane/io/LosslessJpegHuffmanTables.h"
#include "Brisane/io/LosslessJpegParallelDecoding.h"
#include "Brisane/io/LosslessJpegRowDecoder.h"
#include "Brisane/io/LosslessJpegSlicing.h"
#include "Brisane/platform/LargeMat.h"

namespace brisane {

bool SlicedJpegRawProcessor::loadsWith(const char* decoderName)
{
    libraw_decoder_info_t decoder{};
    return get_decoder_info(&decoder) == LIBRAW_SUCCESS && decoder.decoder_name != nullptr
        && std::strcmp(decoder.decoder_name, decoderName) == 0;
}

bool SlicedJpegRawProcessor::hasDamagedLosslessJpegFrame()
{
    if (!loadsWith("lossless_jpeg_load_raw()"))
        return false;
    const auto& unpacker = libraw_internal_data.unpacker_data;
    // The frame's header as LibRaw's loading will read it, from the data offset (to which
    // unpacking seeks itself). A header LibRaw cannot read is damage as well.
    LibRaw_abstract_datastream* input = libraw_internal_data.internal_data.input;
    jhead header{};
    const bool read = input->seek(unpacker.data_offset, SEEK_SET) == 0 && libRawJpegStart(this, &header, 1) != 0;
    libRawJpegEnd(this, &header);
    if (!read)
        return true;
    const ushort* slice = unpacker.cr2_slice;
    return !frameFillsSlices({header.wide, header.high, header.clrs}, {slice[0], slice[1], slice[2]},
                             static_cast<std::uint32_t>(imgdata.sizes.raw_width),
                             static_cast<std::uint32_t>(imgdata.sizes.raw_height));
}

bool SlicedJpegRawProcessor::placeSlicesInRuns()
{
    if (!loadsWith("lossless_jpeg_load_raw()"))
        return false;
    const auto& unpacker = libraw_internal_data.unpacker_data;
    const ushort* slice = unpacker.cr2_slice;
    const int rawWidth = imgdata.sizes.raw_width, rawHeight = imgdata.sizes.raw_height;
    // Only an ordinary slicing: slices that tile the rows exactly, rows read top down, no
    // shifted columns, and indices that stay far from overflow.
    const bool ordinarySlicing = slice[0] > 0 && slice[1] > 0 && slice[2] > 0
        && static_cast<long long>(slice[0]) * slice[1] + slice[2] == rawWidth && rawWidth != 3984
        && (unpacker.load_flags & 1) == 0 && rawHeight > 0 && rawWidth > 0
        && static_cast<long long>(rawWidth) * rawHeight < INT_MAX / 4;
    if (!ordinarySlicing)
        return false;
    libRawLoading_ = load_raw;
    load_raw = static_cast<void (LibRaw::*)()>(&SlicedJpegRawProcessor::loadSlicedLosslessJpeg);
    return true;
}

LosslessJpegScan losslessJpegScan(const jhead& header, unsigned dngVersion)
{
    LosslessJpegScan scan;
    scan.bits = header.bits;
    scan.width = header.wide;
    scan.components = header.clrs;
    scan.predictor = header.sraw == 0 ? header.psv : 0;  // LibRaw decodes sRAW's rows its own way
    scan.restartInterval = header.restart;
    for (std::size_t c = 0; c < scan.tables.size(); ++c)
        scan.tables[c] = header.huff[c];
    scan.sixteenBitClassTakesNoBits = dngVersion == 0 || dngVersion >= 0x1010000;
    return scan;
}

// LibRaw's lossless-JPEG loading with the scan's rows decoded by our own decoder, and its
// per-photosite index arithmetic done once per run of a slice row: JPEG sample `index` lands in
// slice i (the last slice when i reaches the count), at row (index - i·sliceSize) / width and
// column of that remainder plus i·slice[1]. A scan the decoder does not take, or in which it
// meets anything LibRaw would decode otherwise or report, is loaded by LibRaw from the start;
// one whose tables or codes are damaged is refused as corrupt.
void SlicedJpegRawProcessor::loadSlicedLosslessJpeg()
{
    // LibRaw's unpack asks after the loading which decoder it used (for the black level).
    load_raw = libRawLoading_;
    refuseHuffmanTablesThatAreNoPrefixCodes();
    jhead header{};
    if (!libRawJpegStart(this, &header, 0)) {
        libRawJpegEnd(this, &header);      // the tables read before LibRaw gave up
        throw LIBRAW_EXCEPTION_IO_CORRUPT;  // LibRaw would report success with no photosites read
    }
    const ushort* slice = libraw_internal_data.unpacker_data.cr2_slice;
    const int rawWidth = imgdata.sizes.raw_width, rawHeight = imgdata.sizes.raw_height;
    const long long jpegWidth = static_cast<long long>(header.wide) * header.clrs;
    const long long sliceSize = static_cast<long long>(slice[1]) * rawHeight;
    // LibRaw reports a scan with samples beyond the row after the last as corrupt.
    const long long lastIndex = jpegWidth * header.high - 1;
    const long long lastSliceStart = sliceSize * slice[0];
    const bool fitsTheRows = lastIndex < lastSliceStart || (lastIndex - lastSliceStart) / slice[2] <= rawHeight;
    const LosslessJpegScan scan = losslessJpegScan(header, imgdata.idata.dng_version);
    if (!fitsTheRows || !LosslessJpegRowDecoder::decodes(scan)) {
        loadWithLibRaw(header);
        return;
    }
    const std::uint16_t* curve = imgdata.color.curve;
    std::uint16_t* raw = imgdata.rawdata.raw_image;
    // Places one JPEG row's samples: rows may be placed side by side.
    auto place = [&](int jpegRow, const std::uint16_t* samples) {
        long long index = jpegRow * jpegWidth;
        long long left = jpegWidth;
        while (left > 0) {
            const long long sliceIndex = std::min<long long>(index / sliceSize, slice[0]);
            const long long width = sliceIndex >= slice[0] ? slice[2] : slice[1];
            const long long inSlice = index - sliceIndex * sliceSize;
            const long long row = inSlice / width;
            const long long column = inSlice % width + sliceIndex * slice[1];
            const long long run = std::min(left, width - inSlice % width);
            if (row >= 0 && row < rawHeight) {
                std::uint16_t* target = raw + row * rawWidth + column;
                for (long long k = 0; k < run; ++k)
                    target[k] = curve[samples[k]];
            }
            samples += run;
            index += run;
            left -= run;
        }
    };
    LibRaw_abstract_datastream* input = libraw_internal_data.internal_data.input;
    const JpegEntropyBits::Read read = streamReader();
    bool decoded = false;
    try {
        const INT64 start = input->tell();
        const INT64 left = input->size() - start;
        auto outcome = LosslessJpegParallelDecoding::Outcome::notTaken;
        if (left >= parallelDecodingFromBytes && LosslessJpegParallelDecoding::decodes(scan, header.high)) {
            const UnstuffedScanData data = unstuffedScanData(
                read, static_cast<std::size_t>(left), LosslessJpegParallelDecoding::mostDataBytes(scan, header.high));
            checkCancel();
            outcome = LosslessJpegParallelDecoding::decode(scan, header.high, data, parallelDecodingChunkBytes, place);
            input->seek(start, SEEK_SET);
        }
        // A scan the parallel decoding declines is read by the row decoder, which tells a damaged
        // code from what LibRaw reports itself.
        if (outcome == LosslessJpegParallelDecoding::Outcome::decoded)
            decoded = true;
        else
            decoded = decodeRows(scan, header.high, read, place);
    } catch (...) {
        libRawJpegEnd(this, &header);
        throw;
    }
    if (decoded)
        libRawJpegEnd(this, &header);
    else
        loadWithLibRaw(header);
}

// The rows one after another, each placed once decoded; false where the decoder declines one.
// A code no table holds is the file's damage, reported as corrupt.
bool SlicedJpegRawProcessor::decodeRows(const LosslessJpegScan& scan, int height, const JpegEntropyBits::Read& read,
                                        const std::function<void(int, const std::uint16_t*)>& place)
{
    LosslessJpegRowDecoder decoder(scan, read);
    std::vector<std::uint16_t> row(static_cast<std::size_t>(scan.width) * static_cast<std::size_t>(scan.components));
    for (int jpegRow = 0; jpegRow < height; ++jpegRow) {
        checkCancel();
        if (!decoder.decodeRow(row.data())) {
            if (decoder.metCodeNoTableHolds())
                throw LIBRAW_EXCEPTION_IO_CORRUPT;
            return false;
        }
        place(jpegRow, row.data());
    }
    return true;
}

// The strip's bytes from where the stream stands.
JpegEntropyBits::Read SlicedJpegRawProcessor::streamReader()
{
    return libRawStreamReader(*libraw_internal_data.internal_data.input);
}

// At the start of the strip, before LibRaw reads its header: Huffman tables that are no prefix
// codes make the file corrupt, whoever decodes the scan.
void SlicedJpegRawProcessor::refuseHuffmanTablesThatAreNoPrefixCodes()
{
    LibRaw_abstract_datastream* input = libraw_internal_data.internal_data.input;
    const INT64 start = input->tell();
    const bool prefixCodes = headerDefinesPrefixCodes(streamReader(), imgdata.idata.dng_version == 0);
    input->seek(start, SEEK_SET);
    if (!prefixCodes)
        throw LIBRAW_EXCEPTION_IO_CORRUPT;
}

// LibRaw's own loading from the start of the strip, after the header our loading read.
void SlicedJpegRawProcessor::loadWithLibRaw(jhead& header)
{
    libRawJpegEnd(this, &header);
    libraw_internal_data.internal_data.input->seek(libraw_internal_data.unpacker_data.data_offset, SEEK_SET);
    (this->*load_raw)();
}

bool SlicedJpegRawProcessor::refuseUnreadableScanHeader()
{
    if (libRawLoading_ != nullptr || !loadsWith("lossless_jpeg_load_raw()"))
        return false;
    libRawLoading_ = load_raw;
    load_raw = static_cast<void (LibRaw::*)()>(&SlicedJpegRawProcessor::loadReadableLosslessJpeg);
    return true;
}

// LibRaw's lossless-JPEG loading, once the scan's header is known to be readable and its tables
// prefix codes. LibRaw takes a code its table does not hold for a difference of nothing (and
// every code after it alike), so a scan the row decoder reads is read once first, to refuse it
// when it holds such a code.
void SlicedJpegRawProcessor::loadReadableLosslessJpeg()
{
    load_raw = libRawLoading_;
    refuseHuffmanTablesThatAreNoPrefixCodes();
    jhead header{};
    if (!libRawJpegStart(this, &header, 0)) {
        libRawJpegEnd(this, &header);
        throw LIBRAW_EXCEPTION_IO_CORRUPT;
    }
    const LosslessJpegScan scan = losslessJpegScan(header, imgdata.idata.dng_version);
    if (LosslessJpegRowDecoder::decodes(scan)) {
        try {
            decodeRows(scan, header.high, streamReader(), [](int, const std::uint16_t*) {});
        } catch (...) {
            libRawJpegEnd(this, &header);
            throw;
        }
    }
    loadWithLibRaw(header);
}

bool SlicedJpegRawProcessor::hasDamagedLosslessDngTile()
{
    if (!loadsWith("lossless_dng_load_raw()"))
        return false;
    const auto& unpacker = libraw_internal_data.unpacker_data;
    LosslessDngTileSource source;
    source.layout.rawWidth = imgdata.sizes.raw_width;
    source.layout.rawHeight = imgdata.sizes.raw_height;
    source.layout.tileWidth = unpacker.tile_width;
    source.layout.tileLength = unpacker.tile_length;
    source.layout.mosaic = imgdata.idata.filters != 0;
    source.layout.samplesPerPhotosite = unpacker.tiff_samples;
    source.dataOffset = unpacker.data_offset;
    source.bigEndian = unpacker.order != 0x4949;  // LibRaw's "II", Intel's byte order
    source.dngVersion = imgdata.idata.dng_version;
    source.bitsPerSample = unpacker.tiff_bps;
    // Unpacking seeks to the data offset itself before it loads the photosites.
    return !everyLosslessDngTileIsWhole(*this, *libraw_internal_data.internal_data.input, source);
}

bool SlicedJpegRawProcessor::unpackPackedRowsInParallel()
{
    if (!loadsWith("packed_dng_load_raw()"))
        return false;
    const auto& unpacker = libraw_internal_data.unpacker_data;
    const int rawWidth = imgdata.sizes.raw_width, rawHeight = imgdata.sizes.raw_height;
    LibRaw_abstract_datastream* input = libraw_internal_data.internal_data.input;
    // Only one untiled strip of single-sample photosites, packed at less than 16 bits with no
    // byte stuffing, and all of it in the file: LibRaw reports a short file as a data error.
    const bool ordinaryPacking = unpacker.tiff_samples == 1 && unpacker.tiff_bps >= 8 && unpacker.tiff_bps < 16
        && unpacker.zero_after_ff == 0 && unpacker.tile_width == INT_MAX && unpacker.tile_length == INT_MAX
        && rawWidth > 0 && rawHeight > 0 && static_cast<long long>(rawWidth) * rawHeight < INT_MAX / 4
        && input != nullptr && unpacker.data_offset >= 0;
    if (!ordinaryPacking)
        return false;
    const long long rowBytes = (static_cast<long long>(rawWidth) * unpacker.tiff_bps + 7) / 8;
    if (input->size() - unpacker.data_offset < rowBytes * rawHeight)
        return false;
    libRawLoading_ = load_raw;
    load_raw = static_cast<void (LibRaw::*)()>(&SlicedJpegRawProcessor::loadPackedRows);
    return true;
}

namespace {

// The eight bytes from `bytes` on as one big-endian number.
std::uint64_t bigEndianWindow(const std::uint8_t* bytes)
{
    std::uint64_t window = 0;
    std::memcpy(&window, bytes, sizeof window);
    if constexpr (std::endian::native == std::endian::little)
        window = __builtin_bswap64(window);
    return window;
}

// One packed row of `count` photosites of `bits` bits (most significant bit first, `rowBytes`
// bytes) through the linearisation curve. Each value is taken from the 64-bit window at its
// first byte; the row's last values, whose windows would reach past the row, from a copy of its
// last bytes padded with zeros: nothing beyond the row is read, so the next rows may still be
// arriving.
void unpackPackedRow(const std::uint8_t* in, std::size_t rowBytes, int bits, int count, const std::uint16_t* curve,
                     std::uint16_t* out)
{
    const std::uint64_t mask = (std::uint64_t(1) << bits) - 1;
    auto value = [&](const std::uint8_t* bytes, std::size_t bit) {
        return curve[(bigEndianWindow(bytes) >> (64 - static_cast<int>(bit % 8) - bits)) & mask];
    };
    int column = 0;
    std::size_t bit = 0;
    for (; column < count && bit / 8 + 8 <= rowBytes; ++column, bit += static_cast<std::size_t>(bits))
        out[column] = value(in + bit / 8, bit);
    if (column == count)
        return;
    std::uint8_t tail[16] = {};
    const std::size_t tailStart = bit / 8;
    std::memcpy(tail, in + tailStart, rowBytes - tailStart);
    for (; column < count; ++column, bit += static_cast<std::size_t>(bits))
        out[column] = value(tail + (bit / 8 - tailStart), bit);
}

}  // namespace

// LibRaw's packed DNG loading: each row starts on a byte of its own and holds raw_width
// photosites of tiff_bps bits, most significant bit first; each value goes through the
// linearisation curve. Row r begins r · ⌈raw_width · bits / 8⌉ bytes into the strip. The strip
// is read in chunks of rows, each unpacked on the worker threads while the next is read.
void SlicedJpegRawProcessor::loadPackedRows()
{
    // LibRaw's unpack asks after the loading which decoder it used.
    load_raw = libRawLoading_;
    const auto& unpacker = libraw_internal_data.unpacker_data;
    const int rawWidth = imgdata.sizes.raw_width, rawHeight = imgdata.sizes.raw_height;
    const int bits = static_cast<int>(unpacker.tiff_bps);
    const std::size_t rowBytes = (static_cast<std::size_t>(rawWidth) * static_cast<std::size_t>(bits) + 7) / 8;
    // Every byte is read into before it is unpacked; on huge pages, whose few faults the read
    // takes instead of one a page.
    const cv::Mat strip = allocateLargeMatToOverwrite(rawHeight, static_cast<int>(rowBytes), CV_8U, hugePageSize);
    LibRaw_abstract_datastream* input = libraw_internal_data.internal_data.input;
    input->seek(unpacker.data_offset, SEEK_SET);
    const std::uint16_t* curve = imgdata.color.curve;
    std::uint16_t* raw = imgdata.rawdata.raw_image;
    const int chunkRows = static_cast<int>(std::max<std::size_t>(1, packedReadChunkBytes / rowBytes));
    tbb::task_group unpacking;
    bool whole = true;
    try {
        for (int first = 0; first < rawHeight && whole; first += chunkRows) {
            const int last = std::min(rawHeight, first + chunkRows);
            std::uint8_t* chunk = strip.data + static_cast<std::size_t>(first) * rowBytes;
            const std::size_t wanted = static_cast<std::size_t>(last - first) * rowBytes;
            whole = static_cast<std::size_t>(input->read(chunk, 1, wanted)) == wanted;
            if (whole)
                unpacking.run([&, first, last, chunk] {
                    tbb::parallel_for(tbb::blocked_range<int>(first, last), [&](const tbb::blocked_range<int>& rows) {
                        for (int row = rows.begin(); row != rows.end(); ++row)
                            unpackPackedRow(chunk + static_cast<std::size_t>(row - first) * rowBytes, rowBytes, bits,
                                            rawWidth, curve,
                                            raw + static_cast<std::size_t>(row) * static_cast<std::size_t>(rawWidth));
                    });
                });
        }
    } catch (...) {
        unpacking.wait();
        throw;
    }
    unpacking.wait();
    if (!whole) {
        // Shorter than the file said a moment ago: LibRaw reads it and reports it as it does.
        input->seek(unpacker.data_offset, SEEK_SET);
        (this->*load_raw)();
    }
}

}  // namespace brisane
