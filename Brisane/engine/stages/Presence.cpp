#include "Brisane/engine/stages/Presence.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>

#include "Brisane/engine/filters/PlaneBlur.h"
#include "Brisane/engine/pipeline/PixelLanes.h"
#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

namespace {

constexpr double minimumDetailScale = 0.01;
constexpr double minimumRadius = 0.01;

// The pixel maths over one pixel or four (PixelLanes.h). Callgrind, 600 × 400 with texture and
// clarity: the final pass from 134 to 65 instructions per pixel, the textured luma from 66 to 24.
using namespace lanes;

template <class T>
inline T smoothstep(T t)
{
    t = clampTo(t, 0.0f, 1.0f);
    return t * t * (splat<T>(3) - splat<T>(2) * t);
}

// The tone mask's numbers, prepared once.
struct ToneMask {
    float shadowStart, shadowScale, highlightStart, highlightScale;

    explicit ToneMask(const PresenceSemantics::ClarityCalibration& c)
        : shadowStart(float(c.shadowFadeStart)), shadowScale(float(1 / (c.shadowFadeEnd - c.shadowFadeStart))),
          highlightStart(float(c.highlightFadeStart)), highlightScale(float(1 / (c.highlightFadeEnd - c.highlightFadeStart)))
    {
    }

    template <class T>
    [[gnu::always_inline]] T operator()(T luma) const
    {
        const T y = clampTo(luma, 0.0f, 1.0f);
        return smoothstep((y - splat<T>(shadowStart)) * splat<T>(shadowScale))
            * (splat<T>(1) - smoothstep((y - splat<T>(highlightStart)) * splat<T>(highlightScale)));
    }
};

// One stage's detail added to a pixel: a · clamp(detail, −L, L), kept between −min and
// 1 − max of the pixel, added to every colour channel, clamped to 0…1, alpha kept.
struct DetailStep {
    float amount;
    float limit;

    template <class T>
    [[gnu::always_inline]] Colour<T> operator()(Colour<T> s, T detail) const
    {
        const T scaled = splat<T>(amount) * clampTo(detail, -limit, limit);
        const T headroom = splat<T>(1) - maxOf(s.r, maxOf(s.g, s.b));
        const T floor = -minOf(s.r, minOf(s.g, s.b));
        const T d = maxOf(minOf(scaled, headroom), floor);
        return {clampTo(s.r + d, 0, 1), clampTo(s.g + d, 0, 1), clampTo(s.b + d, 0, 1), s.a};
    }
};

template <class T>
[[gnu::always_inline]] inline Colour<T> mixed(Colour<T> s, Colour<T> result, T m)
{
    return {s.r + m * (result.r - s.r), s.g + m * (result.g - s.g), s.b + m * (result.b - s.b), s.a};
}

double amountOrZero(double amount)
{
    return std::isfinite(amount) ? std::clamp(amount, -100.0, 100.0) : 0.0;
}

Rgba asRgba(Colour<float> c) { return {c.r, c.g, c.b, c.a}; }
Colour<float> asColour(Rgba p) { return {p.r, p.g, p.b, p.a}; }

// Texture and clarity of an image as one area stage working on grey planes (PlaneBlur.h): the
// luma of the image, its texture blur, the luma of the textured image, its fine and coarse
// blurs, each a quarter of an image, and the image itself only where it is read and written.
// Each plane is computed over what the next one reads of it (all blurs are clamped to the
// extent), and released when no later step reads it.
class PresenceNode final : public AreaNode {
public:
    struct Texture {
        DetailStep step;
        double radius;
    };
    struct Clarity {
        DetailStep step;
        double fineRadius;
        double coarseRadius;
        ToneMask mask;
    };

    PresenceNode(const RenderImage& input, std::optional<Texture> texture, std::optional<Clarity> clarity)
        : AreaNode({input}, input.extent()), texture_(texture), clarity_(clarity)
    {
    }

    PixelRect inputRegion(std::size_t, const PixelRect& region) const override
    {
        return regionsFor(region.intersection(extent())).luma;
    }

    // A run of point stages is computed here, band by band, and its luma taken from each band
    // while the band is still in the cache (a pass over the whole image less, 32 MB at 2
    // megapixels). Over a whole frame (the blurs clamped to it, so the image is read over the
    // region written) the image is computed into the output buffer itself: the last pass reads
    // each pixel and then writes the result at its place, and no temporary of the frame's size
    // is made.
    bool streamsInput(std::size_t) const override { return true; }

    void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const override
    {
        const PixelRect& e = extent();
        const Regions r = regionsFor(out.region);
        std::optional<Plane> luma(std::in_place, r.luma);
        auto lumaRows = [&luma, &r](const ConstBand& image, const PixelRect& band) {
            for (int y = band.y; y < band.maxY(); ++y) {
                const float* src = image.pixel(r.luma.x, y);
                float* dst = luma->row(y);
                for (int i = 0; i < r.luma.width; ++i)
                    dst[i] = lumaOf(src[4 * i], src[4 * i + 1], src[4 * i + 2]);
            }
        };
        ConstBand in = inputs[0];
        std::optional<PixelBuffer> own;  // the image computed here, when it is not the output's region
        if (!in.data) {
            Band into = out;
            if (r.luma != out.region) {
                own.emplace(r.luma, PixelBuffer::Uninitialised{});
                into = own->band();
            }
            context.forEachBand(r.luma, [&](const PixelRect& band) {
                const Band part = into.subBand(band);
                context.computeInput(0, part);
                lumaRows(part, band);
            });
            in = into;
        } else {
            context.forEachBand(r.luma, [&](const PixelRect& band) { lumaRows(in, band); });
        }
        std::optional<Plane> textureBlur;
        if (texture_)
            textureBlur = planeGaussianBlurClampedToExtent(*luma, e, texture_->radius, r.textured, context);
        const DetailStep* texture = texture_ ? &texture_->step : nullptr;
        // The textured pixel(s) at i of a row: the image's own where there is no texture.
        auto textured = [texture](const float* src, const float* blurred, int i, auto lanes) {
            using T = decltype(lanes);
            Colour<T> p;
            p = loadColour<T>(src + 4 * i);
            if (!texture)
                return p;
            return (*texture)(p, lumaOf(p.r, p.g, p.b) - loadValue<T>(blurred + i));
        };
        std::optional<Plane> fine, coarse;
        if (clarity_) {
            std::optional<Plane> texturedLuma;
            if (texture_) {
                texturedLuma.emplace(r.textured);
                context.forEachBand(r.textured, [&](const PixelRect& band) {
                    for (int y = band.y; y < band.maxY(); ++y) {
                        const float* src = in.pixel(r.textured.x, y);
                        const float* blurred = textureBlur->row(y);
                        float* dst = texturedLuma->row(y);
                        forRow(r.textured.width, [&](int i, auto lanes) {
                            const auto p = textured(src, blurred, i, lanes);
                            storeValue(dst + i, lumaOf(p.r, p.g, p.b));
                        });
                    }
                });
                luma.reset();
            }
            fine = planeGaussianBlurClampedToExtent(texturedLuma ? *texturedLuma : *luma, e, clarity_->fineRadius,
                                                    r.fine, context);
            texturedLuma.reset();
            luma.reset();
            coarse = planeGaussianBlurClampedToExtent(*fine, e, clarity_->coarseRadius, out.region, context);
        }
        luma.reset();
        const PixelRect& o = out.region;
        const Clarity* clarity = clarity_ ? &*clarity_ : nullptr;
        context.forEachBand(o, [&](const PixelRect& band) {
            for (int y = band.y; y < band.maxY(); ++y) {
                const float* src = in.pixel(o.x, y);
                const float* blurred = texture ? textureBlur->row(y) + (o.x - r.textured.x) : nullptr;
                const float* f = clarity ? fine->row(y) + (o.x - r.fine.x) : nullptr;
                const float* c = clarity ? coarse->row(y) : nullptr;
                float* dst = out.row(y);
                forRow(o.width, [&](int i, auto lanes) {
                    using T = decltype(lanes);
                    auto p = textured(src, blurred, i, lanes);
                    if (clarity) {
                        const T detail = loadValue<T>(f + i) - loadValue<T>(c + i);
                        p = mixed(p, clarity->step(p, detail), clarity->mask(lumaOf(p.r, p.g, p.b)));
                    }
                    storeColour(dst + 4 * i, p);
                });
            }
        });
    }

private:
    // What each plane is computed over to give `region`: the coarse blur over the region, the
    // fine blur over what the coarse one reads, the textured luma (and the texture blur) over
    // what the fine one reads, the luma over what the texture blur reads.
    struct Regions {
        PixelRect fine;
        PixelRect textured;
        PixelRect luma;
    };

    Regions regionsFor(const PixelRect& region) const
    {
        const PixelRect& e = extent();
        Regions r;
        r.fine = clarity_ ? planeBlurSourceRegion(clarity_->coarseRadius, region, e) : PixelRect{};
        r.textured = clarity_ ? planeBlurSourceRegion(clarity_->fineRadius, r.fine, e) : region;
        r.textured = r.textured.unionWith(region);
        r.luma = texture_ ? planeBlurSourceRegion(texture_->radius, r.textured, e) : r.textured;
        return r;
    }

    std::optional<Texture> texture_;
    std::optional<Clarity> clarity_;
};

}  // namespace

RenderImage presenceToneMask(const RenderImage& image, const PresenceSemantics::ClarityCalibration& calibration)
{
    const ToneMask mask(calibration);
    return mapPixels(image, [mask](Rgba p) {
        const float m = mask(lumaOf(p.r, p.g, p.b));
        return Rgba{m, m, m, 1};
    });
}

RenderImage applyPresenceStage(const RenderImage& source, const RenderImage& detailA, const RenderImage& detailB,
                               const PresenceSemantics::ClarityCalibration* calibration, double amount, double limit)
{
    if (!std::isfinite(amount) || !std::isfinite(limit) || limit <= 0)
        return source;
    const DetailStep step{float(amount), float(limit)};
    const std::optional<ToneMask> mask = calibration ? std::optional<ToneMask>(*calibration) : std::nullopt;
    return combinePixels(source, detailA, detailB, source.extent(), [step, mask](Rgba p, Rgba a, Rgba b) {
        const Colour<float> s = asColour(p);
        const Colour<float> result = step(s, lumaOf(a.r, a.g, a.b) - lumaOf(b.r, b.g, b.b));
        return asRgba(mask ? mixed(s, result, (*mask)(lumaOf(s.r, s.g, s.b))) : result);
    });
}

RenderImage applyPresence(const RenderImage& image, double texture, double clarity,
                          const std::optional<std::string>& algorithmVersion, double detailScale,
                          const PresenceSemantics::TextureCalibration& textureCalibration,
                          const PresenceSemantics::ClarityCalibration& clarityCalibration)
{
    if (!PresenceSemantics::supports(algorithmVersion) || !std::isfinite(detailScale) || detailScale <= 0)
        return image;
    const PixelRect& extent = image.extent();
    if (image.isNull() || extent.isEmpty() || extent.isInfinite())
        return image;
    const double ds = std::max(detailScale, minimumDetailScale);
    const double t = amountOrZero(texture), c = amountOrZero(clarity);
    std::optional<PresenceNode::Texture> textureStage;
    std::optional<PresenceNode::Clarity> clarityStage;
    auto usable = [](double amount, double limit) { return std::isfinite(amount) && std::isfinite(limit) && limit > 0; };
    const double textureAmount = t / 100 * textureCalibration.maximumGain;
    if (t != 0 && usable(textureAmount, textureCalibration.detailLimit))
        textureStage = PresenceNode::Texture{DetailStep{float(textureAmount), float(textureCalibration.detailLimit)},
                                             std::max(ds * textureCalibration.radius, minimumRadius)};
    const double clarityAmount = c / 100 * clarityCalibration.maximumGain;
    if (c != 0 && usable(clarityAmount, clarityCalibration.detailLimit))
        clarityStage = PresenceNode::Clarity{DetailStep{float(clarityAmount), float(clarityCalibration.detailLimit)},
                                             std::max(ds * clarityCalibration.fineSuppressionRadius, minimumRadius),
                                             std::max(ds * clarityCalibration.radius, minimumRadius),
                                             ToneMask(clarityCalibration)};
    if (!textureStage && !clarityStage)
        return image;
    return RenderImage(std::make_shared<PresenceNode>(image, textureStage, clarityStage));
}

}  // namespace brisane
