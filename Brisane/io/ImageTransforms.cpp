#include "Brisane/io/ImageTransforms.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include <opencv2/imgproc.hpp>
#include <tbb/parallel_for.h>

#include "Brisane/io/DecodeLanes.h"
#include "Brisane/io/ImageSizeLimits.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/LargeMat.h"

namespace brisane {

namespace {

int normalisedQuarterAngle(int degrees)
{
    int remainder = degrees % 360;
    return remainder < 0 ? remainder + 360 : remainder;
}

double fullScale(int depth)
{
    return depth == CV_8U ? 255.0 : depth == CV_16U ? 65535.0 : 1.0;
}

// Colour scaled by alpha, in 32-bit float at the source's own scale.
cv::Mat premultiplied(const cv::Mat& straight)
{
    cv::Mat work;
    straight.convertTo(work, CV_32F);
    std::vector<cv::Mat> planes;
    cv::split(work, planes);
    cv::Mat alpha = planes.back() / fullScale(straight.depth());
    for (std::size_t plane = 0; plane + 1 < planes.size(); ++plane)
        planes[plane] = planes[plane].mul(alpha);
    cv::merge(planes, work);
    return work;
}

// A matrix for a result or an intermediate written once. Its pages are touched for the first
// time here, and on a virtual machine a 4 KB page fault can cost some 20 µs: the 11 MB result of
// shrinking a scan to 2048 pixels took longer to fault in than to compute. From 2 MB on it
// therefore comes on huge pages.
cv::Mat freshMat(int rows, int cols, int type)
{
    return allocateLargeMat(rows, cols, type, hugePageSize);
}

// The shrunk samples rounded to 8 bits (as convertTo rounds and saturates), with an opaque alpha
// appended when the source has none, straight into the result: no whole-image intermediates.
cv::Mat eightBitWithAlpha(const cv::Mat& resized, double scale, bool hasAlpha)
{
    const int channels = resized.channels();
    const int outputChannels = hasAlpha ? channels : channels + 1;
    cv::Mat result = freshMat(resized.rows, resized.cols, CV_8UC(outputChannels));
    if (hasAlpha) {
        resized.convertTo(result, CV_8U, scale);
        return result;
    }
    tbb::parallel_for(tbb::blocked_range<int>(0, resized.rows, 16), [&](const tbb::blocked_range<int>& rows) {
        cv::Mat row(1, resized.cols, CV_8UC(channels));
        for (int y = rows.begin(); y != rows.end(); ++y) {
            resized.row(y).convertTo(row, CV_8U, scale);
            const std::uint8_t* in = row.ptr<std::uint8_t>();
            std::uint8_t* out = result.ptr<std::uint8_t>(y);
            for (int x = 0; x < resized.cols; ++x, in += channels, out += outputChannels) {
                for (int c = 0; c < channels; ++c)
                    out[c] = in[c];
                out[channels] = 255;
            }
        }
    });
    return result;
}

std::optional<Image> downsampleBody(const Image& image, int maxPixelSize)
{
    const cv::Mat& source = imagePixels(image);
    int longEdge = std::max(image.width(), image.height());
    double scale = static_cast<double>(maxPixelSize) / longEdge;
    int width = std::max(8, static_cast<int>(scale * image.width()));
    int height = std::max(8, static_cast<int>(scale * image.height()));
    if (!isSaneImageSize(width, height))
        return std::nullopt;

    // Resample premultiplied colour (so transparent pixels lend no colour to their
    // neighbours) with area averaging, the usual high-quality filter for shrinking.
    int depth = source.depth();
    cv::Mat work = image.alphaMode() == AlphaMode::straight ? premultiplied(source) : source;
    cv::Mat resized = freshMat(height, width, work.type());
    cv::resize(work, resized, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    cv::Mat eightBit = eightBitWithAlpha(resized, 255.0 / fullScale(depth), image.hasAlpha());
    return makeImage(std::move(eightBit), image.colorSpace(), AlphaMode::premultiplied);
}

// The affine map from source to output pixel indices that mirrors (optionally), turns
// counter-clockwise on screen by `degrees` about the source centre, and puts that centre at
// the output centre. Pixel centres sit at integer indices, so the centres are (size − 1) / 2.
cv::Mat turnMatrix(cv::Size input, cv::Size output, double degrees, bool mirrored)
{
    double radians = degrees * std::numbers::pi / 180.0;
    double c = std::cos(radians);
    double s = std::sin(radians);
    double m = mirrored ? -1.0 : 1.0;
    // Rows of R · M, where R = [[c, s], [−s, c]] turns counter-clockwise with y pointing down.
    double a = c * m, b = s;
    double d = -s * m, e = c;
    double inX = (input.width - 1) / 2.0, inY = (input.height - 1) / 2.0;
    double outX = (output.width - 1) / 2.0, outY = (output.height - 1) / 2.0;
    cv::Mat matrix = (cv::Mat_<double>(2, 3) << a, b, outX - (a * inX + b * inY), d, e, outY - (d * inX + e * inY));
    return matrix;
}

std::optional<Image> rotateBody(const Image& image, int degrees, bool mirrored)
{
    int angle = normalisedQuarterAngle(degrees);
    if (angle == 0 && !mirrored)
        return image;
    const cv::Mat& source = imagePixels(image);
    cv::Mat flipped;
    if (mirrored) {
        flipped = freshMat(source.rows, source.cols, source.type());
        cv::flip(source, flipped, 1);
    } else {
        flipped = source;
    }

    const bool swapped = angle == 90 || angle == 270;
    cv::Mat turned = angle == 0 ? cv::Mat()
                                : freshMat(swapped ? flipped.cols : flipped.rows, swapped ? flipped.rows : flipped.cols,
                                           flipped.type());
    switch (angle) {
    case 0: turned = flipped; break;
    case 90: cv::rotate(flipped, turned, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    case 180: cv::rotate(flipped, turned, cv::ROTATE_180); break;
    case 270: cv::rotate(flipped, turned, cv::ROTATE_90_CLOCKWISE); break;
    default:
        // Any other angle keeps the input size; the corners that leave it are cut off.
        cv::warpAffine(flipped, turned, turnMatrix(flipped.size(), flipped.size(), angle, false), flipped.size(),
                       cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        break;
    }
    return makeImage(std::move(turned), image.colorSpace(), image.alphaMode());
}

std::optional<Image> straightenBody(const Image& image, int degrees, double straightenDegrees, bool mirrored)
{
    if (!std::isfinite(straightenDegrees))
        return std::nullopt;
    double straighten = std::clamp(straightenDegrees, -45.0, 45.0);
    if (straighten == 0)
        return rotateBody(image, degrees, mirrored);

    int angle = normalisedQuarterAngle(degrees);
    bool swapped = angle == 90 || angle == 270;
    double turnedWidth = swapped ? image.height() : image.width();
    double turnedHeight = swapped ? image.width() : image.height();
    double radians = straighten * std::numbers::pi / 180.0;
    double c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
    // std::lround rounds halves away from zero.
    long width = std::max(1L, std::lround(c * turnedWidth + s * turnedHeight));
    long height = std::max(1L, std::lround(s * turnedWidth + c * turnedHeight));
    if (!isSaneImageSize(width, height))
        return std::nullopt;

    const cv::Mat& source = imagePixels(image);
    cv::Size output(static_cast<int>(width), static_cast<int>(height));
    cv::Mat turned = freshMat(output.height, output.width, source.type());
    cv::warpAffine(source, turned, turnMatrix(source.size(), output, straighten + angle, mirrored), output,
                   cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return makeImage(std::move(turned), image.colorSpace(), image.alphaMode());
}

// A result that cannot be made (memory, an OpenCV refusal) is nothing, never an exception.
template <typename Body>
std::optional<Image> guarded(const Image& image, Body body)
{
    if (image.isNull() || !isSaneImageSize(image.width(), image.height()))
        return std::nullopt;
    try {
        return body();
    } catch (const cv::Exception&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<Image> downsample(const Image& image, int maxPixelSize)
{
    if (!image.isNull() && maxPixelSize >= std::max(image.width(), image.height()))
        return image;
    return guarded(image, [&] { return downsampleBody(image, maxPixelSize); });
}

std::optional<Image> rotate(const Image& image, int degrees, bool mirrored)
{
    return guarded(image, [&] { return rotateBody(image, degrees, mirrored); });
}

std::optional<Image> rotate(const Image& image, int degrees, double straightenDegrees, bool mirrored)
{
    return guarded(image, [&] { return straightenBody(image, degrees, straightenDegrees, mirrored); });
}

std::optional<Image> downsampled(const Image& image, int maxPixelSize)
{
    return DecodeLanes::shared().runOnNextLightLane([&] { return downsample(image, maxPixelSize); });
}

std::optional<Image> rotated(const Image& image, int degrees, bool mirrored)
{
    return DecodeLanes::shared().runOnNextLightLane([&] { return rotate(image, degrees, mirrored); });
}

std::optional<Image> rotated(const Image& image, int degrees, double straightenDegrees, bool mirrored)
{
    return DecodeLanes::shared().runOnNextLightLane(
        [&] { return rotate(image, degrees, straightenDegrees, mirrored); });
}

}  // namespace brisane
