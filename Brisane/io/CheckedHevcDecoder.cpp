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
#include "Brisane/io/HevcParameterSets.h"
#include "Brisane/io/FfmpegHevcDecoding.h"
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
    // The sequence parameter set of the data (every one in it the same), and why the data is
    // refused before it is decoded, or null.
    std::vector<std::uint8_t> sequenceUnit;
    std::optional<HevcSequenceParameters> sequence;
    const char* refusal = nullptr;
};

// Whether a NAL unit is a slice whose data ends in a run of 0xFF bytes, as storage reads where it
// was erased or never written. Both decoders decode such bytes in place of a slice's last blocks
// alike, into a whole picture whose slice ends where it should (the bin that ends a slice decodes
// as 1 from them), so that neither of them can tell; an encoder's arithmetic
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
    return "FFmpeg's HEVC decoder, checked by libde265's";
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
    // Its picture is not kept: the in-loop filters, which read nothing of the data, are left out
    // (about a third of its time, and it takes longer than FFmpeg).
    de265->de265_set_parameter_bool(checked->context, DE265_DECODER_PARAM_DISABLE_DEBLOCKING, 1);
    de265->de265_set_parameter_bool(checked->context, DE265_DECODER_PARAM_DISABLE_SAO, 1);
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

// Takes a sequence parameter set of the data: the first one, or the same bytes again. One the
// standard does not allow is never given to a decoder (libde265 prints some on the standard
// error); one that differs from the first would let a picture of another size than the one
// checked against its image item be decoded (HeifItemStructure.h).
void acceptSequenceParameters(CheckedDecoder& checked, std::span<const std::uint8_t> unit)
{
    if (!checked.sequence) {
        checked.sequence = readHevcSequenceParameters(unit);
        if (!checked.sequence)
            checked.refusal = "HEVC sequence parameters the standard does not allow";
        else
            checked.sequenceUnit.assign(unit.begin(), unit.end());
    } else if (!std::equal(unit.begin(), unit.end(), checked.sequenceUnit.begin(), checked.sequenceUnit.end())) {
        checked.refusal = "HEVC data whose sequence parameters change";
    }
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
        if (length > static_cast<std::uint32_t>(INT_MAX))
            return decoderError(heif_suberror_End_of_data, "an HEVC unit too long to decode");
        const std::span<const std::uint8_t> unit(bytes + at, length);
        if (hevcUnitType(unit) == hevcSequenceParameterSetType)
            acceptSequenceParameters(*checked, unit);
        if (checked->refusal) {
            at += length;
            continue;  // nothing more reaches the decoders
        }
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
heif_error describeColours(const CheckedDecoder& decoder, const HevcColourDescription& colours, heif_image* image)
{
    const HeifLibrary* heif = HeifLibrary::shared();
    heif_color_profile_nclx* nclx = heif->heif_nclx_color_profile_alloc();
    if (!nclx)
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "cannot describe the colours"};
    const heif_error settings[] = {
        heif->heif_nclx_color_profile_set_color_primaries(nclx, static_cast<std::uint16_t>(colours.primaries)),
        heif->heif_nclx_color_profile_set_transfer_characteristics(nclx,
                                                                   static_cast<std::uint16_t>(colours.transfer)),
        heif->heif_nclx_color_profile_set_matrix_coefficients(nclx, static_cast<std::uint16_t>(colours.matrix)),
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
    nclx->full_range_flag = static_cast<std::uint8_t>(colours.fullRange);
    heif->heif_image_set_nclx_color_profile(image, nclx);
    heif->heif_nclx_color_profile_free(nclx);
    return success;
}

// A copy of FFmpeg's picture as a libheif image, its planes under the channels libheif's own
// decoder gives them (luma and chroma; green, blue and red of a picture coded as RGB).
heif_error copyPicture(const CheckedDecoder& decoder, const FfmpegHevcDecoding& picture, heif_image** image)
{
    const HeifLibrary* heif = HeifLibrary::shared();
    const bool monochrome = picture.planeCount() == 1;
    const ShownPlane luma = picture.plane(0);
    heif_error error = heif->heif_image_create(luma.width, luma.height,
                                               monochrome ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                               static_cast<heif_chroma>(picture.chromaFormat()), image);
    if (error.code != heif_error_Ok)
        return error;
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int channel = 0; channel < picture.planeCount(); ++channel) {
        const ShownPlane source = picture.plane(channel);
        error = source.width > 0 && source.height > 0
            ? heif->heif_image_add_plane(*image, channels[channel], source.width, source.height,
                                         picture.bitsPerSample())
            : decoderError(heif_suberror_Invalid_image_size, "an HEVC plane without samples");
        if (error.code != heif_error_Ok) {
            heif->heif_image_release(*image);
            *image = nullptr;
            return error;
        }
        int targetStride = 0;
        std::uint8_t* target = heif->heif_image_get_plane(*image, channels[channel], &targetStride);
        const std::size_t rowBytes = static_cast<std::size_t>(source.width) * source.bytesPerSample;
        for (int y = 0; y < source.height; ++y)
            std::memcpy(target + static_cast<std::size_t>(y) * targetStride,
                        source.origin + static_cast<std::size_t>(y) * source.stride, rowBytes);
    }
    error = describeColours(decoder, picture.colours(), *image);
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

// libde265's decoding of what was pushed, for what it finds wrong with the data: its pictures are
// not kept. Why it finds the data damaged (an error, a warning of damage, no picture), or null.
const char* de265Finding(const CheckedDecoder& checked)
{
    const De265Library* de265 = De265Library::shared();
    de265->de265_flush_data(checked.context);
    bool pictures = false;
    int more = 0;
    do {
        more = 0;
        if (de265->de265_decode(checked.context, &more) != DE265_OK)
            return "HEVC decoder reported damaged data";
        if (de265->de265_get_next_picture(checked.context)) {
            pictures = true;
            de265->de265_release_next_picture(checked.context);
        }
    } while (more);
    if (warnedOfDamage(checked.context))
        return "HEVC decoder reported damaged data";
    return pictures ? nullptr : "HEVC data without a picture";
}

// Whether FFmpeg's picture is of the form and size its sequence parameters state.
bool pictureOfItsParameters(const FfmpegHevcDecoding& picture, const HevcSequenceParameters& sequence)
{
    const ShownPlane luma = picture.plane(0);
    const int chromaFormat = sequence.separateColourPlanes ? 0 : sequence.chromaFormat;
    return luma.width == sequence.shownWidth && luma.height == sequence.shownHeight
        && picture.chromaFormat() == chromaFormat && picture.bitsPerSample() == sequence.lumaBitDepth
        && (chromaFormat == 0 || sequence.chromaBitDepth == sequence.lumaBitDepth);
}

// FFmpeg's decoding of the pushed data, on a thread of its own while libde265 decodes it.
class FfmpegDecodingRun {
public:
    explicit FfmpegDecodingRun(std::span<const std::uint8_t> byteStream) : byteStream_(byteStream)
    {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            run();  // no thread to be had: decode here, before libde265
        }
    }
    ~FfmpegDecodingRun() { wait(); }
    FfmpegDecodingRun(const FfmpegDecodingRun&) = delete;
    FfmpegDecodingRun& operator=(const FfmpegDecodingRun&) = delete;

    const FfmpegHevcDecoding& result()
    {
        wait();
        return *result_;
    }

private:
    void run() noexcept { result_.emplace(FfmpegHevcDecoding::decode(byteStream_)); }
    void wait()
    {
        if (thread_.joinable())
            thread_.join();
    }

    std::span<const std::uint8_t> byteStream_;
    std::optional<FfmpegHevcDecoding> result_;
    std::thread thread_;
};

// Decodes what was pushed with FFmpeg and, at the same time, with libde265: FFmpeg's picture is
// the image where it reached every shown block, is of the size its parameters state, and neither
// decoder found the data damaged.
heif_error decodeImage(void* decoder, heif_image** image)
{
    auto* checked = static_cast<CheckedDecoder*>(decoder);
    *image = nullptr;
    if (checked->refusal)
        return decoderError(heif_suberror_Unspecified, checked->refusal);
    if (!checked->sequence)
        return decoderError(heif_suberror_Unspecified, "HEVC data without sequence parameters");
    FfmpegDecodingRun ffmpeg(checked->byteStream);
    const char* de265Failure = de265Finding(*checked);
    const FfmpegHevcDecoding& picture = ffmpeg.result();
    const char* failure = checked->sliceEndsErased ? "HEVC slice ending in erased bytes"
        : picture.failure()                        ? picture.failure()
        : de265Failure                             ? de265Failure
        : !pictureOfItsParameters(picture, *checked->sequence)
        ? "HEVC picture not of the size or form its parameters state"
        : nullptr;
    if (failure)
        return decoderError(heif_suberror_Unspecified, failure);
    return copyPicture(*checked, picture, image);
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
    "brisane-checked-hevc",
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
