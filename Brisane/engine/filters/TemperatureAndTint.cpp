/*
 * Turns a pair of whites into a 3 × 3 matrix and applies it to an image. Each white passes from
 * kelvin and tint through a chromaticity to XYZ and then to Bradford cone responses, whose ratios
 * become the gains. An identity result is the signal to skip the render stage.
 */
#include "Brisane/engine/filters/TemperatureAndTint.h"

#include <algorithm>
#include <cmath>

#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

namespace {

struct Uv {
    double u, v;
};

Uv planckianUv(double kelvin)
{
    double t = std::clamp(kelvin, 1000.0, 15000.0);
    double u = (0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t * t) / (1 + 8.42420235e-4 * t + 7.08145163e-7 * t * t);
    double v = (0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t * t) / (1 - 2.89741816e-5 * t + 1.61456053e-7 * t * t);
    return {u, v};
}

// XYZ (Y = 1) of a white.
std::array<double, 3> whiteXYZ(const WhitePoint& white)
{
    Uv p = planckianUv(white.temperature);
    // The locus normal from its tangent (finite difference); oriented towards larger v (green).
    double t = std::clamp(white.temperature, 1000.0, 15000.0);
    // planckianUv clamps again, so at 1000 or 15000 K one of these points falls on t itself and
    // the difference is one-sided but not zero.
    Uv a = planckianUv(t - 1), b = planckianUv(t + 1);
    double du = b.u - a.u, dv = b.v - a.v;
    double length = std::hypot(du, dv);
    double nu = -dv / length, nv = du / length;
    // u falls as kelvin rises, so nv = du / length comes out negative and the normal is turned
    // round.
    if (nv < 0) {
        nu = -nu;
        nv = -nv;
    }
    double offset = white.tint / 3000.0;
    double u = p.u + nu * offset, v = p.v + nv * offset;
    double d = 2 * u - 8 * v + 4;
    double x = 3 * u / d, y = 2 * v / d;
    return {x / y, 1.0, (1 - x - y) / y};
}

const Matrix3 bradford{{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296}};

}  // namespace

Matrix3 temperatureAndTintMatrix(const WhitePoint& neutral, const WhitePoint& target)
{
    // Leaving early for equal whites keeps the identity exact; the rounded matrix products could
    // miss it, and temperatureAndTint compares for equality.
    if (neutral == target || !std::isfinite(neutral.temperature) || !std::isfinite(neutral.tint)
        || !std::isfinite(target.temperature) || !std::isfinite(target.tint))
        return Matrix3::identity();
    auto coneSource = bradford * whiteXYZ(neutral);
    auto coneTarget = bradford * whiteXYZ(target);
    Matrix3 gains;
    gains.m = {coneTarget[0] / coneSource[0], 0, 0, 0, coneTarget[1] / coneSource[1], 0, 0, 0, coneTarget[2] / coneSource[2]};
    Matrix3 toXYZ = colorspace::rgbToXYZ(NamedColorSpace::linearSRGB);
    Matrix3 adapt = *bradford.inverted() * gains * bradford;
    Matrix3 result = *toXYZ.inverted() * adapt * toXYZ;
    // Finite whites can still lead to a division by zero at extreme tints, so the result is tested
    // too.
    for (double v : result.m)
        if (!std::isfinite(v))
            return Matrix3::identity();
    return result;
}

WhitePoint temperatureAndTintTarget(double temperature, double tint)
{
    // Temperature 20 and tint 10 give (6000, −15); both at zero give the default white.
    return {6500 - 25 * temperature, -1.5 * tint};
}

std::array<double, 3> applyTemperatureAndTintMatrix(const Matrix3& matrix, const std::array<double, 3>& rgb)
{
    return matrix * rgb;
}

RenderImage temperatureAndTint(const RenderImage& input, const WhitePoint& neutral, const WhitePoint& target)
{
    Matrix3 m = temperatureAndTintMatrix(neutral, target);
    if (m == Matrix3::identity())
        return input;
    std::array<float, 9> f{};
    for (int i = 0; i < 9; ++i)
        f[std::size_t(i)] = float(m.m[std::size_t(i)]);
    return mapStraightColor(input, [f](Rgba s) {
        return Rgba{f[0] * s.r + f[1] * s.g + f[2] * s.b, f[3] * s.r + f[4] * s.g + f[5] * s.b,
                    f[6] * s.r + f[7] * s.g + f[8] * s.b, s.a};
    });
}

}  // namespace brisane
