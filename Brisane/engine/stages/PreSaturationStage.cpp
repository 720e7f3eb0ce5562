#include "Brisane/engine/stages/PreSaturationStage.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Brisane/engine/filters/ColorCube.h"
#include "Brisane/engine/filters/ColorMatching.h"
#include "Brisane/engine/filters/ColorMatrix.h"
#include "Brisane/engine/stages/StageFormulas.h"

namespace brisane {

namespace {

constexpr int cubeDimension = 33;

// s < 1: each channel becomes s c + (1 − s) Y, Y the luma: the matrix rows are the identity
// scaled by s plus (1 − s) times the luma row.
ColorMatrix desaturationMatrix(double s)
{
    const double w[3] = {0.2126, 0.7152, 0.0722};
    auto row = [&](int channel) {
        std::array<float, 4> r{};
        for (int j = 0; j < 3; ++j)
            r[std::size_t(j)] = float((j == channel ? s : 0.0) + (1 - s) * w[j]);
        return r;
    };
    ColorMatrix m;
    m.red = row(0);
    m.green = row(1);
    m.blue = row(2);
    return m;
}

double keptFactor(double s)
{
    if (!std::isfinite(s))
        return 1.0;
    return std::clamp(s, 0.6, 1.4);
}

}  // namespace

// s ≥ 1: with Y the luma and d = c − Y, the chroma is scaled by k = s, lowered so that no
// channel leaves 0…1 (to (1 − Y) / d for a channel above the luma, Y / −d for one below); the
// entry is Y + d k, clamped to 0…1 for the rounding of the last digit.
std::array<double, 3> preSaturatedColor(double r, double g, double b, double s)
{
    if (std::fabs(s - 1) < 1e-12)
        return {r, g, b};
    const double y = stageformula::luma(r, g, b);
    const double d[3] = {r - y, g - y, b - y};
    double k = s;
    for (double di : d) {
        if (di > 0)
            k = std::min(k, (1 - y) / di);
        else if (di < 0)
            k = std::min(k, y / -di);
    }
    return {stageformula::clamp01(y + d[0] * k), stageformula::clamp01(y + d[1] * k),
            stageformula::clamp01(y + d[2] * k)};
}

RenderImage applyPreSaturation(const RenderImage& image, double s)
{
    s = keptFactor(s);
    if (s < 1) {
        RenderImage p3 = colorMatchedFromWorkingSpace(image, NamedColorSpace::linearDisplayP3);
        return colorMatchedToWorkingSpace(colorMatrix(p3, desaturationMatrix(s)), NamedColorSpace::linearDisplayP3);
    }
    const int n = cubeDimension;
    auto entries = sampledCubeEntries(n, [&](int ri, int gi, int bi) {
        return preSaturatedColor(double(ri) / (n - 1), double(gi) / (n - 1), double(bi) / (n - 1), s);
    });
    return colorCube(image, ColorCube{n, std::move(entries), NamedColorSpace::linearDisplayP3});
}

}  // namespace brisane
