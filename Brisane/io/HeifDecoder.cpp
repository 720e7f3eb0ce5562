#include "Brisane/io/HeifDecoder.h"

#include <cstdio>
#include <memory>

#include <libheif/heif.h>

namespace brisane {

namespace {

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

[[noreturn]] void fail(const char* detail)
{
    throw RasterDecodeError(RasterDecodeError::Kind::corrupt, detail);
}

std::optional<NamedColorSpace> declaredSpace(heif_image_handle* handle)
{
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx)
        return std::nullopt;
    std::optional<NamedColorSpace> space;
    if (nclx->color_primaries == heif_color_primaries_SMPTE_EG_432_1)
        space = NamedColorSpace::displayP3;
    else if (nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5)
        space = NamedColorSpace::sRGB;
    heif_nclx_color_profile_free(nclx);
    return space;
}

}  // namespace

DecodedRaster decodeHeif(const std::filesystem::path& url)
{
    if (std::FILE* probe = std::fopen(url.c_str(), "rb"))
        std::fclose(probe);
    else
        throw RasterDecodeError(RasterDecodeError::Kind::unreadable, "cannot open file");

    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context || heif_context_read_from_file(context.get(), url.c_str(), nullptr).code != heif_error_Ok)
        fail("not a HEIF file");
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle)
        fail("HEIF file without a primary image");
    std::unique_ptr<heif_image_handle, HandleRelease> handle(rawHandle);

    bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    bool deep = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8;
    int channels = alpha ? 4 : 3;
    requireSaneDecodeSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()),
                          channels, deep ? 2 : 1);

    DecodedRaster raster;
    if (heif_image_handle_get_color_profile_type(handle.get()) != heif_color_profile_type_not_present) {
        std::size_t size = heif_image_handle_get_raw_color_profile_size(handle.get());
        if (size > 0) {
            raster.iccProfile.resize(size);
            if (heif_image_handle_get_raw_color_profile(handle.get(), raster.iccProfile.data()).code != heif_error_Ok)
                raster.iccProfile.clear();
        }
    }
    raster.declaredSpace = declaredSpace(handle.get());

    heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                              : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    options->ignore_transformations = 0;  // rotation, mirroring and cropping of the file apply
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, chroma, options.get()).code != heif_error_Ok || !rawImage)
        fail("damaged HEIF data");
    std::unique_ptr<heif_image, ImageRelease> image(rawImage);

    int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || width <= 0 || height <= 0)
        fail("damaged HEIF data");
    requireSaneDecodeSize(width, height, channels, deep ? 2 : 1);

    cv::Mat stored(height, width, CV_MAKETYPE(deep ? CV_16U : CV_8U, channels), const_cast<std::uint8_t*>(plane),
                   static_cast<std::size_t>(stride));
    if (deep) {
        // High-bit-depth samples arrive in the low bits of 16-bit words: stretch to 0…65535.
        int bits = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
        double maximum = bits > 0 && bits < 16 ? double((1 << bits) - 1) : 65535.0;
        stored.convertTo(raster.pixels, stored.type(), 65535.0 / maximum);
    } else {
        raster.pixels = stored.clone();
    }
    raster.alphaMode = !alpha ? AlphaMode::none
        : heif_image_handle_is_premultiplied_alpha(handle.get()) ? AlphaMode::premultiplied
                                                                  : AlphaMode::straight;
    raster.orientation = 1;  // libheif has already turned the picture
    return raster;
}

}  // namespace brisane
