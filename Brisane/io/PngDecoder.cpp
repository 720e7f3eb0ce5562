#include "Brisane/io/PngDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <png.h>
#include <sys/stat.h>

#include "Brisane/io/ImageOrientation.h"
#include "Brisane/io/PngReadMessages.h"
#include "Brisane/platform/LargeMat.h"

namespace brisane {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void failQuietly(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

enum class Outcome { decoded, corrupt, tooLarge, tooShort };

// Whether every chunk the file lists fits in the file. libpng allocates (and clears) a text
// chunk whole at the length its header claims before reading it: a 158-byte file claiming a
// 1.4 GB chunk cost 13 s and 1.4 GB. Walks the chunk headers, then rewinds.
bool chunksFitInTheFile(std::FILE* file, std::uint64_t fileBytes)
{
    std::uint64_t offset = 8;  // after the signature
    bool fit = true;
    while (offset + 8 <= fileBytes) {
        unsigned char header[8];
        if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0 || std::fread(header, 1, 8, file) != 8) {
            fit = false;
            break;
        }
        std::uint64_t length = std::uint64_t{header[0]} << 24 | std::uint64_t{header[1]} << 16
            | std::uint64_t{header[2]} << 8 | header[3];
        std::uint64_t end = offset + 8 + length + 4;  // header, data, checksum
        if (end > fileBytes) {
            fit = false;
            break;
        }
        if (std::memcmp(header + 4, "IEND", 4) == 0)
            break;
        offset = end;
    }
    return std::fseek(file, 0, SEEK_SET) == 0 && fit;
}

// Deflate turns one stored byte into at most 1032 (a 258-byte match in two bits), so a file
// shorter than its filtered rows (a filter byte and the row's samples each) over 1032 cannot
// hold the picture its header claims: it is refused before anything is sized by the claim.
// Interlaced rows only add bytes.
bool canHoldItsRows(png_uint_32 width, png_uint_32 height, int samplesPerPixel, int bitDepth, std::uint64_t fileBytes)
{
    std::uint64_t rowBytes = (std::uint64_t{width} * static_cast<std::uint64_t>(samplesPerPixel * bitDepth) + 7) / 8;
    return (rowBytes + 1) * height / 1032 <= fileBytes;
}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngReadMessages messages;
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// A palette image's colours, as libpng's expansion would give them: red, green and blue of the
// entry, and its alpha from the transparency chunk (opaque past its end) when the image has one.
struct Palette {
    png_colorp colours = nullptr;
    int size = 0;
    png_bytep alphas = nullptr;
    int alphaCount = 0;

    bool hasAlpha() const { return alphaCount > 0; }
};

Palette readPalette(png_structp png, png_infop info)
{
    Palette palette;
    png_get_PLTE(png, info, &palette.colours, &palette.size);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_get_tRNS(png, info, &palette.alphas, &palette.alphaCount, nullptr);
    return palette;
}

// Replaces each row's indices (one byte each, at its start) by their colours, from the right so
// that no index is overwritten before it is read. An index past the end of the palette names no
// colour: the file is damaged (libpng would give black, and says nothing).
bool expandPaletteRows(cv::Mat& pixels, const Palette& palette)
{
    const int channels = pixels.channels();
    for (int y = 0; y < pixels.rows; ++y) {
        png_bytep row = pixels.ptr<png_byte>(y);
        for (int x = pixels.cols - 1; x >= 0; --x) {
            const int index = row[x];
            if (index >= palette.size)
                return false;
            png_bytep pixel = row + static_cast<std::size_t>(x) * channels;
            const png_color colour = palette.colours[index];
            if (channels == 4)
                pixel[3] = index < palette.alphaCount ? palette.alphas[index] : 255;
            pixel[2] = colour.blue;
            pixel[1] = colour.green;
            pixel[0] = colour.red;
        }
    }
    return true;
}

// The libpng part. What it fills lives in the caller's frame, so a longjmp out of libpng
// leaves nothing half-built here.
Outcome decodeStream(std::FILE* file, std::uint64_t fileBytes, PngReader* reader, DecodedRaster* raster,
                     std::vector<png_bytep>* rows)
{
    png_structp png = reader->png;
    png_infop info = reader->info;
    if (!chunksFitInTheFile(file, fileBytes))
        return Outcome::tooShort;
    if (setjmp(png_jmpbuf(png)))
        return Outcome::corrupt;
    png_init_io(png, file);
    png_read_info(png, info);

    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int colorType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    if (!canHoldItsRows(width, height, png_get_channels(png, info), bitDepth, fileBytes))
        return Outcome::tooShort;

    // A palette image is read as indices, a byte each, and expanded here, where an index is checked.
    const bool indexed = colorType == PNG_COLOR_TYPE_PALETTE;
    const Palette palette = indexed ? readPalette(png, info) : Palette{};
    if (indexed)
        png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (!indexed && png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_swap(png);  // PNG stores big-endian samples; the image holds native ones
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    int channels = indexed ? (palette.hasAlpha() ? 4 : 3) : png_get_channels(png, info);
    int bytesPerSample = png_get_bit_depth(png, info) == 16 ? 2 : 1;
    if (channels < 1 || channels > 4)
        return Outcome::corrupt;
    try {
        requireSaneDecodeSize(width, height, channels, bytesPerSample);
        // Written once: on huge pages from 2 MB on.
        raster->pixels = allocateLargeMat(static_cast<int>(height), static_cast<int>(width),
                                          CV_MAKETYPE(bytesPerSample == 2 ? CV_16U : CV_8U, channels), hugePageSize);
    } catch (...) {
        return Outcome::tooLarge;
    }

    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) && profile)
        raster->iccProfile.assign(profile, profile + profileLength);
    else if (png_get_valid(png, info, PNG_INFO_sRGB))
        raster->declaredSpace = NamedColorSpace::sRGB;

    rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        (*rows)[y] = raster->pixels.ptr<png_byte>(static_cast<int>(y));
    reader->messages.watchPixelReads();
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    if (reader->messages.pixelsDamaged() || (indexed && !expandPaletteRows(raster->pixels, palette)))
        return Outcome::corrupt;
    raster->alphaMode = channels == 2 || channels == 4 ? AlphaMode::straight : AlphaMode::none;
    return Outcome::decoded;
}

}  // namespace

DecodedRaster decodePng(const std::filesystem::path& url)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(url.c_str(), "rb"));
    if (!file)
        throw RasterDecodeError(RasterDecodeError::Kind::unreadable, "cannot open file");

    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reader.messages.handlerPointer(), failQuietly,
                                        PngReadMessages::onWarning);
    if (!reader.png)
        throw RasterDecodeError(RasterDecodeError::Kind::corrupt, "libpng unavailable");
    reader.info = png_create_info_struct(reader.png);
    if (!reader.info)
        throw RasterDecodeError(RasterDecodeError::Kind::corrupt, "libpng unavailable");

    DecodedRaster raster;
    std::vector<png_bytep> rows;
    struct stat status;
    if (::fstat(::fileno(file.get()), &status) != 0)
        throw RasterDecodeError(RasterDecodeError::Kind::unreadable, "cannot read file");
    switch (decodeStream(file.get(), static_cast<std::uint64_t>(status.st_size), &reader, &raster, &rows)) {
    case Outcome::decoded: break;
    case Outcome::tooLarge: throw RasterDecodeError(RasterDecodeError::Kind::corrupt, "PNG too large");
    case Outcome::tooShort: throw RasterDecodeError(RasterDecodeError::Kind::corrupt, "PNG data too short for its size");
    case Outcome::corrupt: throw RasterDecodeError(RasterDecodeError::Kind::corrupt, "damaged PNG");
    }
    file.reset();
    raster.orientation = readExifOrientation(url);
    return raster;
}

}  // namespace brisane
