#include "Brisane/engine/dehaze/DehazeKernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Brisane/engine/filters/PlaneBlur.h"
#include "Brisane/engine/filters/PlaneMorphology.h"
#include "Brisane/engine/filters/TransferCurves.h"
#include "Brisane/engine/pipeline/PixelBuffer.h"
#include "Brisane/engine/pipeline/PixelLanes.h"
#include "Brisane/engine/pipeline/PixelMemory.h"
#include "Brisane/engine/pipeline/PointStage.h"
#include "Brisane/engine/pipeline/Render.h"

namespace brisane {

namespace {

inline float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// One input row's contribution to the output columns: for output column i the input pixels
// from floor(low) to ceil(high) − 1 with low = originX + i · stepX − image x, high = low + stepX,
// each weighted by its covered length. Precomputed once per stage.
struct Coverage {
    std::vector<int> first;       // per output column: the first input offset
    std::vector<int> count;       // how many input pixels
    std::vector<float> weights;   // their lengths, column after column
    std::vector<std::size_t> start;  // where each column's weights begin
    std::vector<float> total;     // the sum of a column's weights

    Coverage(double origin, double step, int outFirst, int outCount)
    {
        for (int i = 0; i < outCount; ++i) {
            const double low = origin + (outFirst + i) * step, high = low + step;
            const int a = int(std::floor(low)), b = int(std::ceil(high));
            first.push_back(a);
            count.push_back(std::max(b - a, 0));
            start.push_back(weights.size());
            float sum = 0;
            for (int x = a; x < b; ++x) {
                const float w = float(std::min(high, double(x) + 1) - std::max(low, double(x)));
                weights.push_back(w);
                sum += w;
            }
            total.push_back(sum);
        }
    }
    int lowest() const { return first.empty() ? 0 : first.front(); }
    int highest() const { return first.empty() ? 0 : first.back() + count.back(); }  // one past
};

class AreaAverageNode final : public AreaNode {
public:
    AreaAverageNode(const RenderImage& input, double originX, double originY, double stepX, double stepY,
                    const PixelRect& working, AreaAverageValues values)
        : AreaNode({input}, working), source_(input.extent()), originX_(originX), originY_(originY), stepX_(stepX),
          stepY_(stepY), values_(values)
    {
    }

    PixelRect inputRegion(std::size_t, const PixelRect& region) const override
    {
        if (region.isEmpty() || source_.isEmpty())
            return {};
        const Coverage columns(originX_, stepX_, region.x, region.width);
        const Coverage rows(originY_, stepY_, region.y, region.height);
        const PixelRect reach{columns.lowest(), rows.lowest(), columns.highest() - columns.lowest(),
                              rows.highest() - rows.lowest()};
        return clampedInto(reach);
    }

    void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const override
    {
        const ConstBand& in = inputs[0];
        const PixelRect& r = out.region;
        const Coverage columns(originX_, stepX_, r.x, r.width);
        const Coverage rows(originY_, stepY_, r.y, r.height);
        const PixelRect& s = source_;
        const bool encode = values_ == AreaAverageValues::sRGBEncoded;
        const FastPower* power = &transfer::detail::encodePower();
        // Rows of the input reduced to the output columns, once per input row. Every value is
        // written by the first pass, so the memory is taken as it comes: at full size it is some
        // 400 MB, and zeroing it here would fault it in on one thread before the parallel passes.
        const int y0 = rows.lowest(), y1 = rows.highest();
        const PixelMemory reducedMemory(std::size_t(y1 - y0) * std::size_t(r.width) * 4, false);
        float* const reduced = reducedMemory.get();
        context.forEachBand(PixelRect{r.x, y0, r.width, y1 - y0}, [&](const PixelRect& band) {
            std::vector<float> line;
            for (int y = band.y; y < band.maxY(); ++y) {
                const int sy = std::clamp(y, s.y, s.maxY() - 1);
                const int xa = std::clamp(columns.lowest(), s.x, s.maxX() - 1);
                const int xb = std::clamp(columns.highest() - 1, s.x, s.maxX() - 1);
                line.resize(std::size_t(xb - xa + 1) * 4);
                const float* src = in.pixel(xa, sy);
                for (int x = 0; x <= xb - xa; ++x)
                    for (int c = 0; c < 4; ++c) {
                        const float v = src[4 * x + c];
                        line[std::size_t(4 * x + c)] = encode && c < 3 ? transfer::srgbEncode(v, *power) : v;
                    }
                float* dst = reduced + std::size_t(y - y0) * std::size_t(r.width) * 4;
                for (int i = 0; i < r.width; ++i) {
                    float acc[4] = {0, 0, 0, 0};
                    const float* w = columns.weights.data() + columns.start[std::size_t(i)];
                    for (int k = 0; k < columns.count[std::size_t(i)]; ++k) {
                        const int x = std::clamp(columns.first[std::size_t(i)] + k, s.x, s.maxX() - 1) - xa;
                        for (int c = 0; c < 4; ++c)
                            acc[c] += w[k] * line[std::size_t(4 * x + c)];
                    }
                    for (int c = 0; c < 4; ++c)
                        dst[4 * i + c] = acc[c];
                }
            }
        });
        context.forEachBand(r, [&](const PixelRect& band) {
            for (int j = band.y; j < band.maxY(); ++j) {
                const std::size_t jj = std::size_t(j - r.y);
                const float* w = rows.weights.data() + rows.start[jj];
                const float totalY = rows.total[jj];
                float* dst = out.row(j);
                for (int i = 0; i < r.width; ++i) {
                    float acc[4] = {0, 0, 0, 0};
                    for (int k = 0; k < rows.count[jj]; ++k) {
                        const float* src = reduced
                            + (std::size_t(rows.first[jj] + k - y0) * std::size_t(r.width) + std::size_t(i)) * 4;
                        for (int c = 0; c < 4; ++c)
                            acc[c] += w[k] * src[c];
                    }
                    const float weight = std::max(columns.total[std::size_t(i)] * totalY, 0.000001f);
                    for (int c = 0; c < 4; ++c)
                        dst[4 * i + c] = acc[c] / weight;
                }
            }
        });
    }

private:
    PixelRect clampedInto(const PixelRect& region) const
    {
        const int x0 = std::clamp(region.x, source_.x, source_.maxX() - 1);
        const int x1 = std::clamp(region.maxX() - 1, source_.x, source_.maxX() - 1);
        const int y0 = std::clamp(region.y, source_.y, source_.maxY() - 1);
        const int y1 = std::clamp(region.maxY() - 1, source_.y, source_.maxY() - 1);
        return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    PixelRect source_;
    double originX_, originY_, stepX_, stepY_;
    AreaAverageValues values_;
};

// The depth maps' planes: the dark channel eroded over its extent, and that blurred over `target`.
struct DepthPlanes {
    Plane eroded;
    Plane smoothed;
};

DepthPlanes depthPlanesOf(const Plane& dark, const PixelRect& extent, double erosionRadius, double blurRadius,
                          const PixelRect& target, const ExecutionContext& context)
{
    DepthPlanes planes;
    planes.eroded = planeDiscMinimumClampedToExtent(dark, extent, erosionRadius, context);
    planes.smoothed = planeGaussianBlurClampedToExtent(planes.eroded, extent, blurRadius, target, context);
    return planes;
}

// Row y of the depth maps over `out`'s columns as four components: eroded, smoothed, 0, 1.
void writeDepthMapsRow(const DepthPlanes& planes, const Band& out, int y)
{
    float* dst = out.row(y);
    const float* d = planes.eroded.row(y) + (out.region.x - planes.eroded.region().x);
    const float* s = planes.smoothed.row(y) + (out.region.x - planes.smoothed.region().x);
    for (int x = 0; x < out.region.width; ++x) {
        dst[4 * x] = d[x];
        dst[4 * x + 1] = s[x];
        dst[4 * x + 2] = 0;
        dst[4 * x + 3] = 1;
    }
}

class DepthMapsNode final : public AreaNode {
public:
    DepthMapsNode(const RenderImage& dark, double erosionRadius, double blurRadius)
        : AreaNode({dark}, dark.extent()), erosionRadius_(erosionRadius), blurRadius_(blurRadius)
    {
    }

    // Erosion and blur reach across the whole extent through the clamp: all of it is read.
    PixelRect inputRegion(std::size_t, const PixelRect& region) const override
    {
        return region.isEmpty() ? PixelRect{} : extent();
    }

    // Only the dark channel's red is kept, as a plane: the four-channel dark channel is computed
    // a band at a time into scratch and its red taken from there, instead of being held whole
    // first (32 MB at 2 megapixels, written and read again on every change before the dehaze).
    bool streamsInput(std::size_t) const override { return true; }

    void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const override
    {
        const PixelRect& e = extent();
        Plane dark(e);
        context.forEachBand(e, [&](const PixelRect& band) {
            ConstBand in = inputs[0];
            // Every value of the scratch is written by the input's computation: it is taken as it
            // comes, not zeroed first (the whole frame's four channels on every render).
            PixelMemory computed;
            if (!in.data) {
                const std::ptrdiff_t stride = std::ptrdiff_t(e.width) * 4;
                computed = PixelMemory(std::size_t(band.height) * std::size_t(stride), false);
                const Band into{PixelRect{e.x, band.y, e.width, band.height}, computed.get(), stride};
                context.computeInput(0, into);
                in = into;
            }
            for (int y = band.y; y < band.maxY(); ++y) {
                const float* src = in.pixel(e.x, y);
                float* dst = dark.row(y);
                for (int x = 0; x < e.width; ++x)
                    dst[x] = src[4 * x];
            }
        });
        const DepthPlanes planes = depthPlanesOf(dark, e, erosionRadius_, blurRadius_, out.region, context);
        context.forEachBand(out.region, [&](const PixelRect& band) {
            for (int y = band.y; y < band.maxY(); ++y)
                writeDepthMapsRow(planes, out, y);
        });
    }

private:
    double erosionRadius_;
    double blurRadius_;
};

// Depth maps kept as their planes, read as the four components of depthMaps.
class KeptDepthMapsNode final : public PointNode {
public:
    KeptDepthMapsNode(std::shared_ptr<const DepthPlanes> planes, const PixelRect& extent)
        : PointNode({}, extent), planes_(std::move(planes))
    {
    }

    void run(std::span<const ConstBand>, const Band& out) const override
    {
        for (int y = out.region.y; y < out.region.maxY(); ++y)
            writeDepthMapsRow(*planes_, out, y);
    }

    const std::shared_ptr<const DepthPlanes>& planes() const { return planes_; }

private:
    std::shared_ptr<const DepthPlanes> planes_;
};

class BilinearPlacementNode final : public PointNode {
public:
    BilinearPlacementNode(std::shared_ptr<const PixelBuffer> small, const AffineTransform& placement, const PixelRect& extent)
        : PointNode({}, extent), small_(std::move(small)), inverse_(placement.inverted())
    {
    }

    // As the affine transform stage samples: the pixel centre mapped back, 0.5 taken off, and the
    // four surrounding pixels (indices kept inside the small image: its edge repeated) mixed. The
    // placement has no rotation or shear (a scale and a move), so a column samples the same
    // columns of the small image in every row and a row the same rows: they are found once per
    // band (the terms b · x and c · y are zeros, which change neither coordinate).
    void run(std::span<const ConstBand>, const Band& out) const override
    {
        const PixelRect& r = small_->region();
        if (inverse_.b != 0 || inverse_.c != 0) {
            runPixelByPixel(out);
            return;
        }
        struct Sample {
            int low, high;  // the two neighbours, kept inside the small image
            float fraction;
        };
        auto samples = [](int first, int count, double scale, double offset, int lo, int hi) {
            std::vector<Sample> result(std::size_t(std::max(count, 0)));
            for (int i = 0; i < count; ++i) {
                const double s = (scale * (first + i + 0.5) + offset) - 0.5;
                const double whole = std::floor(s);
                const int w = int(whole);
                result[std::size_t(i)] = {std::clamp(w, lo, hi - 1), std::clamp(w + 1, lo, hi - 1), float(s - whole)};
            }
            return result;
        };
        const std::vector<Sample> columns = samples(out.region.x, out.region.width, inverse_.a, inverse_.tx, r.x, r.maxX());
        const std::vector<Sample> rows = samples(out.region.y, out.region.height, inverse_.d, inverse_.ty, r.y, r.maxY());
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            const Sample& row = rows[std::size_t(y - out.region.y)];
            const float fy = row.fraction;
            float* dst = out.row(y);
            for (int i = 0; i < out.region.width; ++i) {
                const Sample& column = columns[std::size_t(i)];
                const float fx = column.fraction;
                const float* b0 = small_->pixel(column.low, row.low);
                const float* b1 = small_->pixel(column.high, row.low);
                const float* t0 = small_->pixel(column.low, row.high);
                const float* t1 = small_->pixel(column.high, row.high);
                float* o = dst + 4 * i;
                for (int c = 0; c < 4; ++c) {
                    const float bottom = b0[c] * (1 - fx) + b1[c] * fx;
                    const float top = t0[c] * (1 - fx) + t1[c] * fx;
                    o[c] = bottom * (1 - fy) + top * fy;
                }
            }
        }
    }

private:
    void runPixelByPixel(const Band& out) const
    {
        const PixelRect& r = small_->region();
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            float* dst = out.row(y);
            for (int x = out.region.x; x < out.region.maxX(); ++x) {
                const Point q = inverse_.apply(Point{x + 0.5, y + 0.5});
                const double sx = q.x - 0.5, sy = q.y - 0.5;
                const double fx0 = std::floor(sx), fy0 = std::floor(sy);
                const int x0 = int(fx0), y0 = int(fy0);
                const float fx = float(sx - fx0), fy = float(sy - fy0);
                auto at = [&](int px, int py, int c) {
                    return small_->pixel(std::clamp(px, r.x, r.maxX() - 1), std::clamp(py, r.y, r.maxY() - 1))[c];
                };
                float* o = dst + 4 * (x - out.region.x);
                for (int c = 0; c < 4; ++c) {
                    const float bottom = at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx;
                    const float top = at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx;
                    o[c] = bottom * (1 - fy) + top * fy;
                }
            }
        }
    }

    std::shared_ptr<const PixelBuffer> small_;
    AffineTransform inverse_;
};

}  // namespace

namespace {

// The normalised dark channel of one colour: its channels divided by the airlight's (at least
// 0.05), the smallest, clamped to 0…1.
struct NormalizedDark {
    float ar, ag, ab;

    explicit NormalizedDark(const std::array<double, 3>& airlight)
        : ar(float(1 / std::max(airlight[0], 0.05))), ag(float(1 / std::max(airlight[1], 0.05))),
          ab(float(1 / std::max(airlight[2], 0.05)))
    {
    }
    float operator()(float r, float g, float b) const { return clamp01(std::min(r * ar, std::min(g * ag, b * ab))); }
};

// The depth planes of the dark plane `dark` over its extent `e`, kept.
RenderImage keptDepthPlanes(const Plane& dark, const PixelRect& e, double erosionRadius, double blurRadius,
                            const RenderSettings& settings)
{
    auto planes = std::make_shared<DepthPlanes>();
    runInRenderContext(settings, [&](const ExecutionContext& context) {
        *planes = depthPlanesOf(dark, e, erosionRadius, blurRadius, e, context);
    });
    return RenderImage(std::make_shared<KeptDepthMapsNode>(std::move(planes), e));
}

}  // namespace

RenderImage normalizedDark(const RenderImage& image, const std::array<double, 3>& airlight)
{
    const NormalizedDark dark(airlight);
    return mapPixels(image, [dark](Rgba p) {
        const float v = dark(p.r, p.g, p.b);
        return Rgba{v, v, v, 1};
    });
}

namespace {

using namespace lanes;

template <class T>
inline T smoothstepOf(float e0, float e1, T x)
{
    const T t = clampTo((x - splat<T>(e0)) * splat<T>(1 / (e1 - e0)), 0, 1);
    return t * t * (splat<T>(3) - splat<T>(2) * t);
}

// The transmission of one pixel or of four (PixelLanes.h): the same operations either way.
struct Transmission {
    float airlight[3];
    float slider, transmissionFloor, positive, negative, edgeProtection;

    template <class T>
    [[gnu::always_inline]] Colour<T> operator()(Colour<T> p, T dark, T smoothed) const
    {
        const T colour[3] = {clampTo(p.r, 0, 1), clampTo(p.g, 0, 1), clampTo(p.b, 0, 1)};
        T difference = dark - smoothed;
        difference = maxOf(difference, -difference);
        const T edge = clampTo(splat<T>(edgeProtection) * smoothstepOf(0.002f, 0.060f, difference), 0, 1);
        const T depth = clampTo(smoothed + (dark - smoothed) * edge, 0, 1);
        const T luminance = lumaOf(colour[0], colour[1], colour[2]);
        T target[3];
        if (slider > 0) {
            const T authority = splat<T>(slider * positive) * smoothstepOf(0.012f, 0.075f, luminance)
                * (splat<T>(1) - smoothstepOf(0.82f, 0.985f, luminance));
            const T transmission = maxOf(splat<T>(1) - authority * depth, splat<T>(transmissionFloor));
            for (int c = 0; c < 3; ++c)
                target[c] = (colour[c] - splat<T>(airlight[c]) * (splat<T>(1) - transmission)) / transmission;
        } else {
            const T veil = splat<T>(-slider * negative) * (splat<T>(0.18f) + splat<T>(0.82f) * depth)
                * (splat<T>(1) - smoothstepOf(0.90f, 1.0f, luminance));
            const T mix = clampTo(veil, 0, 0.45f);
            for (int c = 0; c < 3; ++c)
                target[c] = colour[c] + (splat<T>(airlight[c]) - colour[c]) * mix;
        }
        // The largest share g ≤ 1 of the move that keeps every channel in 0…1 (a channel that
        // does not move sets no bound).
        T delta[3];
        T gamut = splat<T>(1);
        for (int c = 0; c < 3; ++c) {
            delta[c] = target[c] - colour[c];
            // −colour / delta down, (1 − colour) / delta up: the numerator chosen first, one division.
            const T room = select(delta[c] < splat<T>(0), -colour[c], splat<T>(1) - colour[c]);
            const T ratio = room / delta[c];
            const T bound = select(delta[c] < splat<T>(0), ratio, select(delta[c] > splat<T>(0), ratio, gamut));
            gamut = minOf(gamut, bound);
        }
        const T g = clampTo(gamut, 0, 1);
        return {clampTo(colour[0] + delta[0] * g, 0, 1), clampTo(colour[1] + delta[1] * g, 0, 1),
                clampTo(colour[2] + delta[2] * g, 0, 1), p.a};
    }
};

class TransmissionNode final : public PointNode {
public:
    TransmissionNode(const RenderImage& image, const RenderImage& depth, const Transmission& transmission)
        : PointNode({image, depth}, image.extent()), transmission_(transmission)
    {
    }

    void run(std::span<const ConstBand> inputs, const Band& out) const override
    {
        const Transmission transmission = transmission_;  // a local copy: the output's stores cannot change it
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            const float* src = inputs[0].row(y);
            const float* maps = inputs[1].row(y);
            float* dst = out.row(y);
            forRow(out.region.width, [&](int i, auto kind) {
                using T = decltype(kind);
                const Colour<T> depth = loadColour<T>(maps + 4 * i);
                storeColour(dst + 4 * i, transmission(loadColour<T>(src + 4 * i), depth.r, depth.g));
            });
        }
    }

private:
    Transmission transmission_;
};

// The same over depth maps kept as planes, read where they lie: the four-component maps are not
// written out band by band only to be read back for two of their components.
class KeptPlanesTransmissionNode final : public PointNode {
public:
    KeptPlanesTransmissionNode(const RenderImage& image, std::shared_ptr<const DepthPlanes> planes,
                               const Transmission& transmission)
        : PointNode({image}, image.extent()), planes_(std::move(planes)), transmission_(transmission)
    {
    }

    bool readsByPlace() const override { return true; }

    void run(std::span<const ConstBand> inputs, const Band& out) const override
    {
        const Transmission transmission = transmission_;  // a local copy: the output's stores cannot change it
        const Plane& eroded = planes_->eroded;
        const Plane& smoothed = planes_->smoothed;
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            const float* src = inputs[0].row(y);
            const float* dark = eroded.row(y) + (out.region.x - eroded.region().x);
            const float* smooth = smoothed.row(y) + (out.region.x - smoothed.region().x);
            float* dst = out.row(y);
            forRow(out.region.width, [&](int i, auto kind) {
                using T = decltype(kind);
                storeColour(dst + 4 * i,
                            transmission(loadColour<T>(src + 4 * i), loadValue<T>(dark + i), loadValue<T>(smooth + i)));
            });
        }
    }

private:
    std::shared_ptr<const DepthPlanes> planes_;
    Transmission transmission_;
};

}  // namespace

RenderImage boundedTransmission(const RenderImage& image, const RenderImage& depth, const TransmissionParameters& parameters)
{
    const Transmission transmission{{float(parameters.airlight[0]), float(parameters.airlight[1]), float(parameters.airlight[2])},
                                    float(parameters.slider),
                                    float(parameters.transmissionFloor),
                                    float(parameters.positiveAuthority),
                                    float(parameters.negativeAuthority),
                                    float(parameters.edgeProtection)};
    const auto* kept = dynamic_cast<const KeptDepthMapsNode*>(depth.node().get());
    if (kept && depth.extent() == image.extent())
        return RenderImage(std::make_shared<KeptPlanesTransmissionNode>(image, kept->planes(), transmission));
    return RenderImage(std::make_shared<TransmissionNode>(image, depth, transmission));
}

RenderImage areaAverage(const RenderImage& image, double originX, double originY, double stepX, double stepY,
                        const PixelRect& working, AreaAverageValues values)
{
    if (image.isNull() || image.extent().isEmpty() || image.extent().isInfinite() || working.isEmpty()
        || !(stepX > 0) || !(stepY > 0))
        return {};
    return RenderImage(std::make_shared<AreaAverageNode>(image, originX, originY, stepX, stepY, working, values));
}

RenderImage depthMaps(const RenderImage& dark, double erosionRadius, double blurRadius)
{
    if (dark.isNull() || dark.extent().isEmpty() || dark.extent().isInfinite())
        return {};
    return RenderImage(std::make_shared<DepthMapsNode>(dark, erosionRadius, blurRadius));
}

RenderImage keptDepthMaps(const RenderImage& dark, double erosionRadius, double blurRadius, const RenderSettings& settings)
{
    const PixelRect& e = dark.extent();
    if (dark.isNull() || e.isEmpty() || e.isInfinite())
        return {};
    Plane red(e);
    renderBands(dark, e, settings, [&red, &e](const ConstBand& band) {
        for (int y = band.region.y; y < band.region.maxY(); ++y) {
            const float* src = band.row(y);
            float* dst = red.row(y) + (band.region.x - e.x);
            for (int x = 0; x < band.region.width; ++x)
                dst[x] = src[4 * x];
        }
    });
    return keptDepthPlanes(red, e, erosionRadius, blurRadius, settings);
}

RenderImage keptDepthMapsOfImage(const RenderImage& image, const std::array<double, 3>& airlight, double erosionRadius,
                                 double blurRadius, const RenderSettings& settings)
{
    const PixelRect& e = image.extent();
    const std::optional<ConstBand> held = image.isNull() || e.isEmpty() || e.isInfinite()
            || image.node()->kind() != RenderNode::Kind::point
        ? std::nullopt
        : static_cast<const PointNode*>(image.node().get())->storedPixels(e);
    if (!held)
        return keptDepthMaps(normalizedDark(image, airlight), erosionRadius, blurRadius, settings);
    // Straight from the held pixels into the plane: no band of four components written for one.
    const NormalizedDark dark(airlight);
    Plane red(e);
    runInRenderContext(settings, [&](const ExecutionContext& context) {
        context.forEachBand(e, [&](const PixelRect& band) {
            for (int y = band.y; y < band.maxY(); ++y) {
                const float* src = held->pixel(e.x, y);
                float* dst = red.row(y);
                for (int x = 0; x < e.width; ++x, src += 4)
                    dst[x] = dark(src[0], src[1], src[2]);
            }
        });
    });
    return keptDepthPlanes(red, e, erosionRadius, blurRadius, settings);
}

RenderImage bilinearlyPlaced(std::shared_ptr<const PixelBuffer> small, const AffineTransform& placement,
                             const PixelRect& extent)
{
    if (!small || small->isEmpty() || !placement.isInvertible())
        return {};
    return RenderImage(std::make_shared<BilinearPlacementNode>(std::move(small), placement, extent));
}

}  // namespace brisane
