#include "Brisane/io/TiffExportEncoder.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_pipeline.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "Brisane/io/ExportMetadata.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/SerialQueue.h"

namespace brisane {

namespace fs = std::filesystem;

namespace {

// Strips of about this many uncompressed bytes: small enough to spread a large image over
// every processor, large enough that per-strip overhead and LZW's table resets stay small.
constexpr std::size_t targetStripBytes = 512 * 1024;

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

// The layout of the written file, derived from the image alone.
struct Layout {
    int width = 0;
    int height = 0;
    int channels = 0;
    int bitsPerSample = 0;
    AlphaMode alpha = AlphaMode::none;
    std::size_t rowBytes = 0;
    int rowsPerStrip = 0;
    int stripCount = 0;

    explicit Layout(const Image& image)
        : width(image.width()), height(image.height()), channels(image.channels()),
          bitsPerSample(image.depth() == PixelDepth::uint8 ? 8 : 16), alpha(image.alphaMode())
    {
        rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels) * (bitsPerSample / 8);
        rowsPerStrip = static_cast<int>(std::clamp<std::size_t>(targetStripBytes / std::max<std::size_t>(rowBytes, 1), 1,
                                                                static_cast<std::size_t>(std::max(height, 1))));
        stripCount = (height + rowsPerStrip - 1) / rowsPerStrip;
    }

    int rowsInStrip(int strip) const { return std::min(rowsPerStrip, height - strip * rowsPerStrip); }
    std::size_t stripBytes(int strip) const { return rowBytes * static_cast<std::size_t>(rowsInStrip(strip)); }
};

// The samples of one strip as they go into the file (the encoder's predictor works in place,
// so it always gets a copy).
void fillStrip(const cv::Mat& pixels, const Layout& layout, int strip, std::vector<std::uint8_t>& buffer)
{
    buffer.resize(layout.stripBytes(strip));
    const int first = strip * layout.rowsPerStrip;
    const int rows = layout.rowsInStrip(strip);
    for (int r = 0; r < rows; ++r) {
        std::uint8_t* out = buffer.data() + static_cast<std::size_t>(r) * layout.rowBytes;
        const int y = first + r;
        if (pixels.depth() == CV_32F) {
            const float* in = pixels.ptr<float>(y);
            auto* samples = reinterpret_cast<std::uint16_t*>(out);
            const std::size_t count = static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.channels);
            for (std::size_t i = 0; i < count; ++i) {
                float v = in[i];
                v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // NaN goes to 0
                samples[i] = static_cast<std::uint16_t>(v * 65535.0f + 0.5f);
            }
        } else {
            std::memcpy(out, pixels.ptr(y), layout.rowBytes);
        }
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

// MARK: One strip compressed in memory

// A growable in-memory file for libtiff's client interface.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    std::uint64_t position = 0;

    static tmsize_t read(thandle_t handle, void* data, tmsize_t size)
    {
        auto* file = static_cast<MemoryFile*>(handle);
        std::uint64_t available = file->position < file->bytes.size() ? file->bytes.size() - file->position : 0;
        std::uint64_t count = std::min<std::uint64_t>(available, static_cast<std::uint64_t>(size));
        std::memcpy(data, file->bytes.data() + file->position, count);
        file->position += count;
        return static_cast<tmsize_t>(count);
    }
    static tmsize_t write(thandle_t handle, void* data, tmsize_t size)
    {
        auto* file = static_cast<MemoryFile*>(handle);
        std::uint64_t end = file->position + static_cast<std::uint64_t>(size);
        if (end > file->bytes.size())
            file->bytes.resize(end);
        std::memcpy(file->bytes.data() + file->position, data, static_cast<std::size_t>(size));
        file->position = end;
        return size;
    }
    static toff_t seek(thandle_t handle, toff_t offset, int whence)
    {
        auto* file = static_cast<MemoryFile*>(handle);
        std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<std::int64_t>(file->position)
                                                                         : static_cast<std::int64_t>(file->bytes.size());
        std::int64_t target = base + static_cast<std::int64_t>(offset);
        if (target < 0)
            return static_cast<toff_t>(-1);
        file->position = static_cast<std::uint64_t>(target);
        return file->position;
    }
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}
};

struct TiffCleaner {
    void operator()(TIFF* tiff) const { TIFFCleanup(tiff); }
};

// Compresses one strip exactly as libtiff would inside the whole file: a TIFF in memory
// holding just this strip, with the same fields, is given the strip and the bytes libtiff
// stores for it are taken out. The in-memory file's directory is never written.
std::vector<std::uint8_t> compressStrip(const cv::Mat& pixels, const Layout& layout, int strip)
{
    std::vector<std::uint8_t> samples;
    fillStrip(pixels, layout, strip, samples);
    MemoryFile memory;
    // LZW can expand noisy samples by a few percent; room for that and the header.
    memory.bytes.reserve(samples.size() + samples.size() / 4 + 4096);
    auto options = quietOptions();
    std::unique_ptr<TIFF, TiffCleaner> tiff(TIFFClientOpenExt("strip", "w", &memory, MemoryFile::read, MemoryFile::write,
                                                               MemoryFile::seek, MemoryFile::close, MemoryFile::size,
                                                               MemoryFile::map, MemoryFile::unmap, options.get()));
    if (!tiff)
        throw std::runtime_error("could not start a strip");
    const int rows = layout.rowsInStrip(strip);
    setImageFields(tiff.get(), layout, rows, rows);
    if (TIFFWriteEncodedStrip(tiff.get(), 0, samples.data(), static_cast<tmsize_t>(samples.size())) < 0)
        throw std::runtime_error("could not compress a strip");
    uint64_t* offsets = nullptr;
    uint64_t* byteCounts = nullptr;
    if (!TIFFGetField(tiff.get(), TIFFTAG_STRIPOFFSETS, &offsets) || !TIFFGetField(tiff.get(), TIFFTAG_STRIPBYTECOUNTS, &byteCounts)
        || offsets[0] + byteCounts[0] > memory.bytes.size())
        throw std::runtime_error("could not compress a strip");
    auto begin = memory.bytes.begin() + static_cast<std::ptrdiff_t>(offsets[0]);
    return {begin, begin + static_cast<std::ptrdiff_t>(byteCounts[0])};
}

void writeStrips(TIFF* tiff, const cv::Mat& pixels, const Layout& layout, StripScheduling scheduling)
{
    if (scheduling == StripScheduling::sequential || layout.stripCount == 1) {
        std::vector<std::uint8_t> samples;
        for (int strip = 0; strip < layout.stripCount; ++strip) {
            fillStrip(pixels, layout, strip, samples);
            if (TIFFWriteEncodedStrip(tiff, static_cast<std::uint32_t>(strip), samples.data(),
                                      static_cast<tmsize_t>(samples.size())) < 0)
                throw std::runtime_error("could not write a strip");
        }
        return;
    }
    struct Compressed {
        int strip;
        std::vector<std::uint8_t> bytes;
    };
    int next = 0;
    const std::size_t tokens = static_cast<std::size_t>(activeProcessorCount()) * 2;
    tbb::parallel_pipeline(
        tokens,
        tbb::make_filter<void, int>(tbb::filter_mode::serial_in_order,
                                    [&](tbb::flow_control& control) {
                                        if (next >= layout.stripCount) {
                                            control.stop();
                                            return 0;
                                        }
                                        return next++;
                                    })
            & tbb::make_filter<int, std::shared_ptr<Compressed>>(
                tbb::filter_mode::parallel,
                [&](int strip) {
                    return std::make_shared<Compressed>(Compressed{strip, compressStrip(pixels, layout, strip)});
                })
            & tbb::make_filter<std::shared_ptr<Compressed>, void>(
                tbb::filter_mode::serial_in_order, [&](const std::shared_ptr<Compressed>& compressed) {
                    if (TIFFWriteRawStrip(tiff, static_cast<std::uint32_t>(compressed->strip), compressed->bytes.data(),
                                          static_cast<tmsize_t>(compressed->bytes.size())) < 0)
                        throw std::runtime_error("could not write a strip");
                }));
}

}  // namespace

void writeLzwTiff(const Image& image, const std::vector<std::uint8_t>& iccProfile, const ExportMetadata& metadata,
                  const fs::path& file, StripScheduling scheduling)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw std::runtime_error("nothing to write");
    const cv::Mat& pixels = imagePixels(image);
    const Layout layout(image);
    TiffHandle tiff = openTiff(file, "w");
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
    writeStrips(tiff.get(), pixels, layout, scheduling);
    if (!TIFFWriteDirectory(tiff.get()) || !TIFFFlush(tiff.get()))
        throw std::runtime_error("could not finish the file");
}

bool verifyLzwTiff(const fs::path& file, const Image& image, StripScheduling scheduling)
{
    try {
        if (image.isNull())
            return false;
        const Layout layout(image);
        {
            TiffHandle tiff = openTiff(file, "r");
            if (!tiff || TIFFNumberOfDirectories(tiff.get()) != 1)
                return false;
            std::uint32_t width = 0, height = 0;
            std::uint16_t samples = 0, bits = 0, compression = 0;
            if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)
                || !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples)
                || !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits)
                || !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression))
                return false;
            if (width != static_cast<std::uint32_t>(layout.width) || height != static_cast<std::uint32_t>(layout.height)
                || samples != layout.channels || bits != layout.bitsPerSample || compression != COMPRESSION_LZW
                || TIFFNumberOfStrips(tiff.get()) != static_cast<std::uint32_t>(layout.stripCount) || TIFFIsTiled(tiff.get()))
                return false;
        }
        const cv::Mat& pixels = imagePixels(image);
        std::atomic<bool> good = true;
        // Each worker decodes a run of strips through a handle of its own.
        auto checkStrips = [&](int first, int last) {
            TiffHandle tiff = openTiff(file, "r");
            if (!tiff) {
                good = false;
                return;
            }
            std::vector<std::uint8_t> expected;
            std::vector<std::uint8_t> decoded;
            for (int strip = first; strip < last && good; ++strip) {
                fillStrip(pixels, layout, strip, expected);
                decoded.resize(expected.size());
                tmsize_t size = TIFFReadEncodedStrip(tiff.get(), static_cast<std::uint32_t>(strip), decoded.data(),
                                                     static_cast<tmsize_t>(decoded.size()));
                if (size != static_cast<tmsize_t>(expected.size()) || decoded != expected)
                    good = false;
            }
        };
        if (scheduling == StripScheduling::sequential) {
            checkStrips(0, layout.stripCount);
        } else {
            const int runs = std::min(layout.stripCount, activeProcessorCount() * 2);
            tbb::parallel_for(0, runs, [&](int run) {
                checkStrips(layout.stripCount * run / runs, layout.stripCount * (run + 1) / runs);
            });
        }
        return good;
    } catch (...) {
        return false;
    }
}

}  // namespace brisane
