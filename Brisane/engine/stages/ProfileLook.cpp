#include "Brisane/engine/stages/ProfileLook.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <memory>
#include <vector>

#include "Brisane/engine/filters/ColorCube.h"
#include "Brisane/engine/stages/StageFormulas.h"

namespace brisane {

namespace {

constexpr int cubeDimension = 33;

// Tint (tR, tG, tB), chroma scale c and luma lift L of one profile version. The clean look's
// lift is L × (2m − 1): it darkens below mid grey and brightens above.
struct LookParameters {
    double tint[3];
    double chroma;
    double lift;
    bool liftShapedByLuma;
};

std::optional<LookParameters> lookParameters(QSConversionProfile profile, const std::optional<std::string>& version)
{
    auto is = [&](const char* v) { return version && *version == v; };
    switch (profile) {
    case QSConversionProfile::warmLab:
        if (is("qs-profile-v1"))
            return LookParameters{{0.012, 0.003, -0.015}, 0.98, 0.015, false};
        if (is("qs-profile-v2"))
            return LookParameters{{0.028, 0.008, -0.035}, 0.94, 0.03, false};
        if (is("qs-profile-v3"))
            return LookParameters{{0.04, 0.011, -0.05}, 0.9, 0.042, false};
        return LookParameters{{0.065, 0.035, -0.09}, 0.86, 0.055, false};
    case QSConversionProfile::cleanLab:
        if (is("qs-profile-v1"))
            return LookParameters{{-0.01, 0.002, 0.012}, 1.03, 0.035, true};
        if (is("qs-profile-v2"))
            return LookParameters{{-0.018, 0.003, 0.022}, 1.08, 0.065, true};
        if (is("qs-profile-v3"))
            return LookParameters{{-0.024, 0.004, 0.03}, 1.12, 0.085, true};
        return LookParameters{{-0.045, 0.005, 0.055}, 1.18, 0.12, true};
    case QSConversionProfile::neutral:
    case QSConversionProfile::technical:
        return std::nullopt;
    }
    return std::nullopt;
}

// On encoded (r, g, b): m = luma, o = 4 m (1 − m) the midtone weight, u = luma of the tint;
// d_x = (x − m) c + o (t_x − u) (chroma scaled, a midtone cast whose own luma is removed);
// m' = m + o L. The chroma scale k starts at 1 and is lowered so that m' + d_x k stays in 0…1
// for every channel ((1 − m') / d_x above, m' / −d_x below), then kept to 0…1; each channel is
// m' + d_x k, clamped to 0…1 against rounding.
std::array<double, 3> lookColor(const LookParameters& p, double r, double g, double b)
{
    using stageformula::luma;
    const double m = luma(r, g, b);
    const double o = 4 * m * (1 - m);
    const double u = luma(p.tint[0], p.tint[1], p.tint[2]);
    const double x[3] = {r, g, b};
    double d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = (x[i] - m) * p.chroma + o * (p.tint[i] - u);
    const double lift = p.liftShapedByLuma ? p.lift * (2 * m - 1) : p.lift;
    const double mp = m + o * lift;
    double k = 1;
    for (double di : d) {
        if (di > 0)
            k = std::min(k, (1 - mp) / di);
        else if (di < 0)
            k = std::min(k, mp / -di);
    }
    k = stageformula::clamp01(k);
    return {stageformula::clamp01(mp + d[0] * k), stageformula::clamp01(mp + d[1] * k),
            stageformula::clamp01(mp + d[2] * k)};
}

// Each lattice coordinate k / 32 is sRGB-encoded, given the look and decoded again: the look
// is defined on encoded values, the cube is looked up in linear Display P3.
std::shared_ptr<const std::vector<float>> lookCube(const LookParameters& parameters)
{
    const int n = cubeDimension;
    double encoded[cubeDimension];
    for (int i = 0; i < n; ++i)
        encoded[i] = stageformula::srgbEncode(double(i) / (n - 1));
    return sampledCubeEntries(n, [&](int ri, int gi, int bi) {
        auto c = lookColor(parameters, encoded[ri], encoded[gi], encoded[bi]);
        return std::array<double, 3>{stageformula::srgbDecode(c[0]), stageformula::srgbDecode(c[1]),
                                     stageformula::srgbDecode(c[2])};
    });
}

// The cube of each of the eight looks, built on first use (about 36 000 entries of three
// decodings each, a few milliseconds) and kept: the look is a fixed function of the profile
// and its version, so every render of the same look shares one table.
std::shared_ptr<const std::vector<float>> sharedLookCube(QSConversionProfile profile,
                                                          const std::optional<std::string>& version,
                                                          const LookParameters& parameters)
{
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::shared_ptr<const std::vector<float>>> cubes;
    int row = 4;
    for (int v = 1; v <= 3; ++v)
        if (version && *version == "qs-profile-v" + std::to_string(v))
            row = v;
    const std::pair key{static_cast<int>(profile), row};
    std::lock_guard lock(mutex);
    auto& cube = cubes[key];
    if (!cube)
        cube = lookCube(parameters);
    return cube;
}

}  // namespace

std::array<double, 3> profileLookColor(QSConversionProfile profile, const std::optional<std::string>& profileVersion,
                                       double r, double g, double b)
{
    auto parameters = lookParameters(profile, profileVersion);
    if (!parameters)
        return {r, g, b};
    return lookColor(*parameters, r, g, b);
}

RenderImage applyProfileLook(const RenderImage& image, QSConversionProfile profile,
                             const std::optional<std::string>& profileVersion)
{
    auto parameters = lookParameters(profile, profileVersion);
    if (!parameters)
        return image;
    return colorCube(image, ColorCube{cubeDimension, sharedLookCube(profile, profileVersion, *parameters),
                                      NamedColorSpace::linearDisplayP3});
}

}  // namespace brisane
