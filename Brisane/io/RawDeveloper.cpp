#include "Brisane/io/RawDeveloper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <libraw/libraw.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "Brisane/io/DecodedRaster.h"
#include "Brisane/io/ImageContentType.h"
#include "Brisane/io/ImageOrientation.h"
#include "Brisane/io/LoaderError.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/LargeMat.h"

namespace brisane {

namespace {

void noteDataError(void* flag, const char*, const int)
{
    *static_cast<bool*>(flag) = true;
}

void setDevelopmentOptions(libraw_output_params_t& options, RawDevelopmentScale scale)
{
    options.use_camera_wb = 1;       // as shot
    options.use_auto_wb = 0;
    options.no_auto_bright = 1;      // no automatic brightening
    options.bright = 1.0f;
    options.exp_correc = 0;          // no exposure change
    options.exp_shift = 1.0f;
    options.highlight = 0;           // clip highlights, no reconstruction
    options.threshold = 0;           // no wavelet noise reduction
    options.med_passes = 0;          // no median filter
    options.fbdd_noiserd = 0;        // no FBDD noise reduction
    options.half_size = scale == RawDevelopmentScale::half ? 1 : 0;
    // Patterned pixel grouping: on the CR2 and DNG samples it takes a third to a half of the
    // time of AHD (LibRaw's default) and stays within 52–55 dB of AHD's result with as much fine
    // detail; VNG is barely faster than AHD, DCB, DHT and AAHD slower, bilinear no faster than
    // this and visibly softer.
    options.user_qual = 2;
    options.four_color_rgb = 0;
    options.use_fuji_rotate = 1;     // square pixels for rotated-sensor cameras
    options.gamm[0] = 1.0;           // linear: the curve is applied after the colour conversion
    options.gamm[1] = 1.0;
    options.output_bps = 16;
    options.output_color = 0;        // camera colours; converted with rgb_cam below
    options.user_flip = -1;          // the file's own orientation, applied below
}

// LibRaw's flip (its own numbering of the eight orientations) as an EXIF orientation.
int exifOrientation(int flip)
{
    switch (flip) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 3;
    case 4: return 5;
    case 5: return 8;
    case 6: return 6;
    case 7: return 7;
    default: return 1;
    }
}

// The sRGB curve from linear [0, 1] to 16-bit codes, sampled finely enough (2^20 steps) that
// deep shadows, where the curve is steepest, keep every code.
constexpr int encodingSteps = 1 << 20;

const std::vector<std::uint16_t>& encodingTable()
{
    static const std::vector<std::uint16_t> table = [] {
        std::vector<std::uint16_t> values(encodingSteps + 1);
        for (int i = 0; i <= encodingSteps; ++i)
            values[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(
                std::lround(colorspace::srgbEncode(double(i) / encodingSteps) * 65535.0));
        return values;
    }();
    return table;
}

// Camera RGB (white balanced, 0…65535) → linear Display P3: LibRaw's camera-to-linear-sRGB
// matrix followed by the sRGB-to-Display-P3 matrix (both D65, rows of rgb_cam sum to 1, so
// the camera's white stays white).
std::array<std::array<float, 4>, 3> cameraToDisplayP3(const LibRaw& processor)
{
    Matrix3 toP3 = colorspace::conversionMatrix(NamedColorSpace::linearSRGB, NamedColorSpace::linearDisplayP3);
    const auto& rgbCam = processor.imgdata.color.rgb_cam;
    std::array<std::array<float, 4>, 3> matrix{};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += toP3(row, k) * rgbCam[k][column];
            matrix[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = static_cast<float>(sum / 65535.0);
        }
    return matrix;
}

// The developed pixels as encoded Display P3 RGBA, in stored orientation. After development
// LibRaw's image holds S.height rows of S.width pixels, tightly packed: half-size development,
// rotated-sensor turning and pixel-aspect stretching all leave width and height describing the
// buffer (S.iwidth may be stale afterwards, so it is not used as the stride).
cv::Mat encodeDisplayP3(const LibRaw& processor)
{
    const auto& sizes = processor.imgdata.sizes;
    int width = sizes.width, height = sizes.height, stride = sizes.width;
    int colours = std::clamp(processor.imgdata.idata.colors, 1, 4);
    auto matrix = cameraToDisplayP3(processor);
    const auto& table = encodingTable();
    const auto* image = processor.imgdata.image;
    // Written once by every processor: on huge pages, whose faults cost a fraction of 4 KB ones.
    cv::Mat rgba = allocateLargeMat(height, width, CV_16UC4, std::size_t(8) << 20);
    tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) {
            auto* out = rgba.ptr<std::uint16_t>(y);
            const auto* in = image + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
            for (int x = 0; x < width; ++x, out += 4) {
                for (int c = 0; c < 3; ++c) {
                    float linear = 0;
                    for (int k = 0; k < colours; ++k)
                        linear += matrix[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)] * in[x][k];
                    // Out-of-gamut and over-range values clip: the image is a 16-bit bitmap.
                    float clamped = std::clamp(linear, 0.0f, 1.0f);
                    // Rounded to the nearest step: below 2^20 a float holds the half exactly,
                    // so adding it and truncating is lround's result without its call.
                    out[c] = table[static_cast<std::size_t>(clamped * float(encodingSteps) + 0.5f)];
                }
                out[3] = 65535;
            }
        }
    });
    return rgba;
}

}  // namespace

RawDevelopment developRawFile(const std::filesystem::path& url, RawDevelopmentScale scale)
{
    RawDevelopment result;
    try {
        // LibRaw's processor is large (hundreds of kilobytes): never on the stack.
        auto processor = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
        bool dataError = false;
        processor->set_dataerror_handler(noteDataError, &dataError);
        setDevelopmentOptions(processor->imgdata.params, scale);

        if (processor->open_file(url.c_str()) != LIBRAW_SUCCESS) {
            result.outcome = RawDevelopment::Outcome::notRaw;
            return result;
        }
        const auto& sizes = processor->imgdata.sizes;
        // The raw photosites and the four-channel working image must both fit the limits.
        requireSaneDecodeSize(sizes.raw_width, sizes.raw_height, 1, 2);
        requireSaneDecodeSize(sizes.width, sizes.height, 4, 2);
        if (processor->unpack() != LIBRAW_SUCCESS || dataError)
            return result;
        if (processor->dcraw_process() != LIBRAW_SUCCESS || dataError || !processor->imgdata.image)
            return result;
        if (sizes.width <= 0 || sizes.height <= 0)
            return result;

        cv::Mat stored = encodeDisplayP3(*processor);
        cv::Mat upright = uprightPixels(stored, exifOrientation(sizes.flip));
        CV_Assert(upright.isContinuous());
        std::span<const std::uint16_t> samples(upright.ptr<std::uint16_t>(), upright.total() * 4);
        if (!hasNonBlackPixel(samples))
            return result;
        result.image = makeImage(upright, ColorSpace::displayP3(), AlphaMode::premultiplied);
        result.outcome = RawDevelopment::Outcome::developed;
    } catch (const std::exception&) {
        result.outcome = RawDevelopment::Outcome::failed;
    }
    return result;
}

std::optional<Image> developRaw(const std::filesystem::path& url)
{
    RawDevelopment development = developRawFile(url, RawDevelopmentScale::full);
    switch (development.outcome) {
    case RawDevelopment::Outcome::developed: return development.image;
    case RawDevelopment::Outcome::notRaw:
        if (hasNonRawImageContent(url))
            throw LoaderError::notRawContent(url);
        return std::nullopt;
    case RawDevelopment::Outcome::failed: return std::nullopt;
    }
    return std::nullopt;
}

bool hasNonBlackPixel(std::span<const std::uint16_t> rgba)
{
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (rgba[i] > 64 || rgba[i + 1] > 64 || rgba[i + 2] > 64)
            return true;
    return false;
}

}  // namespace brisane
