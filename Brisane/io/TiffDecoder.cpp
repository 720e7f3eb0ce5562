#include "Brisane/io/TiffDecoder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <opencv2/imgproc.hpp>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <sys/stat.h>
#include <tiffio.h>

#include "Brisane/io/JpegFrameReader.h"
#include "Brisane/io/LzwStripDecoder.h"
#include "Brisane/io/TiffPicturePage.h"
#include "Brisane/io/TiffReadMessages.h"
#include "Brisane/platform/LargeMat.h"

namespace brisane {

namespace {

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// A libtiff handle and what libtiff reports on it (which outlives the handle).
struct OpenTiff {
    std::unique_ptr<TiffReadMessages> messages;
    TiffHandle handle;

    TIFF* get() const { return handle.get(); }
    explicit operator bool() const { return handle != nullptr; }
    // Whether libtiff reported damage since pixel reads began.
    bool pixelsDamaged() const { return messages->pixelsDamaged(); }
};

// Opens the file with handlers of its own: nothing reaches libtiff's global (stderr) handlers.
OpenTiff openQuietly(const std::filesystem::path& url)
{
    OpenTiff tiff{std::make_unique<TiffReadMessages>(), nullptr};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    tiff.messages->installIn(options);
    tiff.handle.reset(TIFFOpenExt(url.c_str(), "r", options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

[[noreturn]] void fail(const char* detail)
{
    throw RasterDecodeError(RasterDecodeError::Kind::corrupt, detail);
}

// What the picture's directory says about the pixels, and how they map onto the output image.
struct TiffLayout {
    std::uint32_t width = 0, height = 0;
    std::uint16_t samplesPerPixel = 1, bitsPerSample = 1, sampleFormat = SAMPLEFORMAT_UINT;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE, orientation = ORIENTATION_TOPLEFT;
    bool tiled = false;
    std::uint32_t unitWidth = 0, unitHeight = 0;  // a tile, or a strip (image width × rows per strip)
    bool readsYCbCrAsRgb = false;                 // JPEG-compressed YCbCr, converted by the codec
    int colourSamples = 0;                        // 1 gray or 3 RGB; 0 when the layout needs conversion
    int alphaSample = -1;                         // index of the alpha sample, -1 without alpha
    AlphaMode alphaMode = AlphaMode::none;
    // Strips of 8- or 16-bit samples in this machine's byte order, compressed with LZW with or
    // without the horizontal predictor: decoded by decodeLzwStrip, the rest by libtiff.
    bool lzwDecodedHere = false;
    bool horizontalPredictor = false;

    bool separatePlanes() const { return planar == PLANARCONFIG_SEPARATE; }
    int bytesPerSample() const { return bitsPerSample / 8; }
    int outputChannels() const { return colourSamples + (alphaSample >= 0 ? 1 : 0); }
    int samplesPerUnitPixel() const { return separatePlanes() ? 1 : samplesPerPixel; }
    std::uint32_t unitsAcross() const { return (width + unitWidth - 1) / unitWidth; }
    std::uint32_t unitsDown() const { return (height + unitHeight - 1) / unitHeight; }
    std::uint32_t unitsPerPlane() const { return unitsAcross() * unitsDown(); }
    int cvDepth() const { return sampleFormat == SAMPLEFORMAT_IEEEFP ? CV_32F : bitsPerSample == 16 ? CV_16U : CV_8U; }
};

// A pixel holds its colour samples (four for CMYK), an alpha and a few extra channels at most
// (infrared, spot masks): a layout claiming more is not an image this loader can use.
constexpr std::uint16_t maximumSamplesPerPixel = 16;

TiffLayout readLayout(TIFF* tiff)
{
    TiffLayout layout;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height))
        fail("TIFF without dimensions");
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &layout.compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &layout.orientation);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric))
        layout.photometric = layout.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (layout.orientation < 1 || layout.orientation > 8)
        layout.orientation = ORIENTATION_TOPLEFT;
    // Every buffer a strip or tile is decoded into is sized by the samples of a pixel: a
    // 479-byte file claiming 62,721 of them would have each worker zero-fill gigabytes.
    if (layout.samplesPerPixel < 1 || layout.samplesPerPixel > maximumSamplesPerPixel)
        fail("TIFF with an absurd number of samples per pixel");

    layout.tiled = TIFFIsTiled(tiff) != 0;
    if (layout.tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &layout.unitWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &layout.unitHeight);
    } else {
        std::uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        layout.unitWidth = layout.width;
        layout.unitHeight = std::clamp<std::uint32_t>(rowsPerStrip, 1, std::max<std::uint32_t>(layout.height, 1));
    }

    std::uint16_t predictor = PREDICTOR_NONE, fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PREDICTOR, &predictor);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
    layout.horizontalPredictor = predictor == PREDICTOR_HORIZONTAL;
    layout.lzwDecodedHere = layout.compression == COMPRESSION_LZW && !layout.tiled
        && layout.sampleFormat == SAMPLEFORMAT_UINT
        && (layout.bitsPerSample == 8 || (layout.bitsPerSample == 16 && !TIFFIsByteSwapped(tiff)))
        && (predictor == PREDICTOR_NONE || predictor == PREDICTOR_HORIZONTAL) && fillOrder == FILLORDER_MSB2LSB;

    bool wholeBytes = (layout.sampleFormat == SAMPLEFORMAT_UINT && (layout.bitsPerSample == 8 || layout.bitsPerSample == 16))
        || (layout.sampleFormat == SAMPLEFORMAT_IEEEFP && layout.bitsPerSample == 32);
    layout.readsYCbCrAsRgb = layout.photometric == PHOTOMETRIC_YCBCR && layout.compression == COMPRESSION_JPEG
        && layout.bitsPerSample == 8 && layout.planar == PLANARCONFIG_CONTIG;
    int colour = 0;
    if (layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE)
        colour = 1;
    else if (layout.photometric == PHOTOMETRIC_RGB || layout.readsYCbCrAsRgb)
        colour = 3;
    if (!wholeBytes || colour == 0 || layout.samplesPerPixel < colour || layout.unitWidth == 0 || layout.unitHeight == 0)
        return layout;  // colourSamples stays 0: converted through libtiff's RGBA reader
    layout.colourSamples = colour;

    std::uint16_t extraCount = 0;
    std::uint16_t* extraTypes = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0 && extraTypes
        && layout.samplesPerPixel >= colour + extraCount) {
        if (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA) {
            layout.alphaSample = layout.samplesPerPixel - extraCount;
            layout.alphaMode = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA ? AlphaMode::premultiplied : AlphaMode::straight;
        }
    }
    return layout;
}

// The most bytes one stored byte can decode to with the codecs whose expansion is bounded:
// PackBits repeats a byte at most 128 times for a two-byte run; Deflate codes a 258-byte match
// in two bits at best (1032); a TIFF LZW code of 9 to 12 bits stands for a string of at most
// 4096 bytes; a Zstandard block gives at most 128 KB and takes four bytes at least (its header
// and one byte of content). Other codecs (JPEG's end-of-band runs, LZMA …) have no useful bound.
std::optional<std::uint64_t> maximumExpansion(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;
    case COMPRESSION_LZW: return 4096;
    case COMPRESSION_ZSTD: return 32768;
    default: return std::nullopt;
    }
}

// Whether every strip or tile lies inside the file and is stored in enough bytes to hold the
// decoded size it claims, and all of them together fit in the file, checked before anything is
// sized by those claims: a header may promise gigabytes per strip over a file of a few hundred
// bytes. (libtiff replaces byte counts of uncompressed strips that look wrong by the size the
// header implies, and gives the units whose offsets are missing the file's start: those are held
// against the file's own size, and units that share their bytes are no picture a writer stored.)
bool unitsHoldTheirData(TIFF* tiff, const TiffLayout& layout)
{
    struct stat file;
    if (::fstat(TIFFFileno(tiff), &file) != 0)
        return false;
    const auto fileSize = static_cast<std::uint64_t>(file.st_size);
    const std::optional<std::uint64_t> expansion = maximumExpansion(layout.compression);
    const std::uint32_t planes = layout.separatePlanes() ? layout.samplesPerPixel : 1u;
    const std::uint64_t units = std::uint64_t{layout.unitsPerPlane()} * planes;
    if (units != (layout.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff)))
        return false;
    std::uint64_t storedInAll = 0;
    for (std::uint64_t unit = 0; unit < units; ++unit) {
        const auto index = static_cast<std::uint32_t>(unit);
        const std::uint64_t offset = TIFFGetStrileOffset(tiff, index);
        const std::uint64_t stored = TIFFGetStrileByteCount(tiff, index);
        if (offset > fileSize || stored > fileSize - offset)
            return false;
        storedInAll += stored;
        if (storedInAll > fileSize)
            return false;
        if (!expansion)
            continue;
        std::uint64_t claimed = TIFFTileSize64(tiff);
        if (!layout.tiled) {
            auto y0 = static_cast<std::uint32_t>(unit % layout.unitsPerPlane()) * layout.unitHeight;
            claimed = TIFFVStripSize64(tiff, std::min(layout.unitHeight, layout.height - y0));
        }
        if (claimed == 0 || stored == 0 || claimed / *expansion > stored)
            return false;
    }
    return true;
}

// Whether the JPEG stream of every strip or tile has the size of the strip or tile it fills,
// read from its frame header before anything is sized by the file's claims. JPEG has no useful
// bound on how much a byte decodes to (progressive end-of-band runs, arithmetic coding), but its
// frame says what it holds: libtiff's codec only warns when that is less than the strip, and
// leaves the rows it lacks as the buffer held them. A last strip (or an only one) whose JPEG
// holds more rows than the strip is what some writers store, as tall as a full strip or as the
// whole MCUs its rows take; the codec reads the strip's own rows from it.
bool jpegFramesFillTheirUnits(TIFF* tiff, const TiffLayout& layout)
{
    // Planes after the first of a YCbCr image hold the subsampled chroma.
    std::uint16_t chromaAcross = 1, chromaDown = 1;
    if (layout.photometric == PHOTOMETRIC_YCBCR && layout.separatePlanes())
        TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &chromaAcross, &chromaDown);
    if (chromaAcross == 0 || chromaDown == 0)
        return false;
    const auto scaled = [](std::uint32_t size, std::uint32_t factor) { return (size + factor - 1) / factor; };
    JpegFrameReader frames(TIFFFileno(tiff));
    const std::uint32_t planes = layout.separatePlanes() ? layout.samplesPerPixel : 1u;
    for (std::uint32_t plane = 0; plane < planes; ++plane) {
        const std::uint32_t across = plane > 0 ? chromaAcross : 1u, down = plane > 0 ? chromaDown : 1u;
        const std::uint32_t width = scaled(layout.unitWidth, across), fullHeight = scaled(layout.unitHeight, down);
        for (std::uint32_t local = 0; local < layout.unitsPerPlane(); ++local) {
            const std::uint32_t unit = plane * layout.unitsPerPlane() + local;
            // A tile is always whole; a strip holds only its own rows.
            std::uint32_t height = fullHeight;
            bool lastStrip = false;
            if (!layout.tiled) {
                height = scaled(std::min(layout.unitHeight, layout.height - local * layout.unitHeight), down);
                lastStrip = local + 1 == layout.unitsPerPlane();
            }
            const std::optional<JpegFrameSize> frame
                = frames.frameAt(TIFFGetStrileOffset(tiff, unit), TIFFGetStrileByteCount(tiff, unit));
            if (!frame || frame->width != width)
                return false;
            const std::uint32_t tallestLastStrip = std::max(fullHeight, scaled(height, frame->mcuHeight) * frame->mcuHeight);
            const bool fits = frame->height == height || (lastStrip && frame->height > height && frame->height <= tallestLastStrip);
            if (!fits)
                return false;
        }
    }
    return true;
}

bool prepareHandle(TIFF* tiff, const TiffLayout& layout)
{
    if (layout.readsYCbCrAsRgb)
        return TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 0;
    return true;
}

// A buffer one unit at a time is decoded into, allocated on first use and left as the
// allocator gives it: libtiff writes every byte that is then read, so nothing is zero-filled
// ahead of a decode that may fail at its first strip.
class Scratch {
public:
    std::uint8_t* reserve(std::size_t size)
    {
        if (size > capacity_) {
            bytes_.reset(new std::uint8_t[size]);
            capacity_ = size;
        }
        return bytes_.get();
    }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t capacity_ = 0;
};

// Decodes units (strips or tiles, counted across planes) into the output matrix, on one
// thread or many. Each unit lands in its own rectangle of the output, so workers never
// write the same bytes.
class UnitDecoder {
public:
    UnitDecoder(const TiffLayout& layout, cv::Mat& output)
        : layout_(layout)
        , output_(output)
    {
        for (int c = 0; c < layout.colourSamples; ++c)
            sourceSamples_.push_back(c);
        if (layout.alphaSample >= 0)
            sourceSamples_.push_back(layout.alphaSample);
        // Strips whose samples already have the output's layout are decoded in place.
        inPlace_ = !layout.tiled && !layout.separatePlanes() && layout.samplesPerPixel == layout.outputChannels();
    }

    std::uint32_t unitCount() const
    {
        return layout_.unitsPerPlane() * (layout_.separatePlanes() ? layout_.samplesPerPixel : 1u);
    }

    std::size_t unitBufferSize() const
    {
        return static_cast<std::size_t>(layout_.unitWidth) * layout_.unitHeight * layout_.samplesPerUnitPixel()
            * layout_.bytesPerSample();
    }

    // Decodes one unit with the given handle and scratch buffer; false when libtiff fails.
    bool decode(TIFF* tiff, std::uint32_t unit, Scratch& scratch) const
    {
        std::uint32_t plane = layout_.separatePlanes() ? unit / layout_.unitsPerPlane() : 0;
        std::uint32_t local = unit % layout_.unitsPerPlane();
        std::uint32_t x0 = (local % layout_.unitsAcross()) * layout_.unitWidth;
        std::uint32_t y0 = (local / layout_.unitsAcross()) * layout_.unitHeight;
        std::uint32_t rows = std::min(layout_.unitHeight, layout_.height - y0);
        std::uint32_t columns = std::min(layout_.unitWidth, layout_.width - x0);

        if (inPlace_) {
            auto expected = static_cast<tmsize_t>(rows * output_.step[0]);
            std::uint8_t* out = output_.ptr<std::uint8_t>(static_cast<int>(y0));
            if (layout_.lzwDecodedHere && decodeLzwStripHere(tiff, unit, out, expected, rows, scratch))
                return true;
            return TIFFReadEncodedStrip(tiff, unit, out, expected) == expected;
        }
        std::uint8_t* buffer = scratch.reserve(unitBufferSize());
        auto size = static_cast<tmsize_t>(unitBufferSize());
        tmsize_t read = layout_.tiled ? TIFFReadEncodedTile(tiff, unit, buffer, size)
                                      : TIFFReadEncodedStrip(tiff, unit, buffer, size);
        if (read < 0)
            return false;
        // A strip holds only its own rows; a tile is always whole, padded at the image's edges.
        auto needed = static_cast<tmsize_t>(static_cast<std::size_t>(layout_.tiled ? layout_.unitHeight : rows)
                                            * layout_.unitWidth * layout_.samplesPerUnitPixel() * layout_.bytesPerSample());
        if (read < needed)
            return false;
        switch (layout_.cvDepth()) {
        case CV_8U: copy<std::uint8_t>(buffer, plane, x0, y0, columns, rows); break;
        case CV_16U: copy<std::uint16_t>(buffer, plane, x0, y0, columns, rows); break;
        default: copy<float>(buffer, plane, x0, y0, columns, rows); break;
        }
        return true;
    }

private:
    // The strip's stored bytes decoded by decodeLzwStrip and its predictor undone; false when the
    // strip is not what it handles, so that libtiff decodes it (or reports it damaged).
    bool decodeLzwStripHere(TIFF* tiff, std::uint32_t strip, std::uint8_t* out, tmsize_t size, std::uint32_t rows,
                            Scratch& scratch) const
    {
        const std::uint64_t stored = TIFFRawStripSize64(tiff, strip);
        if (stored == 0 || stored == static_cast<std::uint64_t>(-1) || stored > std::uint64_t(1) << 31)
            return false;
        std::uint8_t* bytes = scratch.reserve(static_cast<std::size_t>(stored));
        if (TIFFReadRawStrip(tiff, strip, bytes, static_cast<tmsize_t>(stored)) != static_cast<tmsize_t>(stored))
            return false;
        if (!decodeLzwStrip(bytes, static_cast<std::size_t>(stored), out, static_cast<std::size_t>(size)))
            return false;
        if (layout_.horizontalPredictor) {
            const int width = static_cast<int>(layout_.width), channels = layout_.samplesPerPixel;
            if (layout_.bitsPerSample == 8)
                undoHorizontalPredictor(out, width, channels, static_cast<int>(rows));
            else
                undoHorizontalPredictor(reinterpret_cast<std::uint16_t*>(out), width, channels, static_cast<int>(rows));
        }
        return true;
    }

    template <typename Sample>
    void copy(const std::uint8_t* buffer, std::uint32_t plane, std::uint32_t x0, std::uint32_t y0,
              std::uint32_t columns, std::uint32_t rows) const
    {
        const auto* samples = reinterpret_cast<const Sample*>(buffer);
        int stride = layout_.samplesPerUnitPixel();
        int channels = static_cast<int>(sourceSamples_.size());
        for (std::uint32_t y = 0; y < rows; ++y) {
            const Sample* in = samples + static_cast<std::size_t>(y) * layout_.unitWidth * stride;
            Sample* out = output_.ptr<Sample>(static_cast<int>(y0 + y)) + static_cast<std::size_t>(x0) * channels;
            for (int c = 0; c < channels; ++c) {
                int source = sourceSamples_[static_cast<std::size_t>(c)];
                if (layout_.separatePlanes()) {
                    if (static_cast<std::uint32_t>(source) != plane)
                        continue;
                    source = 0;
                }
                for (std::uint32_t x = 0; x < columns; ++x)
                    out[x * channels + c] = in[x * stride + source];
            }
        }
    }

    const TiffLayout& layout_;
    cv::Mat& output_;
    std::vector<int> sourceSamples_;
    bool inPlace_ = false;
};

// At least this many bytes of decoded data per parallel task, so that tiny strips (one row
// each is common in uncompressed scans) are handed out in useful batches.
constexpr std::size_t minimumBytesPerTask = std::size_t{1} << 20;

// Decodes one unit with the handle; false when libtiff fails or reports the unit's pixels damaged.
bool decodeIntact(const UnitDecoder& decoder, const OpenTiff& tiff, std::uint32_t unit, Scratch& scratch)
{
    return decoder.decode(tiff.get(), unit, scratch) && !tiff.pixelsDamaged();
}

void decodeUnits(const std::filesystem::path& url, OpenTiff& tiff, const TiffPicturePage& page, const TiffLayout& layout,
                 cv::Mat& output, TiffDecodeMode mode)
{
    UnitDecoder decoder(layout, output);
    std::uint32_t units = decoder.unitCount();
    // Every worker holds a scratch buffer of one unit: together they stay within the decode limit.
    std::size_t unitBytes = std::max<std::size_t>(1, decoder.unitBufferSize());
    int workerLimit = static_cast<int>(std::min<std::uint64_t>(maximumDecodedImageBytes / unitBytes, 1024));
    if (mode == TiffDecodeMode::sequential || units < 2 || workerLimit < 2) {
        Scratch scratch;
        tiff.messages->watchPixelReads();
        for (std::uint32_t unit = 0; unit < units; ++unit)
            if (!decodeIntact(decoder, tiff, unit, scratch))
                fail("damaged TIFF data");
        return;
    }

    // Each worker reads through a handle of its own, and libtiff reports on it to that handle's
    // own collector: no message of one worker reaches another.
    struct Worker {
        OpenTiff tiff;
        bool ready = false;
        Scratch scratch;
    };
    tbb::enumerable_thread_specific<Worker> workers;
    std::atomic<bool> failed{false};
    std::size_t grain = std::max<std::size_t>(1, minimumBytesPerTask / unitBytes);
    auto decodeAll = [&] {
        tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, units, grain), [&](const tbb::blocked_range<std::uint32_t>& range) {
            if (failed.load(std::memory_order_relaxed))
                return;
            Worker& worker = workers.local();
            if (!worker.tiff) {
                worker.tiff = openQuietly(url);
                worker.ready = worker.tiff && turnToPicturePage(worker.tiff.get(), page)
                    && prepareHandle(worker.tiff.get(), layout);
                if (worker.ready)
                    worker.tiff.messages->watchPixelReads();
            }
            if (!worker.ready) {
                failed = true;
                return;
            }
            for (std::uint32_t unit = range.begin(); unit != range.end(); ++unit)
                if (!decodeIntact(decoder, worker.tiff, unit, worker.scratch)) {
                    failed = true;
                    return;
                }
        });
    };
    if (workerLimit < tbb::this_task_arena::max_concurrency())
        tbb::task_arena(workerLimit).execute(decodeAll);
    else
        decodeAll();
    if (failed)
        fail("damaged TIFF data");
}

void invertMinIsWhite(cv::Mat& pixels)
{
    // 0 is white: turn the gray channel round so that 0 is black, as everywhere else.
    int channels = pixels.channels();
    for (int y = 0; y < pixels.rows; ++y) {
        switch (pixels.depth()) {
        case CV_8U: {
            auto* row = pixels.ptr<std::uint8_t>(y);
            for (int x = 0; x < pixels.cols; ++x)
                row[x * channels] = static_cast<std::uint8_t>(255 - row[x * channels]);
            break;
        }
        case CV_16U: {
            auto* row = pixels.ptr<std::uint16_t>(y);
            for (int x = 0; x < pixels.cols; ++x)
                row[x * channels] = static_cast<std::uint16_t>(65535 - row[x * channels]);
            break;
        }
        default: {
            auto* row = pixels.ptr<float>(y);
            for (int x = 0; x < pixels.cols; ++x)
                row[x * channels] = 1.0f - row[x * channels];
        }
        }
    }
}

// Layouts the direct path does not take (palette, CMYK, bilevel, Lab, YCbCr …) go through
// libtiff's RGBA reader: 8-bit RGB, or RGBA with premultiplied alpha when the file has alpha.
// The pixels come out in stored order; the orientation is applied later like everywhere else.
// The reader stops at the first strip or tile it cannot decode: left to go on, it would leave
// that unit's pixels as the buffer held them and report success.
cv::Mat decodeThroughRgba(OpenTiff& file, const TiffLayout& layout, AlphaMode& alphaMode)
{
    TIFF* tiff = file.get();
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message))
        fail("unsupported TIFF layout");
    requireSaneDecodeSize(layout.width, layout.height, 4, 1);
    TIFFRGBAImage reader{};
    const int stopOnError = 1;
    if (!TIFFRGBAImageBegin(&reader, tiff, stopOnError, message))
        fail("unsupported TIFF layout");
    reader.req_orientation = reader.orientation;  // no flipping: stored row order
    cv::Mat rgba(static_cast<int>(layout.height), static_cast<int>(layout.width), CV_8UC4);
    file.messages->watchPixelReads();
    // Each 32-bit value packs R in the low byte, so in memory the bytes read R, G, B, A.
    int ok = TIFFRGBAImageGet(&reader, reinterpret_cast<std::uint32_t*>(rgba.data), layout.width, layout.height);
    bool hasAlpha = reader.alpha != 0;
    TIFFRGBAImageEnd(&reader);
    if (!ok || file.pixelsDamaged())
        fail("damaged TIFF data");
    if (hasAlpha) {
        alphaMode = AlphaMode::premultiplied;
        return rgba;
    }
    alphaMode = AlphaMode::none;
    cv::Mat rgb;
    cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
    return rgb;
}

}  // namespace

DecodedRaster decodeTiff(const std::filesystem::path& url, TiffDecodeMode mode)
{
    if (std::FILE* probe = std::fopen(url.c_str(), "rb"))
        std::fclose(probe);
    else
        throw RasterDecodeError(RasterDecodeError::Kind::unreadable, "cannot open file");
    OpenTiff tiff = openQuietly(url);
    if (!tiff)
        fail("not a TIFF file");
    const std::optional<TiffPicturePage> page = findPicturePage(tiff.get());
    if (!page)
        fail("TIFF whose picture's directory cannot be read");

    TiffLayout layout = readLayout(tiff.get());
    // libtiff reads the strips of a compression it has no codec for as errors, one by one:
    // refused before anything is sized for them.
    if (!TIFFIsCODECConfigured(layout.compression))
        fail("TIFF compressed by a method libtiff lacks");
    if (!unitsHoldTheirData(tiff.get(), layout)
        || (layout.compression == COMPRESSION_JPEG && !jpegFramesFillTheirUnits(tiff.get(), layout)))
        fail("TIFF strips or tiles claim more data than they store");
    DecodedRaster raster;
    raster.orientation = layout.orientation;
    std::uint32_t profileLength = 0;
    void* profile = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profileLength, &profile) && profile && profileLength > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(profile);
        raster.iccProfile.assign(bytes, bytes + profileLength);
    }

    if (layout.colourSamples == 0) {
        raster.pixels = decodeThroughRgba(tiff, layout, raster.alphaMode);
        return raster;
    }
    if (!prepareHandle(tiff.get(), layout))
        fail("unsupported TIFF layout");
    requireSaneDecodeSize(layout.width, layout.height, layout.outputChannels(), layout.bytesPerSample());
    // A strip or tile is decoded into a scratch buffer of its own size: refuse absurd ones too.
    requireSaneDecodeSize(layout.unitWidth, layout.unitHeight, layout.samplesPerUnitPixel(), layout.bytesPerSample());
    // Written once, by the strips' workers: on huge pages from 2 MB on. A 24-megapixel 16-bit
    // scan is 35 000 small pages, and on a virtual machine their first touch cost several times
    // the decoding itself.
    raster.pixels = allocateLargeMat(static_cast<int>(layout.height), static_cast<int>(layout.width),
                                     CV_MAKETYPE(layout.cvDepth(), layout.outputChannels()), hugePageSize);
    raster.alphaMode = layout.alphaMode;
    decodeUnits(url, tiff, *page, layout, raster.pixels, mode);
    if (layout.photometric == PHOTOMETRIC_MINISWHITE)
        invertMinIsWhite(raster.pixels);
    return raster;
}

}  // namespace brisane
