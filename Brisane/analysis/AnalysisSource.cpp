#include "Brisane/analysis/AnalysisSource.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "Brisane/analysis/AnalysisColourMatcher.h"
#include "Brisane/analysis/AreaAveraging.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/LargeMat.h"
#include "Brisane/platform/Logging.h"
#include "Brisane/platform/OnceIsolated.h"

namespace brisane {

RasterSize analysisRasterSize(int sourceWidth, int sourceHeight, double longEdge, int minimumSide)
{
    const double scale = std::min(longEdge / static_cast<double>(std::max(sourceWidth, sourceHeight)), 1.0);
    auto side = [&](int length) {
        int scaled = static_cast<int>(scale * static_cast<double>(length));
        return scaled <= minimumSide ? minimumSide : scaled;
    };
    return {side(sourceWidth), side(sourceHeight)};
}

namespace {

// One row of the shrunk source (colour channels, then alpha when there is one, premultiplied)
// as 16-bit premultiplied RGBA in the matcher's target space.
void drawRow(const float* p, int width, int colorChannels, bool hasAlpha, const AnalysisColourMatcher& matcher,
             std::uint16_t* samples)
{
    const int channels = colorChannels + (hasAlpha ? 1 : 0);
    const std::size_t count = static_cast<std::size_t>(width);
    std::vector<float> colour(count * static_cast<std::size_t>(colorChannels));
    std::vector<float> alpha(count, 1.0f);
    for (std::size_t x = 0; x < count; ++x, p += channels) {
        float a = hasAlpha ? std::clamp(p[colorChannels], 0.0f, 1.0f) : 1.0f;
        alpha[x] = a;
        for (int c = 0; c < colorChannels; ++c)
            colour[x * colorChannels + c] = hasAlpha ? (a > 0 ? p[c] / a : 0.0f) : p[c];
    }
    std::vector<double> matched(count * 3);
    matcher.match(colour.data(), count, matched.data());
    auto code = [](double v) {
        if (!(v > 0.0))
            return std::uint16_t(0);
        return static_cast<std::uint16_t>(std::lround(std::min(v, 1.0) * 65535.0));
    };
    for (std::size_t i = 0; i < count; ++i) {
        const double a = alpha[i];
        for (int c = 0; c < 3; ++c)
            samples[i * 4 + c] = code(matched[i * 3 + c] * a);
        samples[i * 4 + 3] = code(a);
    }
}

}  // namespace

struct AnalysisSource::Data {
    Image image;
    cv::Rect region;
    // Colour channels (1 gray or 3 RGB) plus alpha when there is one, premultiplied, as 8-bit,
    // 16-bit or float samples; set up at the first drawing. An 8-bit source is averaged into
    // 16-bit rasters, so that the dense end keeps its gradations.
    std::once_flag prepareOnce;
    cv::Mat prepared;
    double sampleScale = 1.0;  // shrunk sample → 0…1
    // The 16-bit copy of 8-bit prepared pixels, made only for the sizes that OpenCV resizes.
    std::once_flag wideOnce;
    cv::Mat wide;
    // For large sources, the prepared pixels shrunk once by area averaging to at most
    // `reducedLongEdge` pixels; every raster (at most 1024 on the long edge) is then averaged
    // from this copy instead of from the whole source. Measured on a 24-megapixel scan, the
    // four rasters of one analysis cost four full passes over the source otherwise.
    static constexpr int reducedLongEdge = 2048;
    std::once_flag reduceOnce;
    cv::Mat reduced;
    int colorChannels = 3;
    bool hasAlpha = false;
    // The source shrunk to each raster size drawn so far: rasters of one size in two spaces
    // (the analysis draws the 256-pixel raster in Display P3 and in sRGB) share one shrinking.
    struct Shrunk {
        std::once_flag once;
        cv::Mat pixels;
    };
    std::mutex shrunkMutex;
    std::map<std::pair<int, int>, std::shared_ptr<Shrunk>> shrunk;
    // The colour matching into each target space, set up at its first drawing. The analysis
    // draws into two spaces at once, so each space's matching is set up under its own once.
    struct Matching {
        std::once_flag once;
        std::optional<AnalysisColourMatcher> matcher;
    };
    std::mutex matchersMutex;
    std::map<NamedColorSpace, std::shared_ptr<Matching>> matchers;

    // `from` (the prepared pixels or the reduced copy) shrunk to `size` by area averaging.
    cv::Mat shrunkTo(const cv::Mat& from, cv::Size size)
    {
        if (std::optional<cv::Mat> shrunk = shrinkByAreaAveraging(from, size))
            return std::move(*shrunk);
        cv::Mat result;
        if (from.depth() != CV_8U) {
            cv::resize(from, result, size, 0, 0, cv::INTER_AREA);
        } else if (from.size() == size) {
            from.convertTo(result, CV_MAKETYPE(CV_16U, from.channels()), 257.0);
        } else {
            onceIsolated(wideOnce, [&] { wide = widened(from); });
            cv::resize(wide, result, size, 0, 0, cv::INTER_AREA);
        }
        return result;
    }

    // 8-bit pixels as 16-bit ones (times 257). The copy is twice the source, and its fresh pages
    // cost more than the conversion itself: it goes on huge pages, converted in bands of rows
    // on the processors.
    static cv::Mat widened(const cv::Mat& pixels)
    {
        const int type = CV_MAKETYPE(CV_16U, pixels.channels());
        cv::Mat copy = allocateLargeMat(pixels.rows, pixels.cols, type, std::size_t(8) << 20);
        tbb::parallel_for(tbb::blocked_range<int>(0, pixels.rows, 32), [&](const tbb::blocked_range<int>& rows) {
            cv::Mat band = copy.rowRange(rows.begin(), rows.end());
            pixels.rowRange(rows.begin(), rows.end()).convertTo(band, type, 257.0);
        });
        return copy;
    }

    std::shared_ptr<Shrunk> shrunkEntry(int width, int height)
    {
        std::lock_guard lock(shrunkMutex);
        std::shared_ptr<Shrunk>& entry = shrunk[{width, height}];
        if (!entry)
            entry = std::make_shared<Shrunk>();
        return entry;
    }

    std::optional<AnalysisColourMatcher> matcher(NamedColorSpace target)
    {
        std::shared_ptr<Matching> entry;
        {
            std::lock_guard lock(matchersMutex);
            std::shared_ptr<Matching>& slot = matchers[target];
            if (!slot)
                slot = std::make_shared<Matching>();
            entry = slot;
        }
        onceIsolated(entry->once,
                     [&] { entry->matcher = AnalysisColourMatcher::make(image.colorSpace(), colorChannels, target); });
        return entry->matcher;
    }

    void prepare()
    {
        const cv::Mat& all = imagePixels(image);
        cv::Mat pixels = all(region);
        const int channels = pixels.channels();
        colorChannels = channels <= 2 ? 1 : 3;
        hasAlpha = (channels == 2 || channels == 4) && image.alphaMode() != AlphaMode::none;
        const bool straight = hasAlpha && image.alphaMode() == AlphaMode::straight;

        // Keep only the channels the drawing uses (a fourth channel that is not alpha is dropped).
        const int kept = colorChannels + (hasAlpha ? 1 : 0);
        cv::Mat used;
        if (kept == channels) {
            used = pixels;
        } else {
            used.create(pixels.size(), CV_MAKETYPE(pixels.depth(), kept));
            std::vector<int> pairs;
            for (int c = 0; c < kept; ++c) {
                pairs.push_back(c);
                pairs.push_back(c);
            }
            cv::mixChannels(&pixels, 1, &used, 1, pairs.data(), static_cast<std::size_t>(kept));
        }

        if (straight) {
            // Premultiply before averaging, as drawing over transparent black does.
            double scale = used.depth() == CV_8U ? 1.0 / 255.0 : used.depth() == CV_16U ? 1.0 / 65535.0 : 1.0;
            used.convertTo(prepared, CV_MAKETYPE(CV_32F, kept), scale);
            for (int y = 0; y < prepared.rows; ++y) {
                float* p = prepared.ptr<float>(y);
                for (int x = 0; x < prepared.cols; ++x, p += kept)
                    for (int c = 0; c < colorChannels; ++c)
                        p[c] *= p[colorChannels];
            }
            sampleScale = 1.0;
        } else if (used.depth() == CV_8U || used.depth() == CV_16U) {
            prepared = used;
            sampleScale = 1.0 / 65535.0;
        } else {
            prepared = used;
            sampleScale = 1.0;
        }
    }
};

AnalysisSource::AnalysisSource(const Image& image)
    : data_(std::make_shared<Data>())
{
    data_->image = image;
    data_->region = image.isNull() ? cv::Rect() : cv::Rect(0, 0, image.width(), image.height());
}

int AnalysisSource::width() const
{
    return data_->region.width;
}

int AnalysisSource::height() const
{
    return data_->region.height;
}

AnalysisSource AnalysisSource::cropped(int x, int y, int width, int height) const
{
    auto data = std::make_shared<Data>();
    data->image = data_->image;
    data->region = cv::Rect(data_->region.x + x, data_->region.y + y, width, height) & data_->region;
    return AnalysisSource(std::move(data));
}

std::optional<AnalysisRaster> AnalysisSource::render(int width, int height, NamedColorSpace space, int edgeReach) const
{
    Data& data = *data_;
    if (data.image.isNull() || data.region.width <= 0 || data.region.height <= 0 || width <= 0 || height <= 0)
        return std::nullopt;
    onceIsolated(data.prepareOnce, [&] { data.prepare(); });

    // Rasters up to half the reduced size come from the reduced copy (still at least two
    // source pixels averaged into every reduced one for a 4096-pixel source).
    const cv::Mat* from = &data.prepared;
    const int longEdge = std::max(data.prepared.cols, data.prepared.rows);
    if (longEdge > 2 * Data::reducedLongEdge && std::max(width, height) <= Data::reducedLongEdge / 2) {
        onceIsolated(data.reduceOnce, [&] {
            const RasterSize size =
                analysisRasterSize(data.prepared.cols, data.prepared.rows, Data::reducedLongEdge, 1);
            data.reduced = data.shrunkTo(data.prepared, cv::Size(size.width, size.height));
        });
        from = &data.reduced;
    }
    const std::shared_ptr<Data::Shrunk> shrunk = data.shrunkEntry(width, height);
    onceIsolated(shrunk->once, [&] { shrunk->pixels = data.shrunkTo(*from, cv::Size(width, height)); });
    const cv::Mat& small = shrunk->pixels;

    std::optional<AnalysisColourMatcher> matcher = data.matcher(space);
    if (!matcher) {
        libraryLogger("Analysis")->warn("The source's colour profile cannot be used for analysis; read as sRGB");
        const ColorSpace fallback = data.colorChannels == 1 ? ColorSpace::named(NamedColorSpace::grayGamma22)
                                                            : ColorSpace::sRGB();
        matcher = AnalysisColourMatcher::make(fallback, data.colorChannels, space);
        if (!matcher)
            return std::nullopt;
    }

    AnalysisRaster raster;
    raster.width = width;
    raster.height = height;
    const std::size_t sampleCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    raster.samples.resize(sampleCount);
    // Bands of rows are matched and coded on the processors; each pixel on its own. Opaque
    // 16-bit rows go straight through the matcher's tables; other rows are scaled to float
    // first. A band converts one row at a time into its own buffer instead of the whole raster
    // into a float copy, whose fresh pages cost more than the conversion (scaling without an
    // offset rounds each sample the same way, whatever the length of the row).
    // A row whose alpha is everywhere full (a decoded frame often carries an opaque alpha
    // channel) is matched as an opaque one: its colour is its straight colour.
    const int stride = small.channels();
    auto isOpaque = [&](const std::uint16_t* row) {
        if (!data.hasAlpha)
            return true;
        for (int x = 0; x < width; ++x)
            if (row[x * stride + data.colorChannels] != 65535)
                return false;
        return true;
    };
    // The stretches of row y drawn: the whole row, or with an edge reach that leaves a middle
    // out, its two ends (the middle is left black).
    const bool wholeRows = edgeReach <= 0 || 2 * edgeReach >= width || 2 * edgeReach >= height;
    auto forEachStretch = [&](int y, std::uint16_t* samples, auto draw) {
        if (wholeRows || y < edgeReach || y >= height - edgeReach) {
            draw(0, width);
            return;
        }
        draw(0, edgeReach);
        std::fill(samples + 4 * static_cast<std::size_t>(edgeReach),
                  samples + 4 * static_cast<std::size_t>(width - edgeReach), std::uint16_t(0));
        draw(width - edgeReach, width);
    };
    if (small.depth() == CV_16U) {
        tbb::parallel_for(tbb::blocked_range<int>(0, height, 16), [&](const tbb::blocked_range<int>& rows) {
            cv::Mat values;
            for (int y = rows.begin(); y != rows.end(); ++y) {
                const std::uint16_t* row = small.ptr<std::uint16_t>(y);
                std::uint16_t* samples = raster.samples.data() + static_cast<std::size_t>(y) * width * 4;
                if (isOpaque(row)) {
                    forEachStretch(y, samples, [&](int begin, int end) {
                        matcher->matchOpaque(row + static_cast<std::size_t>(begin) * stride,
                                             static_cast<std::size_t>(end - begin), stride, samples + 4 * begin);
                    });
                    continue;
                }
                small.row(y).convertTo(values, CV_MAKETYPE(CV_32F, stride), data.sampleScale);
                forEachStretch(y, samples, [&](int begin, int end) {
                    drawRow(values.ptr<float>() + static_cast<std::size_t>(begin) * stride, end - begin,
                            data.colorChannels, data.hasAlpha, *matcher, samples + 4 * begin);
                });
            }
        });
        return raster;
    }
    const int floatType = CV_MAKETYPE(CV_32F, small.channels());
    tbb::parallel_for(tbb::blocked_range<int>(0, height, 16), [&](const tbb::blocked_range<int>& rows) {
        cv::Mat values(1, width, floatType);
        for (int y = rows.begin(); y != rows.end(); ++y) {
            std::uint16_t* samples = raster.samples.data() + static_cast<std::size_t>(y) * width * 4;
            small.row(y).convertTo(values, floatType, data.sampleScale);
            forEachStretch(y, samples, [&](int begin, int end) {
                drawRow(values.ptr<float>() + static_cast<std::size_t>(begin) * stride, end - begin,
                        data.colorChannels, data.hasAlpha, *matcher, samples + 4 * begin);
            });
        }
    });
    return raster;
}

}  // namespace brisane
