#include "Brisane/io/HeaderLongEdge.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <libraw/libraw.h>
#include <tiffio.h>

#include "Brisane/io/BoundedRawFileStream.h"
#include "Brisane/io/HeifLibrary.h"
#include "Brisane/io/JpegFrameReader.h"
#include "Brisane/io/ImageContentType.h"
#include "Brisane/io/SourceFileTypes.h"
#include "Brisane/io/TiffPicturePage.h"

namespace brisane {

namespace {

struct Size {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

FileHandle openForReading(const std::filesystem::path& url)
{
    return FileHandle(std::fopen(url.c_str(), "rb"));
}

// --- JPEG: the frame header, read by libjpeg up to the first scan ---

std::optional<Size> jpegSize(const std::filesystem::path& url)
{
    FileHandle file = openForReading(url);
    struct stat status {};
    if (!file || ::fstat(fileno(file.get()), &status) != 0)
        return std::nullopt;
    const std::optional<JpegFrameSize> frame =
        JpegFrameReader(fileno(file.get())).frameAt(0, static_cast<std::uint64_t>(status.st_size));
    return frame ? std::optional(Size{frame->width, frame->height}) : std::nullopt;
}

// --- PNG: the IHDR chunk, which must come first. Read by hand: libpng reads every chunk
// before the first image data, and a text chunk may claim far more than the file holds. ---

std::uint32_t bigEndian32(const unsigned char* bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8)
           | std::uint32_t{bytes[3]};
}

std::optional<Size> pngSize(const std::filesystem::path& url)
{
    static constexpr std::array<unsigned char, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    FileHandle file = openForReading(url);
    std::array<unsigned char, 24> start{};
    if (!file || std::fread(start.data(), 1, start.size(), file.get()) != start.size())
        return std::nullopt;
    if (!std::equal(signature.begin(), signature.end(), start.begin()) || bigEndian32(&start[8]) != 13
        || std::memcmp(&start[12], "IHDR", 4) != 0)
        return std::nullopt;
    return Size{bigEndian32(&start[16]), bigEndian32(&start[20])};
}

// --- TIFF: the directory of the picture the decoder decodes ---

int ignoreTiffMessage(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

std::optional<Size> tiffSize(const std::filesystem::path& url)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, ignoreTiffMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreTiffMessage, nullptr);
    TIFF* tiff = TIFFOpenExt(url.c_str(), "r", options);
    TIFFOpenOptionsFree(options);
    if (!tiff)
        return std::nullopt;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const bool read = findPicturePage(tiff) && TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) == 1
                      && TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) == 1;
    TIFFClose(tiff);
    return read ? std::optional(Size{width, height}) : std::nullopt;
}

// --- HEIF: the primary image's item properties ---

std::optional<Size> heifSize(const std::filesystem::path& url)
{
    const HeifLibrary* heif = HeifLibrary::shared();
    if (!heif)
        return std::nullopt;
    std::unique_ptr<heif_context, decltype(HeifLibrary::heif_context_free)> context(heif->heif_context_alloc(),
                                                                                   heif->heif_context_free);
    if (!context || heif->heif_context_read_from_file(context.get(), url.c_str(), nullptr).code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* handle = nullptr;
    if (heif->heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok || !handle)
        return std::nullopt;
    const Size size{heif->heif_image_handle_get_width(handle), heif->heif_image_handle_get_height(handle)};
    heif->heif_image_handle_release(handle);
    return size;
}

// --- Camera RAW: the size LibRaw develops, known once the file is opened ---

std::optional<Size> rawSize(const std::filesystem::path& url)
{
    std::unique_ptr<BoundedRawFileStream> file;  // read by the processor: outlives it
    // LibRaw's processor is large (hundreds of kilobytes): never on the stack.
    auto processor = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    if (openRawFileBounded(*processor, url, file) != LIBRAW_SUCCESS)
        return std::nullopt;
    const auto& sizes = processor->imgdata.sizes;
    return Size{sizes.width, sizes.height};
}

std::optional<Size> headerSize(const std::filesystem::path& url)
{
    if (isRawFile(url))
        return rawSize(url);
    switch (detectImageContentType(url)) {
    case ImageContentType::jpeg: return jpegSize(url);
    case ImageContentType::png: return pngSize(url);
    case ImageContentType::tiff: return tiffSize(url);
    case ImageContentType::heif: return heifSize(url);
    case ImageContentType::unknown: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> headerLongEdge(const std::filesystem::path& url)
{
    try {
        const std::optional<Size> size = headerSize(url);
        if (!size || size->width <= 0 || size->height <= 0)
            return std::nullopt;
        return std::max(size->width, size->height);
    } catch (...) {
        return std::nullopt;  // a library's allocation failure or the like: no size known
    }
}

}  // namespace brisane
