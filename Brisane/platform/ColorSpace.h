#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brisane {

// A 3×3 matrix of doubles in row-major order, acting on column vectors (RGB → XYZ and so on).
struct Matrix3 {
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

    static Matrix3 identity() { return {}; }
    double operator()(int row, int column) const { return m[static_cast<std::size_t>(row * 3 + column)]; }
    Matrix3 operator*(const Matrix3& other) const;
    std::array<double, 3> operator*(const std::array<double, 3>& v) const;
    std::optional<Matrix3> inverted() const;
    friend bool operator==(const Matrix3&, const Matrix3&) = default;
};

// The colour spaces the library names itself. Gray spaces share the white and transfer
// curve of their RGB counterparts.
enum class NamedColorSpace {
    sRGB,             // IEC 61966-2-1, "sRGB IEC61966-2.1"
    linearSRGB,       // Rec. 709 primaries, D65, linear: the engine's working space (extended range)
    displayP3,        // DCI-P3 primaries, D65, sRGB transfer curve
    linearDisplayP3,  // the same primaries, linear
    grayGamma22,      // generic gray, gamma 2.2
    linearGray,       // gray, linear
};

// A colour space: one of the named spaces or an ICC profile (bytes kept as read from a file).
// A value type; copies share the profile bytes.
class ColorSpace {
public:
    enum class Model { rgb, gray, other };

    ColorSpace();  // sRGB
    static ColorSpace named(NamedColorSpace name);
    static ColorSpace sRGB() { return named(NamedColorSpace::sRGB); }
    static ColorSpace linearSRGB() { return named(NamedColorSpace::linearSRGB); }
    static ColorSpace displayP3() { return named(NamedColorSpace::displayP3); }
    static ColorSpace linearDisplayP3() { return named(NamedColorSpace::linearDisplayP3); }
    // An embedded ICC profile, kept byte for byte; it carries no name even when it describes
    // one of the named spaces (the engine reads matrix-shaper profiles through tables anyway).
    static ColorSpace fromICCProfile(std::vector<std::uint8_t> profile);

    std::optional<NamedColorSpace> name() const { return name_; }
    const std::vector<std::uint8_t>* iccProfile() const { return profile_.get(); }
    Model model() const;
    // The description the space reports ("sRGB IEC61966-2.1", "Display P3", …; an ICC
    // profile's own description tag).
    std::string description() const;

    friend bool operator==(const ColorSpace& a, const ColorSpace& b);

private:
    std::optional<NamedColorSpace> name_;
    std::shared_ptr<const std::vector<std::uint8_t>> profile_;
};

namespace colorspace {

// The sRGB transfer curves, extended to the whole real line by odd symmetry (negative values
// mirror positive ones), as the extended-range working space needs.
double srgbDecode(double encoded);
double srgbEncode(double linear);
float srgbDecode(float encoded);
float srgbEncode(float linear);

// Linear RGB → CIE XYZ (D65) of the named RGB spaces.
Matrix3 rgbToXYZ(NamedColorSpace space);
// Linear RGB of one named space to linear RGB of another (both D65, so no adaptation).
Matrix3 conversionMatrix(NamedColorSpace from, NamedColorSpace to);

}  // namespace colorspace

}  // namespace brisane
