/*
 * Describes which colour space some colours are in and computes the matrices and curves that
 * convert between RGB spaces. A ColorSpace holds either a name or shared ICC profile bytes;
 * questions about it are answered from the name if there is one, and otherwise by opening the
 * profile with Little CMS at each call. The matrices come from chromaticities: rgbToXYZ builds one
 * from three primaries and a white point, and conversionMatrix joins one to the inverse of
 * another.
 */
#include "Brisane/platform/ColorSpace.h"

#include "Brisane/platform/LittleCms.h"

#include <cmath>

namespace brisane {

Matrix3 Matrix3::operator*(const Matrix3& other) const
{
    Matrix3 product;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += (*this)(r, k) * other(k, c);
            product.m[static_cast<std::size_t>(r * 3 + c)] = sum;
        }
    return product;
}

std::array<double, 3> Matrix3::operator*(const std::array<double, 3>& v) const
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2],
            m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// Inverts by cofactors: the three of the first row give the determinant and, divided by it, also
// form the first column of the result. Gives nullopt when the determinant is exactly zero,
// infinite or NaN.
std::optional<Matrix3> Matrix3::inverted() const
{
    const auto& a = m;
    double c00 = a[4] * a[8] - a[5] * a[7];
    double c01 = a[5] * a[6] - a[3] * a[8];
    double c02 = a[3] * a[7] - a[4] * a[6];
    double determinant = a[0] * c00 + a[1] * c01 + a[2] * c02;
    if (determinant == 0 || !std::isfinite(determinant))
        return std::nullopt;
    double s = 1.0 / determinant;
    Matrix3 inverse;
    inverse.m = {c00 * s, (a[2] * a[7] - a[1] * a[8]) * s, (a[1] * a[5] - a[2] * a[4]) * s,
                 c01 * s, (a[0] * a[8] - a[2] * a[6]) * s, (a[2] * a[3] - a[0] * a[5]) * s,
                 c02 * s, (a[1] * a[6] - a[0] * a[7]) * s, (a[0] * a[4] - a[1] * a[3]) * s};
    return inverse;
}

ColorSpace::ColorSpace()
    : name_(NamedColorSpace::sRGB)
{
}

ColorSpace ColorSpace::named(NamedColorSpace name)
{
    ColorSpace space;
    space.name_ = name;
    return space;
}

ColorSpace ColorSpace::fromICCProfile(std::vector<std::uint8_t> profile)
{
    ColorSpace space;
    // The default constructor has named the space sRGB, and a name takes precedence over a profile
    // in the methods below, so it must go.
    space.name_.reset();
    space.profile_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(profile));
    return space;
}

// A profile that can't be opened counts as other, just like one for CMYK or Lab data.
ColorSpace::Model ColorSpace::model() const
{
    if (name_) {
        bool gray = *name_ == NamedColorSpace::grayGamma22 || *name_ == NamedColorSpace::linearGray;
        return gray ? Model::gray : Model::rgb;
    }
    lcms::Profile profile = lcms::openProfile(*profile_);
    if (!profile)
        return Model::other;
    switch (cmsGetColorSpace(profile.get())) {
    case cmsSigRgbData: return Model::rgb;
    case cmsSigGrayData: return Model::gray;
    default: return Model::other;
    }
}

std::string ColorSpace::description() const
{
    if (name_) {
        switch (*name_) {
        case NamedColorSpace::sRGB: return "sRGB IEC61966-2.1";
        case NamedColorSpace::linearSRGB: return "sRGB Linear";
        case NamedColorSpace::displayP3: return "Display P3";
        case NamedColorSpace::linearDisplayP3: return "Display P3 Linear";
        case NamedColorSpace::grayGamma22: return "Generic Gray Gamma 2.2";
        case NamedColorSpace::linearGray: return "Generic Gray Linear";
        }
    }
    lcms::Profile profile = lcms::openProfile(*profile_);
    if (!profile)
        return {};
    char buffer[256] = {};
    cmsUInt32Number length = cmsGetProfileInfoASCII(profile.get(), cmsInfoDescription, "en", "US", buffer, sizeof buffer);
    return length > 0 ? std::string(buffer) : std::string();
}

bool operator==(const ColorSpace& a, const ColorSpace& b)
{
    // With a name on either side, the names decide: a profile has none, so it never equals a named
    // space.
    if (a.name_ || b.name_)
        return a.name_ == b.name_ && a.profile_ == b.profile_;
    // Copies share one buffer, so comparing the pointers first spares them the comparison of the
    // bytes. Profiles loaded separately are still equal when their bytes match.
    return a.profile_ == b.profile_ || *a.profile_ == *b.profile_;
}

namespace colorspace {

double srgbDecode(double encoded)
{
    // The curve is applied to the magnitude and the sign put back afterwards, because pow of a
    // negative base with a fractional exponent is NaN. Thus 0.5 decodes to about 0.214 and -0.5 to
    // about -0.214.
    double magnitude = std::fabs(encoded);
    double linear = magnitude <= 0.04045 ? magnitude / 12.92 : std::pow((magnitude + 0.055) / 1.055, 2.4);
    return std::copysign(linear, encoded);
}

double srgbEncode(double linear)
{
    double magnitude = std::fabs(linear);
    // The limit is that of srgbDecode seen from the linear side: 0.04045 / 12.92 is about
    // 0.0031308. Both functions must change branch at the same colour to undo each other.
    double encoded = magnitude <= 0.0031308 ? magnitude * 12.92 : 1.055 * std::pow(magnitude, 1.0 / 2.4) - 0.055;
    return std::copysign(encoded, linear);
}

float srgbDecode(float encoded)
{
    return static_cast<float>(srgbDecode(static_cast<double>(encoded)));
}

float srgbEncode(float linear)
{
    return static_cast<float>(srgbEncode(static_cast<double>(linear)));
}

namespace {

struct Chromaticity {
    double x, y;
};

// The RGB → XYZ matrix of three primaries and a white point (white Y = 1).
Matrix3 matrixFromPrimaries(Chromaticity r, Chromaticity g, Chromaticity b, Chromaticity white)
{
    // The XYZ of a chromaticity scaled to Y = 1, which needs a y other than zero. For d65 this
    // gives about (0.9505, 1, 1.0891).
    auto column = [](Chromaticity c) { return std::array<double, 3>{c.x / c.y, 1.0, (1 - c.x - c.y) / c.y}; };
    auto cr = column(r), cg = column(g), cb = column(b), w = column(white);
    Matrix3 primaries;
    primaries.m = {cr[0], cg[0], cb[0], cr[1], cg[1], cb[1], cr[2], cg[2], cb[2]};
    // Solves for the amount of each primary that together make the white, so that RGB (1, 1, 1)
    // lands on the white point. The primaries must not lie on one line, or there is no inverse to
    // dereference.
    auto scale = (*primaries.inverted()) * w;
    Matrix3 result;
    result.m = {cr[0] * scale[0], cg[0] * scale[1], cb[0] * scale[2],
                cr[1] * scale[0], cg[1] * scale[1], cb[1] * scale[2],
                cr[2] * scale[0], cg[2] * scale[1], cb[2] * scale[2]};
    return result;
}

constexpr Chromaticity d65{0.3127, 0.3290};

}  // namespace

Matrix3 rgbToXYZ(NamedColorSpace space)
{
    switch (space) {
    case NamedColorSpace::displayP3:
    case NamedColorSpace::linearDisplayP3:
        return matrixFromPrimaries({0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, d65);
    // Takes in both sRGB spaces and the gray ones. The transfer curve plays no part, as the matrix
    // applies to linear values.
    default:
        return matrixFromPrimaries({0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, d65);
    }
}

Matrix3 conversionMatrix(NamedColorSpace from, NamedColorSpace to)
{
    // Reads from right to left: source RGB to XYZ first, then XYZ to the target's RGB.
    return *rgbToXYZ(to).inverted() * rgbToXYZ(from);
}

}  // namespace colorspace

}  // namespace brisane
