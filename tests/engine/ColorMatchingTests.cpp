/*
 * Checks colour matching between the working space and other spaces, given by name or as an ICC
 * profile. A Display P3 profile is built in memory with Little CMS and must match like the named
 * space, in both directions. Bitmaps must be decoded by the space they are tagged with. Last, the
 * conversion specialised for one kind of space is held against the general one, value for value.
 */
#include <lcms2.h>

#include <gtest/gtest.h>

#include "EngineTestImages.h"
#include "Brisane/engine/filters/ColorMatching.h"
#include "Brisane/engine/filters/WorkingSpaceConversion.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane {
namespace {

// Serialises the profile and closes it, so the caller must not use the handle afterwards. The
// first save has no buffer and only reports the size needed; the second fills the bytes.
std::vector<std::uint8_t> profileBytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Display P3 primaries with the sRGB curve, as an ICC profile made here.
ColorSpace displayP3Profile()
{
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    // Parameters g, a, b, c, d of the ICC curve (aX + b)^g from d upwards and cX below it.
    cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
    // The three channels share one curve, so it is freed once, and only after the profile has been
    // created from it.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return ColorSpace::fromICCProfile(profileBytes(profile));
}

TEST(ColorMatching, iccProfilesMatchLikeTheirNamedSpaces)
{
    ColorSpace p3 = displayP3Profile();
    // The third colour is premultiplied: its straight green is 0.7 / 0.5 = 1.4, so the profile's
    // path must carry values above 1 as well as partial alpha.
    for (Rgba colour : {Rgba{1, 0, 0, 1}, Rgba{0.5f, 0.5f, 0.5f, 1}, Rgba{0.2f, 0.7f, 0.4f, 0.5f}}) {
        Rgba viaProfile = test::renderOne(colorMatchedToWorkingSpace(test::onePixel(colour), p3));
        Rgba viaName = test::renderOne(colorMatchedToWorkingSpace(test::onePixel(colour), NamedColorSpace::displayP3));
        test::expectRgbaNear(viaProfile, viaName, 2e-3f);
        // Goes back from the profile's own result, so the two directions must undo each other.
        Rgba back = test::renderOne(colorMatchedFromWorkingSpace(test::onePixel(viaProfile), p3));
        test::expectRgbaNear(back, colour, 2e-3f);
    }
    // P3 red lies outside sRGB: the working space keeps it with negative green and blue.
    Rgba red = test::renderOne(colorMatchedToWorkingSpace(test::onePixel({1, 0, 0, 1}), p3));
    EXPECT_NEAR(red.r, 1.2249f, 2e-3f);
    EXPECT_LT(red.g, -0.03f);
}

TEST(ColorMatching, aBitmapComesInThroughItsOwnSpace)
{
    cv::Mat pixels(1, 1, CV_8UC3, cv::Scalar(128, 128, 128));
    RenderImage srgb = workingImageFromBitmap(makeImage(pixels, ColorSpace::sRGB()));
    EXPECT_NEAR(test::renderOne(srgb).g, 0.2158605f, 1e-5f);  // decode(128 / 255)
    RenderImage linear = workingImageFromBitmap(makeImage(pixels, ColorSpace::linearSRGB()));
    // The same bytes tagged as linear keep their value, 128 / 255 = 0.50196, where the sRGB tag
    // decodes them to 0.21586.
    EXPECT_NEAR(test::renderOne(linear).g, 128.0f / 255, 1e-6f);
    // A profile Little CMS cannot read counts as sRGB.
    RenderImage broken = workingImageFromBitmap(makeImage(pixels, ColorSpace::fromICCProfile({1, 2, 3})));
    EXPECT_NEAR(test::renderOne(broken).g, 0.2158605f, 1e-5f);
}

// Stages build their kernels on the kind-fixed conversion; it must compute what the general
// one does, for every named space, including negative, above-one and zero values.
TEST(WorkingSpaceConversion, theKindFixedConversionEqualsTheGeneralOne)
{
    const NamedColorSpace spaces[] = {NamedColorSpace::sRGB,        NamedColorSpace::linearSRGB,
                                      NamedColorSpace::displayP3,   NamedColorSpace::linearDisplayP3,
                                      NamedColorSpace::grayGamma22, NamedColorSpace::linearGray};
    // The small values 0.002 and 0.03 fall in the straight toe of the sRGB curve, one when
    // encoding and the other when decoding; the rest take its power part, reach beyond 1 or are
    // negative.
    const Rgba pixels[] = {{0, 0, 0, 1}, {0.18f, 0.5f, 0.9f, 1}, {-0.2f, 1.7f, 0.002f, 0.5f}, {1, 1, 1, 1}, {12, 0.03f, -3, 1}};
    for (NamedColorSpace space : spaces) {
        SCOPED_TRACE(int(space));
        const WorkingSpaceConversion general(space);
        general.withFixedKind([&](auto fixed) {
            for (const Rgba& p : pixels) {
                // No tolerance: both forms must do the same arithmetic, so that choosing the
                // specialised one never changes a pixel.
                EXPECT_EQ(fixed.fromWorking(p), general.fromWorking(p));
                EXPECT_EQ(fixed.toWorking(p), general.toWorking(p));
            }
            return 0;
        });
    }
}

}  // namespace
}  // namespace brisane
