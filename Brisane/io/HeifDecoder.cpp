/*
 * Decodes the primary image of a HEIF file into interleaved 8-bit or 16-bit RGB or RGBA pixels,
 * with its colour profile and alpha mode. The file is read into memory, opened by libheif, and its
 * claimed size and item structure are checked before any pixels are decoded. Colour information
 * comes from the image handle, the pixels from the decoded image, whose size is checked again.
 * Failures leave as RasterDecodeError, and the owning pointers release what libheif handed out on
 * every path.
 */
#include "Brisane/io/HeifDecoder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>


#include "Brisane/io/HeifItemStructure.h"
#include "Brisane/io/HeifLibrary.h"

namespace brisane {

namespace {

// The deleters here use the shared library without a null check: their objects exist only once
// decodeHeif has found it loaded.
struct ContextFree {
    void operator()(heif_context* context) const { HeifLibrary::shared()->heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { HeifLibrary::shared()->heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { HeifLibrary::shared()->heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const
    {
        HeifLibrary::shared()->heif_decoding_options_free(options);
    }
};

// Reports the corrupt kind, for a library that cannot be loaded as well as for bad data; a file
// that cannot be opened is reported as unreadable instead.
[[noreturn]] void fail(const char* detail)
{
    throw RasterDecodeError(RasterDecodeError::Kind::corrupt, detail);
}

struct NclxFree {
    void operator()(heif_color_profile_nclx* nclx) const { HeifLibrary::shared()->heif_nclx_color_profile_free(nclx); }
};

// Goes by the primaries alone, not the transfer curve or matrix; primaries other than these two
// give no named space.
std::optional<NamedColorSpace> declaredSpace(heif_image_handle* handle)
{
    const HeifLibrary* heif = HeifLibrary::shared();
    heif_color_profile_nclx* received = nullptr;
    heif_error error = heif->heif_image_handle_get_nclx_color_profile(handle, &received);
    // libheif hands out the description together with an error when it names primaries it
    // does not know: it is ours to free either way.
    std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(received);
    if (error.code != heif_error_Ok || !nclx)
        return std::nullopt;
    if (nclx->color_primaries == heif_color_primaries_SMPTE_EG_432_1)
        return NamedColorSpace::displayP3;
    if (nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5)
        return NamedColorSpace::sRGB;
    return std::nullopt;
}

std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& url)
{
    std::ifstream in(url, std::ios::binary);
    if (!in)
        throw RasterDecodeError(RasterDecodeError::Kind::unreadable, "cannot open file");
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (in.bad())
        throw RasterDecodeError(RasterDecodeError::Kind::unreadable, "cannot read file");
    return bytes;
}

// A grid or an overlay is composed on a canvas libheif allocates and fills at full size: one
// whose canvas is far larger than the images it is made of (a few kilobytes can claim a
// near-gigapixel canvas) is refused before it is decoded. So is a primary image its coded
// pictures cannot fill: libheif would leave the rest as it allocated it.
void refuseUnfillableCanvas(std::span<const std::uint8_t> file, std::int64_t width, std::int64_t height)
{
    std::optional<HeifPrimaryItem> primary = readHeifPrimaryItem(file);
    if (!primary)
        fail("unreadable HEIF item structure");
    if (primary->uncovered)
        fail(primary->uncovered);
    if (!primary->isComposed())
        return;
    // Both sides come from int, so the 64-bit product cannot overflow; a negative side counts as
    // zero.
    auto canvas = static_cast<std::uint64_t>(std::max<std::int64_t>(width, 0) * std::max<std::int64_t>(height, 0));
    // Dividing the canvas avoids an overflow that multiplying the input area could cause. Were the
    // ratio 16 and the input area 100, a canvas of 1615 would pass (1615 / 16 = 100) and one of
    // 1616 would be refused (101). Zero input needs its own test, as a canvas smaller than the
    // ratio divides to 0 and would pass.
    if (primary->inputArea == 0 || canvas / maximumCanvasToInputAreaRatio > primary->inputArea)
        fail("HEIF canvas far larger than its images");
}

}  // namespace

DecodedRaster decodeHeif(const std::filesystem::path& url)
{
    const HeifLibrary* heif = HeifLibrary::shared();
    if (!heif)
        fail("the HEIF library cannot be loaded");
    // libheif reads these bytes in place, without a copy, so the vector is declared before the
    // context and is destroyed after it.
    const std::vector<std::uint8_t> file = readWholeFile(url);
    std::unique_ptr<heif_context, ContextFree> context(heif->heif_context_alloc());
    if (!context
        || heif->heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr).code
            != heif_error_Ok)
        fail("not a HEIF file");
    heif_image_handle* rawHandle = nullptr;
    if (heif->heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle)
        fail("HEIF file without a primary image");
    std::unique_ptr<heif_image_handle, HandleRelease> handle(rawHandle);

    bool alpha = heif->heif_image_handle_has_alpha_channel(handle.get()) != 0;
    bool deep = heif->heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8;
    int channels = alpha ? 4 : 3;
    const int canvasWidth = heif->heif_image_handle_get_width(handle.get());
    const int canvasHeight = heif->heif_image_handle_get_height(handle.get());
    requireSaneDecodeSize(canvasWidth, canvasHeight, channels, deep ? 2 : 1);
    refuseUnfillableCanvas(file, canvasWidth, canvasHeight);

    DecodedRaster raster;
    if (heif->heif_image_handle_get_color_profile_type(handle.get()) != heif_color_profile_type_not_present) {
        std::size_t size = heif->heif_image_handle_get_raw_color_profile_size(handle.get());
        if (size > 0) {
            raster.iccProfile.resize(size);
            // A profile that cannot be read does not fail the decoding: the raster goes on with an
            // empty one.
            if (heif->heif_image_handle_get_raw_color_profile(handle.get(), raster.iccProfile.data()).code
                != heif_error_Ok)
                raster.iccProfile.clear();
        }
    }
    raster.declaredSpace = declaredSpace(handle.get());

    // The little-endian layouts are viewed below as native 16-bit words, which fits a
    // little-endian host.
    heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                              : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif->heif_decoding_options_alloc());
    options->ignore_transformations = 0;  // rotation, mirroring and cropping of the file apply
    heif_image* rawImage = nullptr;
    if (heif->heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, chroma, options.get()).code
            != heif_error_Ok
        || !rawImage)
        fail("damaged HEIF data");
    std::unique_ptr<heif_image, ImageRelease> image(rawImage);

    int width = heif->heif_image_get_width(image.get(), heif_channel_interleaved);
    int height = heif->heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif->heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || width <= 0 || height <= 0)
        fail("damaged HEIF data");
    // The decoded image states its own size, which need not be the handle's, and the matrix below
    // is built from it.
    requireSaneDecodeSize(width, height, channels, deep ? 2 : 1);

    // Only a view of libheif's plane, with its row stride; the const_cast is there because cv::Mat
    // takes a mutable pointer, and nothing writes through it. Both branches below copy the
    // samples, so the raster does not depend on the image released at return.
    cv::Mat stored(height, width, CV_MAKETYPE(deep ? CV_16U : CV_8U, channels), const_cast<std::uint8_t*>(plane),
                   static_cast<std::size_t>(stride));
    if (deep) {
        // High-bit-depth samples arrive in the low bits of 16-bit words: stretch to 0…65535.
        int bits = heif->heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
        // For 10 bits the maximum is 1023 and the factor 65535 / 1023, so 1023 becomes 65535 and 0
        // stays 0. A range of 16 bits, or one outside 1 to 15, gives factor 1 and leaves the
        // samples unchanged.
        double maximum = bits > 0 && bits < 16 ? double((1 << bits) - 1) : 65535.0;
        stored.convertTo(raster.pixels, stored.type(), 65535.0 / maximum);
    } else {
        raster.pixels = stored.clone();
    }
    raster.alphaMode = !alpha ? AlphaMode::none
        : heif->heif_image_handle_is_premultiplied_alpha(handle.get()) ? AlphaMode::premultiplied
                                                                  : AlphaMode::straight;
    raster.orientation = 1;  // libheif has already turned the picture
    return raster;
}

}  // namespace brisane
