#include "Brisane/analysis/ProfileGammaBalance.h"

#include <algorithm>
#include <bitset>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/combinable.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "Brisane/analysis/AnalysisPixels.h"
#include "Brisane/analysis/AnalysisSource.h"
#include "Brisane/analysis/CountedCodeMedian.h"
#include "Brisane/analysis/FaceRectangleDetector.h"
#include "Brisane/platform/HugePageAdvice.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane {

namespace {

using P = CoreImageConversionEngine;

double printMapped(double n, double gamma)
{
    return std::clamp((std::pow(n, gamma) - P::toe) / (1.0 - P::toe), 0.0, 1.0);
}

// The engine's sortedMedian (the element at index n / 2 of the ascending order) for lists
// without NaN, found by selection instead of a full sort: the balance takes three medians of up
// to 260,000 values in each of its six passes.
double upperMedian(std::vector<double> values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double unitClamp(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// `perPixel(i)` for every i below `count`, on the processors; each call writes only pixel i.
template <typename PerPixel>
void inParallel(std::size_t count, PerPixel perPixel)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            perPixel(i);
    });
}

}  // namespace

std::array<double, 3> preSaturated(const std::array<double, 3>& n, double p)
{
    const double y = luminanceOf(n[0], n[1], n[2]);
    double k = p;
    if (p > 1.0) {
        for (double c : n) {
            const double d = c - y;
            if (d > 0)
                k = std::min(k, (1.0 - y) / d);
            else if (d < 0)
                k = std::min(k, y / -d);
        }
    }
    return {unitClamp(y + k * (n[0] - y)), unitClamp(y + k * (n[1] - y)), unitClamp(y + k * (n[2] - y))};
}

double updatedProfileExponent(double gamma, double median, double factor)
{
    const double damped = std::pow(std::clamp(factor, 0.7, 1.4), 0.8);
    const double x = (1.0 - P::toe) * median + P::toe;
    if (!(x > 0.0001 && x < 0.999))
        return gamma;
    const double n = std::pow(x, 1.0 / gamma);
    if (!(n > 0.0001 && n < 0.999))
        return gamma;
    const double t = std::clamp(median * damped, 0.02, 0.98);
    return std::clamp(std::log((1.0 - P::toe) * t + P::toe) / std::log(n), 0.35, 1.1);
}

std::optional<AnalysisRaster> renderProfileBalancePixels(const AnalysisSource& source)
{
    const RasterSize size = analysisRasterSize(source.width(), source.height(), 512.0, 16);
    return source.render(size.width, size.height, NamedColorSpace::displayP3);
}

HeldSampleCodes heldSampleCodes(const AnalysisRaster& raster)
{
    // Bands of pixels mark the codes they hold, each thread in marks of its own, which are then
    // joined: which codes are held does not depend on the split.
    using Marks = std::array<std::bitset<65536>, 3>;
    const std::size_t count = static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height);
    tbb::combinable<Marks> marked;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
        Marks& marks = marked.local();
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            for (std::size_t c = 0; c < 3; ++c)
                marks[c].set(raster.samples[4 * i + c]);
    });
    HeldSampleCodes codes;
    tbb::parallel_for(0, 3, [&](int channel) {
        const auto c = static_cast<std::size_t>(channel);
        std::bitset<65536> held;
        marked.combine_each([&](const Marks& marks) { held |= marks[c]; });
        for (std::size_t code = 0; code < held.size(); ++code)
            if (held[code])
                codes[c].push_back(static_cast<std::uint16_t>(code));
    });
    return codes;
}

std::optional<std::array<double, 3>> profileGammaOverrides(
    const AnalysisSource& source, const std::optional<ClippedChannelReconstruction>& plan,
    const std::array<NegativeAutoAnalysis::ChannelPoints, 3>& points, double edgeExclusion, double preSaturation,
    const FaceRectangleDetector& faces)
{
    const std::optional<AnalysisRaster> raster = renderProfileBalancePixels(source);
    if (!raster)
        return std::nullopt;
    return profileGammaOverrides(*raster, plan, points, edgeExclusion, preSaturation, faces);
}

std::optional<std::array<double, 3>> profileGammaOverrides(
    const AnalysisRaster& raster, const std::optional<ClippedChannelReconstruction>& plan,
    const std::array<NegativeAutoAnalysis::ChannelPoints, 3>& points, double edgeExclusion, double preSaturation,
    const FaceRectangleDetector& faces)
{
    return profileGammaOverrides(raster, heldSampleCodes(raster), plan, points, edgeExclusion, preSaturation, faces);
}

std::optional<std::array<double, 3>> profileGammaOverrides(
    const AnalysisRaster& raster, const HeldSampleCodes& heldCodes,
    const std::optional<ClippedChannelReconstruction>& plan,
    const std::array<NegativeAutoAnalysis::ChannelPoints, 3>& points, double edgeExclusion, double preSaturation,
    const FaceRectangleDetector& faceDetector)
{
    const int width = raster.width;
    const int height = raster.height;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const double p = std::isfinite(preSaturation) ? std::clamp(preSaturation, 0.6, 1.4) : 1.0;

    // Normalised densities: 0 at the film base, 1 at tWhite.
    std::array<double, 3> span{};
    for (std::size_t c = 0; c < 3; ++c)
        span[c] = std::max(std::log10(points[c].tBase / std::max(points[c].tWhite, 1e-5)), 0.05);
    auto density = [&](std::size_t c, double v) {
        return unitClamp(std::log10(points[c].tBase / std::max(v, 1e-5)) / span[c]);
    };

    // A channel that is not rebuilt from a donor, without a pre-saturation mixing the channels,
    // has the density of its own 16-bit sample: such a channel is mapped through a table of the
    // codes the raster holds, a power for each code instead of one for each pixel in every
    // pass (the same values: the same operations on the same numbers). The other channels keep
    // each pixel's density.
    const bool saturates = std::fabs(p - 1.0) >= 1e-12;
    std::array<bool, 3> byCode{};
    for (std::size_t c = 0; c < 3; ++c)
        byCode[c] = !saturates && !(plan && static_cast<std::size_t>(channelIndex(plan->channel)) == c);
    constexpr std::size_t codeCount = 65536;
    // The held codes of those channels as places in the tables (a channel's codes from
    // c · 65536 on), with the density of each.
    std::vector<std::uint32_t> held;
    held.reserve(heldCodes[0].size() + heldCodes[1].size() + heldCodes[2].size());
    for (std::size_t c = 0; c < 3; ++c)
        if (byCode[c])
            for (const std::uint16_t code : heldCodes[c])
                held.push_back(static_cast<std::uint32_t>(c * codeCount + code));
    // `perHeld(k, place)` for every held place, on the processors.
    auto forEachHeld = [&](auto perHeld) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, held.size(), 2048),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t k = r.begin(); k != r.end(); ++k)
                                  perHeld(k, static_cast<std::size_t>(held[k]));
                          });
    };
    // The densities of the held codes, and their print-mapped values in a pass (left unwritten:
    // the first writing of fresh memory costs more than the work done in it, and is done on
    // the processors).
    const std::unique_ptr<double[]> heldDensities = unwrittenOnHugePages<double>(held.size());
    const std::unique_ptr<double[]> table = unwrittenOnHugePages<double>(3 * codeCount);
    forEachHeld([&](std::size_t k, std::size_t at) {
        heldDensities[k] = density(at / codeCount, linearOfSample(static_cast<std::uint16_t>(at % codeCount)));
    });
    const bool everyChannelByCode = byCode[0] && byCode[1] && byCode[2];
    const std::unique_ptr<std::array<double, 3>[]> densities =
        everyChannelByCode ? nullptr : unwrittenOnHugePages<std::array<double, 3>>(count);
    if (densities)
        inParallel(count, [&](std::size_t i) {
            const std::uint16_t* s = raster.samples.data() + 4 * i;
            double v[3] = {linearOfSample(s[0]), linearOfSample(s[1]), linearOfSample(s[2])};
            if (plan) {
                const int c = channelIndex(plan->channel);
                const double h = v[c];
                const double m = plan->ratio * v[channelIndex(plan->donor)];
                const double threshold = plan->threshold;
                if (h <= threshold) {
                    v[c] = m;
                } else if (h < 2.0 * threshold) {
                    const double t = (2.0 * threshold - h) / threshold;
                    const double smooth = t * t * (3.0 - 2.0 * t);
                    v[c] = h * (1.0 - smooth) + m * smooth;
                }
            }
            std::array<double, 3> n;
            for (std::size_t c = 0; c < 3; ++c)
                n[c] = density(c, v[c]);
            densities[i] = saturates ? preSaturated(n, p) : n;
        });

    // The print-mapped values of the held codes under the exponents `gamma`, into `table`.
    auto mapCodes = [&](const std::array<double, 3>& gamma) {
        forEachHeld([&](std::size_t k, std::size_t at) {
            table[at] = printMapped(heldDensities[k], gamma[at / codeCount]);
        });
    };

    // The print-mapped value of pixel i under the exponents `gamma`, whose held codes `table`
    // maps.
    auto mapped = [&](const std::array<double, 3>& gamma, std::size_t i) -> std::array<double, 3> {
        const std::uint16_t* s = raster.samples.data() + 4 * i;
        std::array<double, 3> rgb;
        for (std::size_t c = 0; c < 3; ++c)
            rgb[c] = byCode[c] ? table[c * codeCount + s[c]] : printMapped(densities[i][c], gamma[c]);
        return rgb;
    };

    const RasterArea area = rasterArea(width, height, edgeExclusion);
    // The near-neutral mid-tones of the central area found in each pass, in bands of rows on
    // the processors: each band writes its finds from the start of its own stretch of the
    // lists (as long as the band's area). A channel mapped by code keeps the codes found, and
    // its median comes from their counts; another keeps the values found, whose stretches are
    // closed up for the selection of the median. The medians do not depend on the order of
    // the finds.
    const int areaWidth = std::max(area.maxX - area.minX, 0);
    const int areaRows = std::max(area.maxY - area.minY, 0);
    const std::size_t areaCount = static_cast<std::size_t>(areaWidth) * static_cast<std::size_t>(areaRows);
    std::array<std::unique_ptr<std::uint16_t[]>, 3> selectedCodes;
    std::array<std::unique_ptr<double[]>, 3> selected;
    std::array<std::vector<std::uint32_t>, 3> codeCounts;  // made at the first median
    for (std::size_t c = 0; c < 3; ++c) {
        if (byCode[c])
            selectedCodes[c] = unwrittenOnHugePages<std::uint16_t>(areaCount);
        else
            selected[c] = unwrittenOnHugePages<double>(areaCount);
    }
    constexpr int bandRows = 8;
    const int bandCount = (areaRows + bandRows - 1) / bandRows;
    std::vector<std::size_t> found(static_cast<std::size_t>(bandCount));
    auto bandStart = [&](int band) {
        return static_cast<std::size_t>(band) * bandRows * static_cast<std::size_t>(areaWidth);
    };

    // The median of channel c's finds, `total` of them, in the pass whose codes `table` maps.
    auto channelMedian = [&](std::size_t c, std::size_t total) {
        if (byCode[c]) {
            if (codeCounts[c].empty())
                codeCounts[c].assign(codeCount, 0);
            std::uint32_t* counts = codeCounts[c].data();
            for (int band = 0; band < bandCount; ++band) {
                const std::uint16_t* codes = selectedCodes[c].get() + bandStart(band);
                for (std::size_t k = 0; k < found[static_cast<std::size_t>(band)]; ++k)
                    ++counts[codes[k]];
            }
            const double median = countedCodeMedian(heldCodes[c], counts, table.get() + c * codeCount, total / 2);
            for (const std::uint16_t code : heldCodes[c])  // the only codes counted
                counts[code] = 0;
            return median;
        }
        double* values = selected[c].get();
        std::size_t closed = 0;
        for (int band = 0; band < bandCount; ++band) {
            const std::size_t start = bandStart(band);
            const std::size_t n = found[static_cast<std::size_t>(band)];
            if (start != closed)
                std::copy(values + start, values + start + n, values + closed);
            closed += n;
        }
        double* middle = values + total / 2;
        std::nth_element(values, middle, values + total);
        return *middle;
    };

    // One pass of the balance from the exponents `gamma`, with the faces found so far: false
    // where the balance stops (too few near-neutral mid-tones, or a correction that has
    // settled), else `gamma` moves on. `table` maps the held codes under `gamma` already when
    // `mappedAlready`, else the pass maps them into it.
    auto balancePass = [&](int pass, std::array<double, 3>& gamma, const std::vector<Rect>& faces, bool mappedAlready) {
        const double saturationLimit = pass == 1 ? 1.0 : 0.2;
        if (!mappedAlready)
            mapCodes(gamma);
        tbb::parallel_for(0, bandCount, [&](int band) {
            const int firstRow = area.minY + band * bandRows;
            const int endRow = std::min(firstRow + bandRows, area.maxY);
            const std::size_t start = bandStart(band);
            std::size_t n = 0;
            for (int y = firstRow; y < endRow; ++y)
                for (int x = area.minX; x < area.maxX; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * width + x;
                    const auto rgb = mapped(gamma, i);
                    const double yl = luminanceOf(rgb[0], rgb[1], rgb[2]);
                    const double hi = std::max({rgb[0], rgb[1], rgb[2]});
                    const double lo = std::min({rgb[0], rgb[1], rgb[2]});
                    if (yl > 0.2 && yl < 0.8 && hi > 0 && (hi - lo) / hi < saturationLimit) {
                        const std::uint16_t* s = raster.samples.data() + 4 * i;
                        for (std::size_t c = 0; c < 3; ++c) {
                            if (byCode[c])
                                selectedCodes[c][start + n] = s[c];
                            else
                                selected[c][start + n] = rgb[c];
                        }
                        ++n;
                    }
                }
            found[static_cast<std::size_t>(band)] = n;
        });
        std::size_t total = 0;
        for (const std::size_t n : found)
            total += n;
        if (total < 300)
            return false;
        std::array<double, 3> m{};
        tbb::parallel_for(0, 3, [&](int c) {
            m[static_cast<std::size_t>(c)] = channelMedian(static_cast<std::size_t>(c), total);
        });
        const double mean = (m[0] + m[1] + m[2]) / 3.0;
        std::array<double, 3> l{};
        for (std::size_t c = 0; c < 3; ++c)
            l[c] = std::log(mean / std::max(m[c], 0.0001));
        const double f = (l[0] + l[1] + l[2]) / 3.0;

        // Opponent split: red-green in full, blue-yellow at its share.
        const double rg = ((l[0] - f) - (l[1] - f)) / std::sqrt(2.0);
        const double by = ((l[0] - f) + (l[1] - f) - 2.0 * (l[2] - f)) / std::sqrt(6.0) * P::blueYellowStrength;
        std::array<double, 3> correction{f + rg / std::sqrt(2.0) + by / std::sqrt(6.0),
                                         f - rg / std::sqrt(2.0) + by / std::sqrt(6.0),
                                         f - 2.0 * by / std::sqrt(6.0)};

        // Skin anchor: each face's skin pulls red/green toward the target ratio.
        for (const Rect& face : faces) {
            const Rect inner = face.insetBy(0.22 * face.standardized().width, 0.22 * face.standardized().height);
            if (inner.isNull() || !std::isfinite(inner.minX()) || !std::isfinite(inner.maxX()) ||
                !std::isfinite(inner.minY()) || !std::isfinite(inner.maxY()))
                continue;  // a detector's rectangle that is not a place in the image
            // Truncated, then held within −1…side before the conversion to an integer.
            auto pixelIndex = [](double v, int side) {
                return static_cast<int>(std::clamp(std::trunc(v), -1.0, static_cast<double>(side)));
            };
            const int x0 = std::max(pixelIndex(inner.minX(), width), 0);
            const int x1 = std::min(pixelIndex(inner.maxX(), width), width - 1);
            const int y0 = std::max(pixelIndex(inner.minY(), height), 0);
            const int y1 = std::min(pixelIndex(inner.maxY(), height), height - 1);
            if (x1 < x0 || y1 < y0)
                continue;
            std::vector<double> skinR, skinG;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const auto rgb = mapped(gamma, static_cast<std::size_t>(y) * width + x);
                    const double yl = luminanceOf(rgb[0], rgb[1], rgb[2]);
                    const double hi = std::max({rgb[0], rgb[1], rgb[2]});
                    const double lo = std::min({rgb[0], rgb[1], rgb[2]});
                    if (!(hi > 0))
                        continue;
                    const double saturation = (hi - lo) / hi;
                    if (yl > 0.15 && yl < 0.92 && rgb[0] >= rgb[1] && 0.9 * rgb[2] <= rgb[1] && saturation > 0.03 &&
                        saturation < 0.6) {
                        skinR.push_back(rgb[0]);
                        skinG.push_back(rgb[1]);
                    }
                }
            if (skinR.size() < 40)
                continue;
            const double ratio =
                upperMedian(skinR) / std::max(upperMedian(skinG), 0.0001);
            const double s = std::sqrt(P::skinRedGreenTarget / std::max(ratio, 0.0001));
            const double a = P::skinAnchorWeight * std::log(std::clamp(s, 0.85, 1.18));
            correction[0] += a;
            correction[1] -= a;
        }

        std::array<double, 3> factor{};
        bool settled = true;
        for (std::size_t c = 0; c < 3; ++c) {
            factor[c] = std::exp(correction[c]);
            settled = settled && std::fabs(factor[c] - 1.0) < 0.01;
        }
        if (settled)
            return false;
        for (std::size_t c = 0; c < 3; ++c)
            gamma[c] = updatedProfileExponent(gamma[c], m[c], factor[c]);
        return true;
    };

    std::array<double, 3> gamma{P::printGamma, P::printGamma, P::printGamma};
    if (balancePass(1, gamma, {}, false)) {
        // From the second pass on, faces in the provisional positive anchor the skin. The
        // search runs on the calling thread (a detector may be bound to it) while the passes
        // from the second on run on other processors as if it found none, the common outcome;
        // when it finds faces, those passes are run again with them. The positive's table is
        // the one the second pass maps: the second pass without faces reads it as it stands.
        cv::Mat positive(height, width, CV_8UC4);
        mapCodes(gamma);
        tbb::parallel_for(0, height, [&](int y) {
            std::uint8_t* row = positive.ptr<std::uint8_t>(y);
            for (int x = 0; x < width; ++x) {
                const auto rgb = mapped(gamma, static_cast<std::size_t>(y) * width + x);
                for (int c = 0; c < 3; ++c)
                    row[4 * x + c] = static_cast<std::uint8_t>(rgb[static_cast<std::size_t>(c)] * 255.0);
                row[4 * x + 3] = 255;
            }
        });
        const std::array<double, 3> afterFirstPass = gamma;
        std::array<double, 3> withoutFaces = gamma;
        // The passes run isolated: a wait of theirs never takes up a face search, which would
        // hold them up until it ended.
        tbb::task_group laterPasses;
        laterPasses.run([&] {
            tbb::this_task_arena::isolate([&] {
                for (int pass = 2; pass <= 6 && balancePass(pass, withoutFaces, {}, pass == 2); ++pass) {
                }
            });
        });
        const std::vector<Rect> faces =
            faceDetector.detectFaceRectangles(makeImage(std::move(positive), ColorSpace::sRGB(), AlphaMode::premultiplied));
        laterPasses.wait();
        gamma = withoutFaces;
        if (!faces.empty()) {
            gamma = afterFirstPass;
            for (int pass = 2; pass <= 6 && balancePass(pass, gamma, faces, false); ++pass) {
            }
        }
    }

    if (gamma[0] == P::printGamma && gamma[1] == P::printGamma && gamma[2] == P::printGamma)
        return std::nullopt;
    return gamma;
}

}  // namespace brisane
