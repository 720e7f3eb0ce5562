#include "Brisane/io/JpegRestartBands.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <new>
#include <optional>
#include <vector>

#include <tbb/parallel_for.h>
#include <unistd.h>

#include "Brisane/io/JpegBandSource.h"
#include "Brisane/io/JpegRestartIntervals.h"

namespace brisane {

namespace {

// A band starts at an interval whose restart marker is RST0, as a scan's first marker must be.
constexpr std::size_t intervalsPerGroup = 8;
// Setting up a band's decoder costs about as much as decoding a few thousand pixels: a band
// spans whole groups of intervals, as few as make up this many pixels (a tall and narrow
// picture would otherwise spend more on its bands than on its pixels).
constexpr std::uint64_t minimumBandPixels = 16384;

struct RestartGeometry {
    unsigned mcuRowsPerInterval = 0;
    std::size_t intervalCount = 0;
};

unsigned divideRoundingUp(unsigned value, unsigned divisor)
{
    return (value + divisor - 1) / divisor;
}

// How the picture's rows fall into restart intervals, when bands of them can be decoded apart.
std::optional<RestartGeometry> restartGeometry(const jpeg_decompress_struct& header)
{
    if (header.progressive_mode || header.arith_code || header.data_precision != 8 || header.restart_interval == 0)
        return std::nullopt;
    if (header.comps_in_scan != header.num_components)
        return std::nullopt;  // one scan per component, or a picture of several scans
    if (header.out_color_space != JCS_GRAYSCALE && header.out_color_space != JCS_RGB)
        return std::nullopt;
    if (header.jpeg_color_space != JCS_GRAYSCALE && header.jpeg_color_space != JCS_YCbCr && header.jpeg_color_space != JCS_RGB)
        return std::nullopt;
    // Vertical upsampling blends the rows of neighbouring MCUs; horizontal upsampling (fancy or
    // merged) stays within its row, and so does everything else after the entropy decoder.
    for (int c = 0; c < header.num_components; ++c)
        if (header.comp_info[c].v_samp_factor != 1)
            return std::nullopt;
    // With one component the MCU is one block; otherwise it spans the largest sampling factor.
    unsigned mcusPerRow = header.comps_in_scan == 1
                              ? header.cur_comp_info[0]->width_in_blocks
                              : divideRoundingUp(header.image_width, static_cast<unsigned>(header.max_h_samp_factor) * DCTSIZE);
    unsigned mcuRows = divideRoundingUp(header.image_height, DCTSIZE);
    if (mcusPerRow == 0 || header.restart_interval % mcusPerRow != 0)
        return std::nullopt;
    RestartGeometry geometry;
    geometry.mcuRowsPerInterval = header.restart_interval / mcusPerRow;
    geometry.intervalCount = divideRoundingUp(mcuRows, geometry.mcuRowsPerInterval);
    return geometry;
}

bool isFrameHeader(std::uint8_t code)
{
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Where the frame header's height lies in the file's bytes up to the scan's data, when they are
// plain marker segments from the start-of-image marker to the start-of-scan segment ending
// exactly there, with one frame header.
std::optional<std::size_t> frameHeightOffset(const std::vector<std::uint8_t>& header)
{
    if (header.size() < 4 || header[0] != 0xFF || header[1] != 0xD8)
        return std::nullopt;
    std::optional<std::size_t> heightOffset;
    std::size_t at = 2;
    while (at + 4 <= header.size()) {
        if (header[at] != 0xFF)
            return std::nullopt;
        std::uint8_t code = header[at + 1];
        if (code == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD9))
            return std::nullopt;  // a marker without a segment
        std::size_t length = std::size_t{header[at + 2]} << 8 | header[at + 3];
        if (length < 2)
            return std::nullopt;
        if (isFrameHeader(code)) {
            if (heightOffset || at + 9 > header.size())
                return std::nullopt;
            heightOffset = at + 5;  // FF Cn, length, precision, then the height
        }
        if (code == 0xDA)
            return at + 2 + length == header.size() ? heightOffset : std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

struct BandErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void abandonBand(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<BandErrors*>(info->err)->jump, 1);
}

// libjpeg warns about damaged data and carries on; a band does not.
void abandonBandOnWarning(j_common_ptr info, int level)
{
    if (level < 0)
        abandonBand(info);
}

struct Band {
    JpegBandBytes bytes;
    int firstOutputRow = 0;
    int outputRows = 0;
};

// One band's decoder. What libjpeg fills lives in the caller's frame (reached through pointers),
// so a longjmp out of libjpeg leaves nothing half-built on this stack.
bool decodeBand(const jpeg_decompress_struct& header, const Band& band, cv::Mat* pixels, BandErrors* errors,
                jpeg_decompress_struct* info)
{
    info->err = jpeg_std_error(&errors->base);
    errors->base.error_exit = abandonBand;
    errors->base.emit_message = abandonBandOnWarning;
    if (setjmp(errors->jump)) {
        jpeg_destroy_decompress(info);
        return false;
    }
    jpeg_create_decompress(info);
    serveJpegBand(info, band.bytes);
    jpeg_read_header(info, TRUE);
    info->out_color_space = header.out_color_space;
    info->scale_num = header.scale_num;
    info->scale_denom = header.scale_denom;
    info->dct_method = header.dct_method;
    info->do_fancy_upsampling = header.do_fancy_upsampling;
    jpeg_start_decompress(info);
    if (info->output_width != header.output_width || info->output_components != pixels->channels() ||
        info->output_height != static_cast<JDIMENSION>(band.outputRows)) {
        jpeg_destroy_decompress(info);
        return false;
    }
    constexpr int rowsPerRead = 16;
    JSAMPROW rows[rowsPerRead];
    while (info->output_scanline < info->output_height) {
        int first = static_cast<int>(info->output_scanline);
        int count = std::min(rowsPerRead, band.outputRows - first);
        for (int i = 0; i < count; ++i)
            rows[i] = pixels->ptr<std::uint8_t>(band.firstOutputRow + first + i);
        jpeg_read_scanlines(info, rows, static_cast<JDIMENSION>(count));
    }
    jpeg_finish_decompress(info);
    bool whole = servedWholeJpegBand(*info);
    jpeg_destroy_decompress(info);
    return whole;
}

// Bands of whole groups of intervals. Every band but the last has a height that is a multiple
// of 64 rows, so a picture scaled by 1/2, 1/4 or 1/8 splits at whole output rows too.
std::optional<std::vector<Band>> planBands(const jpeg_decompress_struct& header, const RestartGeometry& geometry,
                                           const std::vector<JpegRestartInterval>& intervals, const JpegBandBytes& file)
{
    std::uint64_t groupPixels = std::uint64_t{intervalsPerGroup} * geometry.mcuRowsPerInterval * DCTSIZE * header.image_width;
    std::size_t intervalsPerBand = intervalsPerGroup * static_cast<std::size_t>((minimumBandPixels + groupPixels - 1) / groupPixels);
    unsigned bandRows = static_cast<unsigned>(intervalsPerBand) * geometry.mcuRowsPerInterval * DCTSIZE;
    std::vector<Band> bands;
    for (std::size_t first = 0; first < intervals.size(); first += intervalsPerBand) {
        std::size_t last = std::min(first + intervalsPerBand, intervals.size()) - 1;
        auto firstRow = static_cast<unsigned>(first) * geometry.mcuRowsPerInterval * DCTSIZE;
        unsigned rows = std::min(bandRows, header.image_height - firstRow);
        unsigned scaledFirstRow = firstRow * header.scale_num;
        if (scaledFirstRow % header.scale_denom != 0)
            return std::nullopt;
        Band band;
        band.bytes = file;
        band.bytes.height = static_cast<std::uint16_t>(rows);
        band.bytes.begin = intervals[first].begin;
        band.bytes.end = intervals[last].end;
        band.firstOutputRow = static_cast<int>(scaledFirstRow / header.scale_denom);
        band.outputRows = static_cast<int>(divideRoundingUp(rows * header.scale_num, header.scale_denom));
        bands.push_back(band);
    }
    if (bands.size() < 2)
        return std::nullopt;
    const Band& lastBand = bands.back();
    if (lastBand.firstOutputRow + lastBand.outputRows != static_cast<int>(header.output_height))
        return std::nullopt;
    return bands;
}

std::optional<std::vector<std::uint8_t>> readHeader(int file, std::uint64_t entropyStart)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entropyStart));
    if (::pread(file, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        return std::nullopt;
    return bytes;
}

}  // namespace

bool decodeInRestartBands(const jpeg_decompress_struct& header, int file, std::uint64_t entropyStart, cv::Mat* pixels)
{
    std::optional<RestartGeometry> geometry = restartGeometry(header);
    if (!geometry || geometry->intervalCount <= intervalsPerGroup)
        return false;  // not so laid out, or a single band
    try {
        std::optional<std::vector<std::uint8_t>> headerBytes = readHeader(file, entropyStart);
        if (!headerBytes)
            return false;
        std::optional<std::size_t> heightOffset = frameHeightOffset(*headerBytes);
        if (!heightOffset)
            return false;
        auto intervals = findJpegRestartIntervals(file, entropyStart, geometry->intervalCount);
        if (!intervals)
            return false;
        JpegBandBytes fileBytes;
        fileBytes.header = headerBytes->data();
        fileBytes.headerSize = headerBytes->size();
        fileBytes.heightOffset = *heightOffset;
        fileBytes.file = file;
        std::optional<std::vector<Band>> bands = planBands(header, *geometry, *intervals, fileBytes);
        if (!bands)
            return false;
        std::atomic<bool> failed{false};
        tbb::parallel_for(std::size_t{0}, bands->size(), [&](std::size_t index) {
            if (failed.load(std::memory_order_relaxed))
                return;
            BandErrors errors{};
            jpeg_decompress_struct info{};
            if (!decodeBand(header, (*bands)[index], pixels, &errors, &info))
                failed.store(true, std::memory_order_relaxed);
        });
        return !failed.load();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace brisane
