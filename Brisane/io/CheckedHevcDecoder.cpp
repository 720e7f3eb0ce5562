#include "Brisane/io/CheckedHevcDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include <libheif/heif_plugin.h>
#include <spdlog/spdlog.h>

#include "Brisane/io/AvCodecLibrary.h"
#include "Brisane/io/De265Library.h"
#include "Brisane/io/HeifLibrary.h"
#include "Brisane/io/IndependentHevcDecoding.h"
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

struct CheckedDecoder {
    de265_decoder_context* context = nullptr;
    bool strict = false;
    std::vector<std::uint8_t> byteStream;  // the same NAL units, each after a start code, for FFmpeg
    bool sliceEndsErased = false;
};

// Whether a NAL unit is a slice whose data ends in a run of 0xFF bytes, as storage reads where it
// was erased or never written. Both decoders decode such bytes in place of a slice's last blocks
// alike, into a whole picture whose slice ends where it should (the bin that ends a slice decodes
// as 1 from them), so that neither they nor their comparison can tell; an encoder's arithmetic
// coder, whose last byte holds the stop bit, ends a slice in eight 0xFF bytes by a chance of the
// order of one in 2^63.
bool endsInErasedBytes(std::span<const std::uint8_t> unit)
{
    constexpr std::size_t erasedRun = 8;
    const bool slice = !unit.empty() && (unit[0] >> 1 & 0x3F) < 32;  // the video coding layer's unit types
    return slice && unit.size() >= 2 + erasedRun
        && std::all_of(unit.end() - erasedRun, unit.end(), [](std::uint8_t byte) { return byte == 0xFF; });
}

const char* decoderName()
{
    return "libde265 HEVC decoder, checked against FFmpeg's";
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

constexpr std::uint8_t startCode[] = {0, 0, 0, 1};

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
        if (length > static_cast<std::uint32_t>(INT_MAX))
            return decoderError(heif_suberror_End_of_data, "an HEVC unit too long to decode");
        de265->de265_push_NAL(checked->context, bytes + at, static_cast<int>(length), 0, nullptr);
        checked->sliceEndsErased = checked->sliceEndsErased || endsInErasedBytes({bytes + at, length});
        try {
            checked->byteStream.insert(checked->byteStream.end(), std::begin(startCode), std::end(startCode));
            checked->byteStream.insert(checked->byteStream.end(), bytes + at, bytes + at + length);
        } catch (const std::bad_alloc&) {
            return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "cannot keep the HEVC data"};
        }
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

// libde265's decoding of what was pushed: the last picture it outputs, as with libheif's own
// decoder (a HEIF image item holds one), or an error. Damage libde265 warned of is an error.
heif_error decodeWithDe265(const CheckedDecoder& checked, heif_image** image)
{
    const HeifLibrary* heif = HeifLibrary::shared();
    const De265Library* de265 = De265Library::shared();
    de265->de265_flush_data(checked.context);
    int more = 0;
    do {
        more = 0;
        if (de265->de265_decode(checked.context, &more) != DE265_OK)
            break;
        if (const de265_image* picture = de265->de265_get_next_picture(checked.context)) {
            if (*image)
                heif->heif_image_release(*image);
            const heif_error error = copyPicture(checked, picture, image);
            de265->de265_release_next_picture(checked.context);
            if (error.code != heif_error_Ok)
                return error;
        }
    } while (more);
    const bool damaged = warnedOfDamage(checked.context);
    if (*image && damaged) {
        heif->heif_image_release(*image);
        *image = nullptr;
        return decoderError(heif_suberror_Unspecified, "HEVC decoder reported damaged data");
    }
    if (!*image)
        return decoderError(heif_suberror_Unspecified, "HEVC data without a picture");
    return success;
}

// Whether FFmpeg's shown samples of a plane are those of libde265's picture.
bool sameSamples(const heif_image* image, heif_channel channel, const ShownPlane& independent)
{
    const HeifLibrary* heif = HeifLibrary::shared();
    int stride = 0;
    const std::uint8_t* samples = heif->heif_image_get_plane_readonly(image, channel, &stride);
    if (!samples || heif->heif_image_get_width(image, channel) != independent.width
        || heif->heif_image_get_height(image, channel) != independent.height)
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(independent.width) * independent.bytesPerSample;
    for (int y = 0; y < independent.height; ++y)
        if (std::memcmp(samples + static_cast<std::size_t>(y) * stride,
                        independent.origin + static_cast<std::size_t>(y) * independent.stride, rowBytes)
            != 0)
            return false;
    return true;
}

// Whether FFmpeg made the same picture as libde265: the same planes of the same bit depth, sample
// for sample.
bool samePicture(const heif_image* image, const IndependentHevcDecoding& independent)
{
    const HeifLibrary* heif = HeifLibrary::shared();
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const int planes = heif->heif_image_get_chroma_format(image) == heif_chroma_monochrome ? 1 : 3;
    if (independent.planeCount() != planes
        || heif->heif_image_get_bits_per_pixel_range(image, heif_channel_Y) != independent.bitsPerSample())
        return false;
    for (int index = 0; index < planes; ++index)
        if (!sameSamples(image, channels[index], independent.plane(index)))
            return false;
    return true;
}

// FFmpeg's decoding of the pushed data, on a thread of its own while libde265 decodes it.
class IndependentDecodingRun {
public:
    explicit IndependentDecodingRun(std::span<const std::uint8_t> byteStream) : byteStream_(byteStream)
    {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            run();  // no thread to be had: decode here, before libde265
        }
    }
    ~IndependentDecodingRun() { wait(); }
    IndependentDecodingRun(const IndependentDecodingRun&) = delete;
    IndependentDecodingRun& operator=(const IndependentDecodingRun&) = delete;

    const IndependentHevcDecoding& result()
    {
        wait();
        return *result_;
    }

private:
    void run() noexcept { result_.emplace(IndependentHevcDecoding::decode(byteStream_)); }
    void wait()
    {
        if (thread_.joinable())
            thread_.join();
    }

    std::span<const std::uint8_t> byteStream_;
    std::optional<IndependentHevcDecoding> result_;
    std::thread thread_;
};

// Decodes what was pushed with libde265 and, at the same time, with FFmpeg: libde265's picture is
// the image only where FFmpeg's decoding reached every shown block and made the same picture.
heif_error decodeImage(void* decoder, heif_image** image)
{
    const HeifLibrary* heif = HeifLibrary::shared();
    auto* checked = static_cast<CheckedDecoder*>(decoder);
    *image = nullptr;
    IndependentDecodingRun independent(checked->byteStream);
    const heif_error error = decodeWithDe265(*checked, image);
    const IndependentHevcDecoding& check = independent.result();
    if (error.code != heif_error_Ok)
        return error;
    const char* failure = checked->sliceEndsErased ? "HEVC slice ending in erased bytes"
        : check.failure()                          ? check.failure()
        : !samePicture(*image, check)              ? "the two HEVC decoders made different pictures"
                                                   : nullptr;
    if (failure) {
        heif->heif_image_release(*image);
        *image = nullptr;
        return decoderError(heif_suberror_Unspecified, failure);
    }
    return success;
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
    if (!De265Library::shared() || !AvCodecLibrary::shared())
        return false;
    if (!AvCodecLibrary::shared()->avcodec_find_decoder(AV_CODEC_ID_HEVC)) {
        libraryLogger("Loader")->warn("HEIF files cannot be read: FFmpeg's libavcodec has no HEVC decoder");
        return false;
    }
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
