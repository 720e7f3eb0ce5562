#include "Brisane/engine/stages/Presence.h"

#include <algorithm>
#include <cmath>

#include "Brisane/engine/filters/GaussianBlur.h"
#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

namespace {

constexpr double minimumDetailScale = 0.01;
constexpr double minimumRadius = 0.01;

float smoothstep(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// The tone mask's numbers, prepared once.
struct ToneMask {
    float shadowStart, shadowSpan, highlightStart, highlightSpan;

    explicit ToneMask(const PresenceSemantics::ClarityCalibration& c)
        : shadowStart(float(c.shadowFadeStart)), shadowSpan(float(c.shadowFadeEnd - c.shadowFadeStart)),
          highlightStart(float(c.highlightFadeStart)), highlightSpan(float(c.highlightFadeEnd - c.highlightFadeStart))
    {
    }

    float operator()(Rgba p) const
    {
        const float y = std::clamp(luma(p.r, p.g, p.b), 0.0f, 1.0f);
        return smoothstep((y - shadowStart) / shadowSpan) * (1 - smoothstep((y - highlightStart) / highlightSpan));
    }
};

double amountOrZero(double amount)
{
    return std::isfinite(amount) ? std::clamp(amount, -100.0, 100.0) : 0.0;
}

RenderImage lumaBlur(const RenderImage& image, double radius)
{
    return lumaGaussianBlurClampedToExtent(image, std::max(radius, minimumRadius));
}

}  // namespace

RenderImage presenceToneMask(const RenderImage& image, const PresenceSemantics::ClarityCalibration& calibration)
{
    const ToneMask mask(calibration);
    return mapPixels(image, [mask](Rgba p) {
        const float m = mask(p);
        return Rgba{m, m, m, 1};
    });
}

RenderImage applyPresenceStage(const RenderImage& source, const RenderImage& detailA, const RenderImage& detailB,
                               const PresenceSemantics::ClarityCalibration* calibration, double amount, double limit)
{
    if (!std::isfinite(amount) || !std::isfinite(limit) || limit <= 0)
        return source;
    const float a = float(amount), l = float(limit);
    const std::optional<ToneMask> mask = calibration ? std::optional<ToneMask>(*calibration) : std::nullopt;
    return combinePixels(source, detailA, detailB, source.extent(), [a, l, mask](Rgba s, Rgba da, Rgba db) {
        const float detail = luma(da.r, da.g, da.b) - luma(db.r, db.g, db.b);
        const float scaled = a * std::clamp(detail, -l, l);
        const float headroom = 1 - std::max({s.r, s.g, s.b});
        const float floor = -std::min({s.r, s.g, s.b});
        const float d = std::max(std::min(scaled, headroom), floor);
        Rgba out{std::clamp(s.r + d, 0.0f, 1.0f), std::clamp(s.g + d, 0.0f, 1.0f), std::clamp(s.b + d, 0.0f, 1.0f), s.a};
        if (mask) {
            const float m = (*mask)(s);
            out = {s.r + m * (out.r - s.r), s.g + m * (out.g - s.g), s.b + m * (out.b - s.b), s.a};
        }
        return out;
    });
}

RenderImage applyPresence(const RenderImage& image, double texture, double clarity,
                          const std::optional<std::string>& algorithmVersion, double detailScale,
                          const PresenceSemantics::TextureCalibration& textureCalibration,
                          const PresenceSemantics::ClarityCalibration& clarityCalibration)
{
    if (!PresenceSemantics::supports(algorithmVersion) || !std::isfinite(detailScale) || detailScale <= 0)
        return image;
    const double ds = std::max(detailScale, minimumDetailScale);
    const double t = amountOrZero(texture), c = amountOrZero(clarity);
    if (t == 0 && c == 0)
        return image;
    RenderImage p = image;
    if (t != 0) {
        RenderImage blurred = lumaBlur(image, ds * textureCalibration.radius);
        p = applyPresenceStage(image, image, blurred, nullptr, t / 100 * textureCalibration.maximumGain,
                               textureCalibration.detailLimit);
    }
    if (c != 0) {
        RenderImage fine = lumaBlur(p, ds * clarityCalibration.fineSuppressionRadius);
        RenderImage coarse = lumaBlur(fine, ds * clarityCalibration.radius);
        p = applyPresenceStage(p, fine, coarse, &clarityCalibration, c / 100 * clarityCalibration.maximumGain,
                               clarityCalibration.detailLimit);
    }
    return p.cropped(image.extent());
}

}  // namespace brisane
