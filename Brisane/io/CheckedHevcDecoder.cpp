#include "Brisane/io/CheckedHevcDecoder.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <libheif/heif_plugin.h>
#include <spdlog/spdlog.h>

#include "Brisane/io/De265Library.h"
#include "Brisane/io/HeifLibrary.h"
#include "Brisane/io/UndecodedSamplePattern.h"
#include "Brisane/platform/Logging.h"

namespace brisane {

namespace {

// libheif takes the decoder of the highest priority for a format; its own HEVC decoder has 100.
constexpr int checkedDecoderPriority = 1000;
constexpr int checkedDecoderPluginVersion = 3;  // the plugin interface of libheif 1.14 on

constexpr heif_error success{heif_error_Ok, heif_suberror_Unspecified, "Success"};

heif_error decoderError(heif_suberror_code detail, const char* message)
{
    return {heif_error_Decoder_plugin_error, detail, message};
}

// The warnings of libde265 that say nothing of the picture's samples: the rest report damage it
// went on past (a substream not ending where its entry point says, a slice header out of range,
// a reference that does not exist, …), or that so many were given that the rest were dropped.
bool isHarmlessWarning(de265_error warning)
{
    switch (warning) {
    case DE265_WARNING_NO_WPP_CANNOT_USE_MULTITHREADING:     // decoded on one thread
    case DE265_WARNING_NUMBER_OF_THREADS_LIMITED_TO_MAXIMUM:  // decoded on fewer threads
        return true;
    default:
        return false;
    }
}

// One plane libde265 decodes into, laid with the pattern. Freed by the decoder's release of the
// picture that holds it (libde265 may swap planes between its pictures, the plane's record with
// them).
struct PatternedPlane {
    DecoderPlane plane;
    void* memory = nullptr;
};

// Samples past the end of a plane that libde265's vector code may read, as its own planes have.
constexpr std::size_t planePadding = 64;

PatternedPlane* allocatePatternedPlane(int width, int rows, int bytesPerSample, int alignment)
{
    const std::size_t strideSamples = (static_cast<std::size_t>(width) + alignment - 1) / alignment * alignment;
    auto* patterned = new (std::nothrow) PatternedPlane;
    if (!patterned)
        return nullptr;
    patterned->plane.stride = strideSamples * bytesPerSample;
    patterned->plane.rows = rows;
    patterned->plane.bytesPerSample = bytesPerSample;
    if (::posix_memalign(&patterned->memory, 16, patterned->plane.stride * rows + planePadding) != 0) {
        delete patterned;
        return nullptr;
    }
    patterned->plane.origin = static_cast<std::uint8_t*>(patterned->memory);
    layUndecodedSamplePattern(patterned->plane);
    return patterned;
}

void freePatternedPlane(PatternedPlane* patterned)
{
    if (patterned) {
        std::free(patterned->memory);
        delete patterned;
    }
}

// libde265's allocation of a picture: its planes as libde265 would make them (rows of whole
// multiples of the alignment it asks for), patterned.
int allocatePicture(de265_decoder_context*, de265_image_spec* spec, de265_image* picture, void*)
{
    const De265Library* de265 = De265Library::shared();
    const bool monochrome = spec->format == de265_image_format_mono8;
    const int chromaColumns = spec->format == de265_image_format_YUV444P8 ? 1 : 2;
    const int chromaRows = spec->format == de265_image_format_YUV420P8 ? 2 : 1;
    PatternedPlane* planes[3] = {nullptr, nullptr, nullptr};
    bool allocated = true;
    for (int channel = 0; channel < (monochrome ? 1 : 3) && allocated; ++channel) {
        const int width = channel == 0 ? spec->width : (spec->width + chromaColumns - 1) / chromaColumns;
        const int rows = channel == 0 ? spec->height : (spec->height + chromaRows - 1) / chromaRows;
        const int bytesPerSample = (de265->de265_get_bits_per_pixel(picture, channel) + 7) / 8;
        planes[channel] = allocatePatternedPlane(width, rows, bytesPerSample, spec->alignment);
        allocated = planes[channel] != nullptr;
    }
    if (!allocated) {
        for (PatternedPlane* plane : planes)
            freePatternedPlane(plane);
        return 0;
    }
    for (int channel = 0; channel < 3; ++channel) {  // libde265 takes the stride in bytes here
        PatternedPlane* plane = planes[channel];
        de265->de265_set_image_plane(picture, channel, plane ? plane->memory : nullptr,
                                     plane ? static_cast<int>(plane->plane.stride) : 0, plane);
    }
    return 1;
}

void releasePicture(de265_decoder_context*, de265_image* picture, void*)
{
    const De265Library* de265 = De265Library::shared();
    for (int channel = 0; channel < 3; ++channel)
        freePatternedPlane(static_cast<PatternedPlane*>(de265->de265_get_image_plane_user_data(picture, channel)));
}

de265_image_allocation patternedAllocation{allocatePicture, releasePicture};

// Whether the luma plane of an output picture still holds the pattern in a block it shows (every
// coded block writes all its samples of every plane, so the luma plane tells for all three).
// A picture whose plane is not one of this decoder's cannot be told: it counts as undecoded.
bool showsUndecodedBlock(const de265_image* picture)
{
    const De265Library* de265 = De265Library::shared();
    const auto* patterned = static_cast<const PatternedPlane*>(de265->de265_get_image_plane_user_data(picture, 0));
    int stride = 0;
    const std::uint8_t* shown = de265->de265_get_image_plane(picture, 0, &stride);
    if (!patterned || !shown || static_cast<std::size_t>(stride) != patterned->plane.stride)
        return true;
    const DecoderPlane& plane = patterned->plane;
    if (shown < plane.origin || shown >= plane.origin + plane.stride * plane.rows)
        return true;
    // libde265 shows the conformance window: its start within the plane gives the cropped rows
    // and columns.
    const auto offset = static_cast<std::size_t>(shown - plane.origin);
    VisibleArea visible;
    visible.top = static_cast<int>(offset / plane.stride);
    visible.left = static_cast<int>(offset % plane.stride) / plane.bytesPerSample;
    visible.width = de265->de265_get_image_width(picture, 0);
    visible.height = de265->de265_get_image_height(picture, 0);
    if (visible.top + visible.height > plane.rows
        || static_cast<std::size_t>(visible.left + visible.width) * plane.bytesPerSample > plane.stride)
        return true;
    return holdsUndecodedBlock(plane, visible);
}

struct CheckedDecoder {
    de265_decoder_context* context = nullptr;
    bool strict = false;
};

const char* decoderName()
{
    return "libde265 HEVC decoder, checked for undecoded blocks";
}

int supportsFormat(heif_compression_format format)
{
    return format == heif_compression_HEVC ? checkedDecoderPriority : 0;
}

heif_error newDecoder(void** decoder)
{
    const De265Library* de265 = De265Library::shared();
    auto* checked = new (std::nothrow) CheckedDecoder;
    if (!checked || !(checked->context = de265->de265_new_decoder())) {
        delete checked;
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "cannot make an HEVC decoder"};
    }
    de265->de265_set_image_allocation_functions(checked->context, &patternedAllocation, nullptr);
    de265->de265_start_worker_threads(checked->context, 1);  // as libheif's own decoder does
    *decoder = checked;
    return success;
}

void freeDecoder(void* decoder)
{
    auto* checked = static_cast<CheckedDecoder*>(decoder);
    De265Library::shared()->de265_free_decoder(checked->context);
    delete checked;
}

void setStrictDecoding(void* decoder, int strict)
{
    static_cast<CheckedDecoder*>(decoder)->strict = strict != 0;
}

// The item's data: NAL units, each after its length in four bytes.
heif_error pushData(void* decoder, const void* data, std::size_t size)
{
    const De265Library* de265 = De265Library::shared();
    auto* checked = static_cast<CheckedDecoder*>(decoder);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t at = 0;
    while (at < size) {
        if (size - at < 4)
            return decoderError(heif_suberror_End_of_data, "an HEVC unit's length runs past the data");
        const std::uint32_t length = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16
            | std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
        at += 4;
        if (length > size - at)
            return decoderError(heif_suberror_End_of_data, "an HEVC unit runs past the data");
        de265->de265_push_NAL(checked->context, bytes + at, static_cast<int>(length), 0, nullptr);
        at += length;
    }
    return success;
}

// The picture's colour description from its video usability information, as libheif's own
// decoder sets it: an undefined value is a warning on the image, or fails a strict decoding.
heif_error describeColours(const CheckedDecoder& decoder, const de265_image* picture, heif_image* image)
{
    const HeifLibrary* heif = HeifLibrary::shared();
    const De265Library* de265 = De265Library::shared();
    heif_color_profile_nclx* nclx = heif->heif_nclx_color_profile_alloc();
    if (!nclx)
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "cannot describe the colours"};
    const heif_error settings[] = {
        heif->heif_nclx_color_profile_set_color_primaries(
            nclx, static_cast<std::uint16_t>(de265->de265_get_image_colour_primaries(picture))),
        heif->heif_nclx_color_profile_set_transfer_characteristics(
            nclx, static_cast<std::uint16_t>(de265->de265_get_image_transfer_characteristics(picture))),
        heif->heif_nclx_color_profile_set_matrix_coefficients(
            nclx, static_cast<std::uint16_t>(de265->de265_get_image_matrix_coefficients(picture))),
    };
    for (const heif_error& setting : settings) {
        if (setting.code == heif_error_Ok)
            continue;
        if (decoder.strict) {
            heif->heif_nclx_color_profile_free(nclx);
            return setting;
        }
        heif->heif_image_add_decoding_warning(image, setting);
    }
    nclx->full_range_flag = static_cast<std::uint8_t>(de265->de265_get_image_full_range_flag(picture) != 0);
    heif->heif_image_set_nclx_color_profile(image, nclx);
    heif->heif_nclx_color_profile_free(nclx);
    return success;
}

// A copy of an output picture's planes as a libheif image.
heif_error copyPicture(const CheckedDecoder& decoder, const de265_image* picture, heif_image** image)
{
    const HeifLibrary* heif = HeifLibrary::shared();
    const De265Library* de265 = De265Library::shared();
    const de265_chroma chroma = de265->de265_get_chroma_format(picture);
    const bool monochrome = chroma == de265_chroma_mono;
    heif_error error = heif->heif_image_create(de265->de265_get_image_width(picture, 0),
                                               de265->de265_get_image_height(picture, 0),
                                               monochrome ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                               static_cast<heif_chroma>(chroma), image);
    if (error.code != heif_error_Ok)
        return error;
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const int bits = de265->de265_get_bits_per_pixel(picture, 0);
    for (int channel = 0; channel < (monochrome ? 1 : 3); ++channel) {
        const int width = de265->de265_get_image_width(picture, channel);
        const int height = de265->de265_get_image_height(picture, channel);
        if (de265->de265_get_bits_per_pixel(picture, channel) != bits)
            error = {heif_error_Unsupported_feature, heif_suberror_Unsupported_color_conversion,
                     "HEVC planes of different bit depths"};
        else if (width <= 0 || height <= 0)
            error = decoderError(heif_suberror_Invalid_image_size, "an HEVC plane without samples");
        else
            error = heif->heif_image_add_plane(*image, channels[channel], width, height, bits);
        if (error.code != heif_error_Ok) {
            heif->heif_image_release(*image);
            *image = nullptr;
            return error;
        }
        int sourceStride = 0, targetStride = 0;
        const std::uint8_t* source = de265->de265_get_image_plane(picture, channel, &sourceStride);
        std::uint8_t* target = heif->heif_image_get_plane(*image, channels[channel], &targetStride);
        const std::size_t rowBytes = static_cast<std::size_t>(width) * ((bits + 7) / 8);
        for (int y = 0; y < height; ++y)
            std::memcpy(target + static_cast<std::size_t>(y) * targetStride,
                        source + static_cast<std::size_t>(y) * sourceStride, rowBytes);
    }
    error = describeColours(decoder, picture, *image);
    if (error.code != heif_error_Ok) {
        heif->heif_image_release(*image);
        *image = nullptr;
    }
    return error;
}

// What libde265 warned of while decoding: whether any of it reports damage.
bool warnedOfDamage(de265_decoder_context* context)
{
    const De265Library* de265 = De265Library::shared();
    bool damage = false;
    for (de265_error warning = de265->de265_get_warning(context); warning != DE265_OK;
         warning = de265->de265_get_warning(context))
        damage = damage || !isHarmlessWarning(warning);
    return damage;
}

// Decodes what was pushed; the last picture libde265 outputs is the image, as with libheif's own
// decoder (a HEIF image item holds one).
heif_error decodeImage(void* decoder, heif_image** image)
{
    const HeifLibrary* heif = HeifLibrary::shared();
    const De265Library* de265 = De265Library::shared();
    auto* checked = static_cast<CheckedDecoder*>(decoder);
    *image = nullptr;
    de265->de265_flush_data(checked->context);
    heif_error error = success;
    bool undecoded = false;
    int more = 0;
    do {
        more = 0;
        if (de265->de265_decode(checked->context, &more) != DE265_OK)
            break;
        if (const de265_image* picture = de265->de265_get_next_picture(checked->context)) {
            if (*image)
                heif->heif_image_release(*image);
            undecoded = undecoded || showsUndecodedBlock(picture);
            error = copyPicture(*checked, picture, image);
            de265->de265_release_next_picture(checked->context);
            if (error.code != heif_error_Ok)
                return error;
        }
    } while (more);
    const bool damaged = warnedOfDamage(checked->context);
    if (*image && (undecoded || damaged)) {
        heif->heif_image_release(*image);
        *image = nullptr;
        return decoderError(heif_suberror_Unspecified, undecoded ? "HEVC picture with undecoded blocks"
                                                                 : "HEVC decoder reported damaged data");
    }
    if (!*image)
        return decoderError(heif_suberror_Unspecified, "HEVC data without a picture");
    return error;
}

const heif_decoder_plugin checkedDecoder{
    checkedDecoderPluginVersion,
    decoderName,
    nullptr,  // nothing to set up: libde265 sets itself up with its first decoder
    nullptr,
    supportsFormat,
    newDecoder,
    freeDecoder,
    pushData,
    decodeImage,
    setStrictDecoding,
    "brisane-checked-libde265",
};

}  // namespace

bool installCheckedHevcDecoder(const HeifLibrary& heif)
{
    if (!De265Library::shared())
        return false;
    // libheif registers its own decoders on its first initialisation, which is never undone here:
    // the checked one, registered after them, stays.
    heif_error error = heif.heif_init(nullptr);
    if (error.code == heif_error_Ok)
        error = heif.heif_register_decoder_plugin(&checkedDecoder);
    if (error.code != heif_error_Ok) {
        libraryLogger("Loader")->warn("HEIF files cannot be read: libheif refuses the checked HEVC decoder: {}",
                                      error.message ? error.message : "");
        return false;
    }
    return true;
}

}  // namespace brisane
