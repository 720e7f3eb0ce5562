/*
 * Checks colour conversion numerically: the sRGB transfer curve in both directions, the matrices
 * between RGB and XYZ or between two RGB spaces, the matrix inverse, and how spaces compare.
 * Matrix results pass through one helper that compares nine elements within a tolerance. Figures
 * published to four digits get 1e-4 or 1e-3, while identities that hold by algebra get 1e-12.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "Brisane/platform/ColorSpace.h"

using brisane::ColorSpace;
using brisane::Matrix3;
using brisane::NamedColorSpace;
namespace colorspace = brisane::colorspace;

namespace {

// Elements are in row order, so a failure at i = 5 is reported as element 1,2: row 5 / 3, column 5
// % 3.
void expectMatrixNear(const Matrix3& got, const std::array<double, 9>& expected, double tolerance, const char* name)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(got.m[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)], tolerance)
            << name << " element " << i / 3 << "," << i % 3;
}

}  // namespace

TEST(ColorSpace, SRGBCurveHasItsPublishedValues)
{
    // Each row is read in both directions, so the pair must be inverse to 1e-9. The 0.02 row lies
    // below the 0.04045 threshold and is therefore a plain division by 12.92.
    struct Row {
        const char* name;
        double encoded;
        double linear;
    } rows[] = {
        {"black", 0, 0},
        {"white", 1, 1},
        {"linear segment", 0.02, 0.02 / 12.92},
        {"mid grey 0.5", 0.5, 0.21404114048223255},
        {"encoded 0.735", 0.735356983, 0.5},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(colorspace::srgbDecode(row.encoded), row.linear, 1e-9) << row.name;
        EXPECT_NEAR(colorspace::srgbEncode(row.linear), row.encoded, 1e-9) << row.name;
    }
}

TEST(ColorSpace, SRGBCurveRoundTripsAndExtendsByOddSymmetry)
{
    // The range reaches below zero, through both segments and above one.
    for (double v = -2.0; v <= 2.0; v += 0.0137) {
        EXPECT_NEAR(colorspace::srgbEncode(colorspace::srgbDecode(v)), v, 1e-12) << v;
        EXPECT_NEAR(colorspace::srgbDecode(colorspace::srgbEncode(v)), v, 1e-12) << v;
        // Exact equality, not a tolerance: a negative input must give precisely the negated result
        // of its positive counterpart.
        EXPECT_EQ(colorspace::srgbDecode(-v), -colorspace::srgbDecode(v)) << v;
        EXPECT_EQ(colorspace::srgbEncode(-v), -colorspace::srgbEncode(v)) << v;
    }
    // Above one the curve keeps rising (extended range), and the two segments meet.
    EXPECT_GT(colorspace::srgbDecode(1.5), 1.0);
    // At the threshold the linear and the power segment differ by less than 1e-7, so this passes
    // whichever of them takes the boundary value.
    EXPECT_NEAR(colorspace::srgbDecode(0.04045), 0.04045 / 12.92, 1e-7);
    EXPECT_NEAR(colorspace::srgbEncode(0.0031308), 0.0031308 * 12.92, 1e-7);
    // The result is held in single precision, which carries about seven digits, hence the looser
    // tolerance.
    float f = colorspace::srgbEncode(colorspace::srgbDecode(0.3f));
    EXPECT_NEAR(f, 0.3f, 1e-6f);
}

TEST(ColorSpace, RGBToXYZMatchesThePublishedMatrices)
{
    // IEC 61966-2-1 (sRGB, D65).
    expectMatrixNear(colorspace::rgbToXYZ(NamedColorSpace::sRGB),
                     {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505}, 1e-4, "sRGB");
    // The matrix depends on primaries and white point, not on the transfer curve, so the linear
    // space shares the figures of the encoded one.
    expectMatrixNear(colorspace::rgbToXYZ(NamedColorSpace::linearSRGB),
                     {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505}, 1e-4, "linear sRGB");
    // SMPTE EG 432-1 with the D65 white (Display P3).
    expectMatrixNear(colorspace::rgbToXYZ(NamedColorSpace::displayP3),
                     {0.4866, 0.2657, 0.1982, 0.2290, 0.6917, 0.0793, 0.0000, 0.0451, 1.0439}, 1e-4, "Display P3");
    // The luminance row is the familiar 0.2126, 0.7152, 0.0722.
    Matrix3 m = colorspace::rgbToXYZ(NamedColorSpace::sRGB);
    // Row 1 gives the luminance Y. White is RGB (1, 1, 1) and has Y = 1, so the row must sum to
    // one.
    EXPECT_NEAR(m(1, 0) + m(1, 1) + m(1, 2), 1.0, 1e-12);
}

TEST(ColorSpace, ConversionBetweenP3AndSRGBKeepsWhiteAndInverts)
{
    // The source space comes first and the destination second; swapping them yields the inverse
    // matrix.
    Matrix3 p3ToSRGB = colorspace::conversionMatrix(NamedColorSpace::linearDisplayP3, NamedColorSpace::linearSRGB);
    Matrix3 sRGBToP3 = colorspace::conversionMatrix(NamedColorSpace::linearSRGB, NamedColorSpace::linearDisplayP3);

    for (const Matrix3* m : {&p3ToSRGB, &sRGBToP3}) {
        // Both spaces have the same white, so each row sums to one and equal channels stay equal,
        // for white and for any grey.
        auto white = *m * std::array<double, 3>{1, 1, 1};
        for (double channel : white)
            EXPECT_NEAR(channel, 1.0, 1e-12);
        auto grey = *m * std::array<double, 3>{0.18, 0.18, 0.18};
        for (double channel : grey)
            EXPECT_NEAR(channel, 0.18, 1e-12);
    }
    // The right-hand matrix applies first: sRGB to P3, then back again.
    Matrix3 both = p3ToSRGB * sRGBToP3;
    expectMatrixNear(both, Matrix3::identity().m, 1e-12, "round trip");

    // Published values of the linear Display P3 → linear sRGB matrix.
    expectMatrixNear(p3ToSRGB, {1.2249, -0.2247, 0.0, -0.0420, 1.0419, 0.0, -0.0197, -0.0786, 1.0979}, 1e-3,
                     "P3 to sRGB");
    // A saturated P3 red lies outside sRGB: it needs a negative green and blue there.
    auto red = p3ToSRGB * std::array<double, 3>{1, 0, 0};
    // Multiplying by (1, 0, 0) picks out the first column, about (1.2249, -0.0420, -0.0197). The
    // values must come through unclamped.
    EXPECT_GT(red[0], 1.0);
    EXPECT_LT(red[1], 0.0);
    EXPECT_LT(red[2], 0.0);

    // Encoded and linear sRGB give the identity, so the matrix doesn't undo the transfer curve;
    // encoded values have to be decoded separately.
    expectMatrixNear(colorspace::conversionMatrix(NamedColorSpace::sRGB, NamedColorSpace::linearSRGB),
                     Matrix3::identity().m, 1e-12, "same primaries");
}

TEST(ColorSpace, MatrixInverseRefusesSingularMatrices)
{
    Matrix3 singular;
    // The second row is twice the first, so the determinant is zero and the result must be empty.
    singular.m = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    EXPECT_FALSE(singular.inverted());
    Matrix3 m;
    // The determinant is 2 · (3 · 4 - 0) + 1 · (1 · 1 - 0) = 25, far from singular.
    m.m = {2, 0, 1, 1, 3, 0, 0, 1, 4};
    auto inverse = m.inverted();
    ASSERT_TRUE(inverse);
    expectMatrixNear(m * *inverse, Matrix3::identity().m, 1e-12, "m · m⁻¹");
}

TEST(ColorSpace, NamedSpacesDescribeThemselvesAndCompare)
{
    EXPECT_EQ(ColorSpace(), ColorSpace::sRGB());
    EXPECT_EQ(ColorSpace::sRGB().description(), "sRGB IEC61966-2.1");
    EXPECT_EQ(ColorSpace::displayP3().description(), "Display P3");
    EXPECT_NE(ColorSpace::sRGB(), ColorSpace::linearSRGB());
    EXPECT_EQ(ColorSpace::displayP3().model(), ColorSpace::Model::rgb);
    EXPECT_EQ(ColorSpace::named(NamedColorSpace::linearGray).model(), ColorSpace::Model::gray);

    // A space made from profile bytes has no name and compares by its bytes: two built separately
    // from the same bytes are equal, and one changed byte makes them differ.
    ColorSpace profile = ColorSpace::fromICCProfile({1, 2, 3});
    EXPECT_FALSE(profile.name());
    EXPECT_EQ(profile, ColorSpace::fromICCProfile({1, 2, 3}));
    EXPECT_NE(profile, ColorSpace::fromICCProfile({1, 2, 4}));
    EXPECT_NE(profile, ColorSpace::sRGB());
    // Bytes that are no profile: no model, no description, no crash.
    EXPECT_EQ(profile.model(), ColorSpace::Model::other);
    EXPECT_EQ(profile.description(), "");
}
