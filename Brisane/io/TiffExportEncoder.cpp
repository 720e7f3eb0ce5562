#include "Brisane/io/TiffExportEncoder.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_group.h>
#include <tiffio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "Brisane/io/ByteDigest.h"
#include "Brisane/io/ExportMetadata.h"
#include "Brisane/io/LzwStripEncoder.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/ProgressiveWriteBack.h"
#include "Brisane/platform/SerialQueue.h"

namespace brisane {

namespace fs = std::filesystem;

namespace {

// Strips of about this many uncompressed bytes: small enough to spread even a small image over
// every processor, large enough that per-strip overhead and LZW's table resets stay small. At
// 512 KB a 0.24 MP positive made 3 strips and took 14–15 ms to write, at 128 KB 10–11 ms (a
// 2 MP one 33–40 against 30–35 ms); the files differ by a few dozen bytes.
constexpr std::size_t targetStripBytes = 128 * 1024;

int quietHandler(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;  // handled: a failed export is reported by its own error, not on the console
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

std::unique_ptr<TIFFOpenOptions, OptionsDeleter> quietOptions()
{
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quietHandler, nullptr);
    return options;
}

TiffHandle openTiff(const fs::path& file, const char* mode)
{
    auto options = quietOptions();
    return TiffHandle(TIFFOpenExt(file.c_str(), mode, options.get()));
}

// A float sample as the file stores it: clamped to 0…1 (NaN to 0) and scaled to 16 bits.
inline std::uint16_t sample16(float v)
{
    v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    return static_cast<std::uint16_t>(v * 65535.0f + 0.5f);
}

// Whether the alpha (last) sample of every pixel is stored full: such an image says all it
// has in its colour samples, so its alpha is not written.
bool storesOpaqueAlpha(const cv::Mat& pixels, StripScheduling scheduling)
{
    const int channels = pixels.channels();
    const int width = pixels.cols;
    auto rowIsOpaque = [&](int y) {
        switch (pixels.depth()) {
        case CV_8U: {
            const std::uint8_t* row = pixels.ptr<std::uint8_t>(y);
            std::uint8_t all = 0xff;
            for (int x = 0; x < width; ++x)
                all &= row[x * channels + channels - 1];
            return all == 0xff;
        }
        case CV_16U: {
            const std::uint16_t* row = pixels.ptr<std::uint16_t>(y);
            std::uint16_t all = 0xffff;
            for (int x = 0; x < width; ++x)
                all &= row[x * channels + channels - 1];
            return all == 0xffff;
        }
        default: {
            const float* row = pixels.ptr<float>(y);
            for (int x = 0; x < width; ++x)
                if (sample16(row[x * channels + channels - 1]) != 0xffff)
                    return false;
            return true;
        }
        }
    };
    if (scheduling == StripScheduling::sequential) {
        for (int y = 0; y < pixels.rows; ++y)
            if (!rowIsOpaque(y))
                return false;
        return true;
    }
    std::atomic<bool> opaque = true;
    tbb::parallel_for(tbb::blocked_range<int>(0, pixels.rows, 64), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y < rows.end() && opaque.load(std::memory_order_relaxed); ++y)
            if (!rowIsOpaque(y))
                opaque = false;
    });
    return opaque;
}

// The layout of the written file: the image and the samples per pixel written for it.
struct Layout {
    int width = 0;
    int height = 0;
    int channels = 0;        // samples per pixel in the file
    int sourceChannels = 0;  // channels of the image
    int bitsPerSample = 0;
    AlphaMode alpha = AlphaMode::none;
    std::size_t rowBytes = 0;
    int rowsPerStrip = 0;
    int stripCount = 0;

    Layout(const Image& image, int samplesPerPixel)
        : width(image.width()), height(image.height()), channels(samplesPerPixel), sourceChannels(image.channels()),
          bitsPerSample(image.depth() == PixelDepth::uint8 ? 8 : 16),
          alpha(samplesPerPixel == image.channels() ? image.alphaMode() : AlphaMode::none)
    {
        rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels) * (bitsPerSample / 8);
        rowsPerStrip = static_cast<int>(std::clamp<std::size_t>(targetStripBytes / std::max<std::size_t>(rowBytes, 1), 1,
                                                                static_cast<std::size_t>(std::max(height, 1))));
        stripCount = (height + rowsPerStrip - 1) / rowsPerStrip;
    }

    int rowsInStrip(int strip) const { return std::min(rowsPerStrip, height - strip * rowsPerStrip); }
    std::size_t stripBytes(int strip) const { return rowBytes * static_cast<std::size_t>(rowsInStrip(strip)); }
};

// The first `outChannels` samples of each of a row's pixels, converted by `convert`.
template <typename In, typename Out, typename Convert>
void copyRowSamples(const In* in, Out* out, int width, int inChannels, int outChannels, Convert convert)
{
    if (inChannels == outChannels) {
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(inChannels);
        for (std::size_t i = 0; i < count; ++i)
            out[i] = convert(in[i]);
        return;
    }
    for (int x = 0; x < width; ++x, in += inChannels, out += outChannels)
        for (int c = 0; c < outChannels; ++c)
            out[c] = convert(in[c]);
}

// The samples of one strip as they go into the file (the encoder's predictor works in place,
// so it always gets a copy).
void fillStrip(const cv::Mat& pixels, const Layout& layout, int strip, std::vector<std::uint8_t>& buffer)
{
    buffer.resize(layout.stripBytes(strip));
    const int first = strip * layout.rowsPerStrip;
    const int rows = layout.rowsInStrip(strip);
    auto same = [](auto v) { return v; };
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* out = buffer.data() + static_cast<std::size_t>(r) * layout.rowBytes;
        const int y = first + r;
        if (pixels.depth() == CV_32F)
            copyRowSamples(pixels.ptr<float>(y), reinterpret_cast<std::uint16_t*>(out), layout.width,
                           layout.sourceChannels, layout.channels, sample16);
        else if (layout.channels == layout.sourceChannels)
            std::memcpy(out, pixels.ptr(y), layout.rowBytes);
        else if (pixels.depth() == CV_16U)
            copyRowSamples(pixels.ptr<std::uint16_t>(y), reinterpret_cast<std::uint16_t*>(out), layout.width,
                           layout.sourceChannels, layout.channels, same);
        else
            copyRowSamples(pixels.ptr<std::uint8_t>(y), out, layout.width, layout.sourceChannels, layout.channels, same);
    }
}

void setImageFields(TIFF* tiff, const Layout& layout, int imageLength, int rowsPerStrip)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(layout.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(imageLength));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.channels);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    if (layout.alpha != AlphaMode::none) {
        std::uint16_t extra = layout.alpha == AlphaMode::premultiplied ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    } else if (layout.channels == 2 || layout.channels == 4) {
        std::uint16_t extra = EXTRASAMPLE_UNSPECIFIED;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(rowsPerStrip));
}

// MARK: Strips compressed on the processors

// What a worker needs to compress strips: the strip's samples and the encoder's table, both
// kept from strip to strip (fresh pages cost more than the compression of a small strip).
struct StripWorker {
    std::vector<std::uint8_t> samples;
    LzwStripEncoder encoder;
};

// The samples of `strip` through the horizontal predictor and LZW, as libtiff stores them.
void compressStrip(const cv::Mat& pixels, const Layout& layout, int strip, StripWorker& worker,
                   std::vector<std::uint8_t>& compressed)
{
    fillStrip(pixels, layout, strip, worker.samples);
    if (layout.bitsPerSample == 8)
        applyHorizontalPredictor(worker.samples.data(), layout.width, layout.channels, layout.rowsInStrip(strip));
    else
        applyHorizontalPredictor(reinterpret_cast<std::uint16_t*>(worker.samples.data()), layout.width, layout.channels,
                                 layout.rowsInStrip(strip));
    worker.encoder.encode(worker.samples.data(), worker.samples.size(), compressed);
}

// Writes a strip's compressed bytes, whose digest is `digest`, after those before it.
void writeCompressedStrip(TIFF* tiff, int strip, const std::vector<std::uint8_t>& bytes, std::uint64_t digest,
                          LzwTiffStrips& written, ProgressiveWriteBack& writeBack)
{
    if (TIFFWriteRawStrip(tiff, static_cast<std::uint32_t>(strip), const_cast<std::uint8_t*>(bytes.data()),
                          static_cast<tmsize_t>(bytes.size())) < 0)
        throw std::runtime_error("could not write a strip");
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, static_cast<std::uint32_t>(strip));
    written.offsets.push_back(offset);
    written.byteCounts.push_back(bytes.size());
    written.digests.push_back(digest);
    writeBack.writtenUpTo(offset + bytes.size());
}

// Compresses and writes the strips in order into the file `openFile` opens and readies for
// them, which it does when the first strip is about to be written: in parallel mode the first
// strips are compressed meanwhile.
LzwTiffStrips writeStrips(const std::function<TIFF*()>& openFile, const cv::Mat& pixels, const Layout& layout,
                          StripScheduling scheduling)
{
    LzwTiffStrips written;
    written.offsets.reserve(static_cast<std::size_t>(layout.stripCount));
    written.byteCounts.reserve(static_cast<std::size_t>(layout.stripCount));
    written.digests.reserve(static_cast<std::size_t>(layout.stripCount));
    TIFF* tiff = nullptr;
    std::optional<ProgressiveWriteBack> writeBack;
    auto write = [&](int strip, const std::vector<std::uint8_t>& bytes, std::uint64_t digest) {
        if (!tiff) {
            tiff = openFile();
            writeBack.emplace(TIFFFileno(tiff));
        }
        writeCompressedStrip(tiff, strip, bytes, digest, written, *writeBack);
    };
    if (scheduling == StripScheduling::sequential || layout.stripCount == 1) {
        StripWorker worker;
        std::vector<std::uint8_t> compressed;
        for (int strip = 0; strip < layout.stripCount; ++strip) {
            compressStrip(pixels, layout, strip, worker, compressed);
            write(strip, compressed, byteDigest(compressed.data(), compressed.size()));
        }
        return written;
    }
    // Strips in flight carry a buffer from a small pool, handed back once the strip is written.
    // Their digests are made on the workers too: the writer, in order, only writes. The buffers
    // are owned here, not by the strips in flight, which a failing pipeline drops.
    struct Compressed {
        int strip = 0;
        std::vector<std::uint8_t> bytes;
        std::uint64_t digest = 0;
    };
    std::vector<std::unique_ptr<Compressed>> buffers;
    std::vector<Compressed*> pool;
    std::mutex poolMutex;
    tbb::enumerable_thread_specific<StripWorker> workers;
    int next = 0;
    const std::size_t tokens = static_cast<std::size_t>(activeProcessorCount()) * 2;
    tbb::parallel_pipeline(
        tokens,
        tbb::make_filter<void, Compressed*>(tbb::filter_mode::serial_in_order,
                                            [&](tbb::flow_control& control) -> Compressed* {
                                                if (next >= layout.stripCount) {
                                                    control.stop();
                                                    return nullptr;
                                                }
                                                std::lock_guard lock(poolMutex);
                                                if (pool.empty()) {
                                                    buffers.push_back(std::make_unique<Compressed>());
                                                    pool.push_back(buffers.back().get());
                                                }
                                                Compressed* item = pool.back();
                                                pool.pop_back();
                                                item->strip = next++;
                                                return item;
                                            })
            & tbb::make_filter<Compressed*, Compressed*>(tbb::filter_mode::parallel,
                                                         [&](Compressed* item) {
                                                             compressStrip(pixels, layout, item->strip, workers.local(),
                                                                           item->bytes);
                                                             item->digest = byteDigest(item->bytes.data(), item->bytes.size());
                                                             return item;
                                                         })
            & tbb::make_filter<Compressed*, void>(tbb::filter_mode::serial_in_order, [&](Compressed* item) {
                  write(item->strip, item->bytes, item->digest);
                  std::lock_guard lock(poolMutex);
                  pool.push_back(item);
              }));
    return written;
}

// A file open for reading while it lives (-1 when it could not be opened).
struct ReadOnlyFile {
    explicit ReadOnlyFile(const fs::path& file) : descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFile()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    const int descriptor;
};

// Whether the `count` bytes at `offset` of the open file are the ones whose digest is `digest`.
// Read a piece at a time into a buffer that stays in the processor's cache: the file is in
// memory, and a strip-sized buffer would be fresh pages for every worker.
bool storedBytesMatch(int descriptor, std::uint64_t offset, std::uint64_t count, std::uint64_t digest)
{
    std::uint8_t piece[32 * 1024];
    ByteDigester digester;
    while (count > 0) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof piece));
        const ssize_t read = ::pread(descriptor, piece, wanted, static_cast<off_t>(offset));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return false;
        digester.update(piece, static_cast<std::size_t>(read));
        offset += static_cast<std::uint64_t>(read);
        count -= static_cast<std::uint64_t>(read);
    }
    return digester.finish() == digest;
}

}  // namespace

int lzwTiffSamplesPerPixel(const Image& image, StripScheduling scheduling)
{
    if (image.hasAlpha() && !image.isNull() && storesOpaqueAlpha(imagePixels(image), scheduling))
        return image.channels() - 1;
    return image.channels();
}

LzwTiffStrips writeLzwTiff(const Image& image, const std::vector<std::uint8_t>& iccProfile,
                           const ExportMetadata& metadata, const fs::path& file, StripScheduling scheduling)
{
    return writeLzwTiff(image, lzwTiffSamplesPerPixel(image, scheduling), iccProfile, metadata, file, scheduling);
}

namespace {

// Whether a TIFF of `image` can hold `samplesPerPixel` samples: its own, or all but an alpha.
bool isStorableSampleCount(const Image& image, int samplesPerPixel)
{
    return samplesPerPixel == image.channels() || (image.hasAlpha() && samplesPerPixel == image.channels() - 1);
}

}  // namespace

LzwTiffStrips writeLzwTiff(const Image& image, int samplesPerPixel, const std::vector<std::uint8_t>& iccProfile,
                           const ExportMetadata& metadata, const fs::path& file, StripScheduling scheduling)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw std::runtime_error("nothing to write");
    if (!isStorableSampleCount(image, samplesPerPixel))
        throw std::runtime_error("samples the image does not have");
    const cv::Mat& pixels = imagePixels(image);
    const Layout layout(image, samplesPerPixel);
    TiffHandle tiff;
    auto openFile = [&] {
        tiff = openTiff(file, "w");
        if (!tiff)
            throw std::runtime_error("could not create the file");
        // The EXIF directory goes first, so the main directory can point at it when it is written.
        std::uint64_t exifOffset = metadata.writeTiffExifDirectory(tiff.get(), image);
        setImageFields(tiff.get(), layout, layout.height, layout.rowsPerStrip);
        if (!iccProfile.empty())
            TIFFSetField(tiff.get(), TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(iccProfile.size()), iccProfile.data());
        metadata.setTiffTags(tiff.get());
        if (exifOffset != 0)
            TIFFSetField(tiff.get(), TIFFTAG_EXIFIFD, exifOffset);
        return tiff.get();
    };
    LzwTiffStrips written = writeStrips(openFile, pixels, layout, scheduling);
    written.samplesPerPixel = layout.channels;
    struct stat finished;
    if (!TIFFWriteDirectory(tiff.get()) || !TIFFFlush(tiff.get()) || ::fstat(TIFFFileno(tiff.get()), &finished) != 0)
        throw std::runtime_error("could not finish the file");
    written.fileBytes = static_cast<std::uint64_t>(finished.st_size);
    return written;
}

namespace {

// Whether the file's directory, read back, describes the image `writeLzwTiff` wrote: one image
// of the layout's size, samples, depth, compression, predictor and strips, each strip where and
// as long as it was written.
bool directoryMatches(const fs::path& file, const Layout& layout, const LzwTiffStrips& written)
{
    TiffHandle tiff = openTiff(file, "r");
    if (!tiff || TIFFNumberOfDirectories(tiff.get()) != 1)
        return false;
    std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
    std::uint16_t samples = 0, bits = 0, compression = 0, predictor = 0, planar = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)
        || !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples)
        || !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits)
        || !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression)
        || !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PREDICTOR, &predictor)
        || !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar)
        || !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip))
        return false;
    if (width != static_cast<std::uint32_t>(layout.width) || height != static_cast<std::uint32_t>(layout.height)
        || samples != layout.channels || bits != layout.bitsPerSample || compression != COMPRESSION_LZW
        || predictor != PREDICTOR_HORIZONTAL || planar != PLANARCONFIG_CONTIG
        || rowsPerStrip != static_cast<std::uint32_t>(layout.rowsPerStrip)
        || TIFFNumberOfStrips(tiff.get()) != static_cast<std::uint32_t>(layout.stripCount) || TIFFIsTiled(tiff.get()))
        return false;
    for (int strip = 0; strip < layout.stripCount; ++strip) {
        const auto index = static_cast<std::size_t>(strip);
        if (TIFFGetStrileByteCount(tiff.get(), static_cast<std::uint32_t>(strip)) != written.byteCounts[index]
            || TIFFGetStrileOffset(tiff.get(), static_cast<std::uint32_t>(strip)) != written.offsets[index])
            return false;
    }
    return true;
}

}  // namespace

bool verifyLzwTiff(const fs::path& file, const Image& image, const LzwTiffStrips& written, StripScheduling scheduling)
{
    try {
        if (image.isNull())
            return false;
        if (!isStorableSampleCount(image, written.samplesPerPixel))
            return false;
        const Layout layout(image, written.samplesPerPixel);
        const auto stripCount = static_cast<std::size_t>(layout.stripCount);
        if (written.offsets.size() != stripCount || written.byteCounts.size() != stripCount
            || written.digests.size() != stripCount)
            return false;
        const ReadOnlyFile stored(file);
        const int descriptor = stored.descriptor;
        struct stat status;
        if (descriptor < 0 || ::fstat(descriptor, &status) != 0
            || static_cast<std::uint64_t>(status.st_size) != written.fileBytes)
            return false;
        std::atomic<bool> good = true;
        // Each worker reads a run of strips' stored bytes where they were written and compares
        // them with the bytes that were encoded for them; the directory must say they are there.
        auto checkStrips = [&](int first, int last) {
            for (int strip = first; strip < last && good; ++strip) {
                const auto index = static_cast<std::size_t>(strip);
                if (!storedBytesMatch(descriptor, written.offsets[index], written.byteCounts[index],
                                      written.digests[index]))
                    good = false;
            }
        };
        if (scheduling == StripScheduling::sequential) {
            if (!directoryMatches(file, layout, written))
                return false;
            checkStrips(0, layout.stripCount);
            return good.load();
        }
        // The strips are read on the processors while this thread reads the directory.
        tbb::task_group strips;
        strips.run([&] {
            const int runs = std::min(layout.stripCount, activeProcessorCount() * 2);
            tbb::parallel_for(0, runs, [&](int run) {
                checkStrips(layout.stripCount * run / runs, layout.stripCount * (run + 1) / runs);
            });
        });
        bool directoryGood = false;
        try {
            directoryGood = directoryMatches(file, layout, written);
        } catch (...) {
        }
        if (!directoryGood)
            good = false;  // the strips' workers stop early
        strips.wait();
        return directoryGood && good;
    } catch (...) {
        return false;
    }
}

}  // namespace brisane
