/*
 * Checks what measuring a film base patch returns and when it refuses. Synthetic images of known
 * colour are measured through a rectangle given in fractions of the image, and the outcome is
 * either a sample with its clipped rectangle and colour or an error whose case is compared. Images
 * on both sides of a limit pin down the shares of clipped pixels and the density that are still
 * accepted.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Brisane/analysis/AnalysisPixels.h"
#include "Brisane/analysis/FilmBasePatchSampling.h"
#include "Brisane/analysis/FilmBaseSampleConversions.h"
#include "Brisane/analysis/QSFilmBaseSampleError.h"
#include "SyntheticNegatives.h"

using namespace brisane;
using namespace brisane::test;

namespace {

using FilmBaseCase = QSFilmBaseSampleError::Case;

// Turns the outcome into a value: the case of the error, or nullopt when the measurement succeeds.
// An exception of another type passes through and fails the test.
std::optional<FilmBaseCase> failure(const Image& source, CGRectCodable rect)
{
    try {
        measureFilmBasePatch(AnalysisSource(source), rect);
    } catch (const QSFilmBaseSampleError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

Image uniform(int width, int height, Linear value)
{
    return imageOf(width, height, [=](int, int) { return value; });
}


}  // namespace

TEST(FilmBasePatch, RectangleIsClippedToTheImage)
{
    // The rectangle runs to 1.15, so 0.05 of each side is left: 50 pixels of 1000, enough to
    // measure, but only 5 of 100.
    const CGRectCodable corner(0.95, 0.95, 0.2, 0.2);
    FilmBaseSample s = measureFilmBasePatch(AnalysisSource(uniform(1000, 1000, orange)), corner);
    EXPECT_NEAR(s.normalizedRect.x, 0.95, 1e-12);
    EXPECT_NEAR(s.normalizedRect.width, 0.05, 1e-12);
    EXPECT_NEAR(s.normalizedRect.height, 0.05, 1e-12);
    EXPECT_EQ(failure(uniform(100, 100, orange), corner), FilmBaseCase::rectangleTooSmall) << "5 × 5 pixels";

    EXPECT_EQ(failure(uniform(100, 100, orange), CGRectCodable(1.5, 0.2, 0.1, 0.1)), FilmBaseCase::rectangleTooSmall);
    EXPECT_EQ(failure(uniform(100, 100, orange), CGRectCodable(0.2, 0.2, 0.0, 0.5)), FilmBaseCase::rectangleTooSmall);
}

TEST(FilmBasePatch, NegativeWidthIsStandardised)
{
    FilmBaseSample s =
        measureFilmBasePatch(AnalysisSource(uniform(200, 100, orange)), CGRectCodable(0.5, 0.2, -0.2, 0.3));
    EXPECT_EQ(s.normalizedRect, CGRectCodable(0.3, 0.2, 0.2, 0.3));
}

TEST(FilmBasePatch, StoresLinearSRGBThatConvertsBackToTheMedians)
{
    FilmBaseSample s = measureFilmBasePatch(AnalysisSource(uniform(64, 64, orange)), CGRectCodable(0, 0, 1, 1));
    EXPECT_EQ(s.measuredColorSpace, std::optional<std::string>("display-p3"));
    // The sum is about 0.879, far enough from the median of 0.8 for the tolerance to tell the two
    // apart.
    EXPECT_NEAR(s.red, 1.2249401 * 0.8 - 0.2249404 * 0.45, 1e-3) << "linear sRGB, not the Display P3 median";
    auto back = negativeColorSpaceValues(s);
    EXPECT_NEAR(back[0], 0.8, 1e-4);
    EXPECT_NEAR(back[1], 0.45, 1e-4);
    EXPECT_NEAR(back[2], 0.25, 1e-4);
    EXPECT_TRUE(storedValuesAreValid(s));
}

TEST(FilmBasePatch, ClippedPixelShareLimit)
{
    // A 40 × 25 patch at its own size: 1000 pixels, of which the first `clipped` are black.
    for (auto [clipped, fails] : {std::pair{50, false}, std::pair{51, true}}) {
        // The index counts along the rows, so 50 black pixels fill the first row and ten of the
        // second. That is 5% of the patch and still passes; 51 pixels do not.
        Image source = imageOf(40, 25, [n = clipped](int x, int y) {
            return y * 40 + x < n ? Linear{0, 0, 0} : orange;
        });
        auto result = failure(source, CGRectCodable(0, 0, 1, 1));
        EXPECT_EQ(result == FilmBaseCase::clipped, fails) << clipped << " clipped pixels";
        if (!fails) {
            EXPECT_FALSE(result);
        }
    }
}

TEST(FilmBasePatch, UnevenAndClippedAreReportedInOrder)
{
    Image halves = imageOf(40, 40, [](int x, int) { return x < 20 ? Linear{0.5, 0.5, 0.5} : Linear{0.3, 0.3, 0.3}; });
    EXPECT_EQ(failure(halves, CGRectCodable(0, 0, 1, 1)), FilmBaseCase::uneven);
    // Four of the 40 columns are at 1, a tenth of the patch and so over the 5% limit. The rest is
    // as uneven as before, yet clipping is what gets reported.
    Image both = imageOf(40, 40, [](int x, int) {
        return x < 4 ? Linear{1, 1, 1} : x < 20 ? Linear{0.5, 0.5, 0.5} : Linear{0.3, 0.3, 0.3};
    });
    EXPECT_EQ(failure(both, CGRectCodable(0, 0, 1, 1)), FilmBaseCase::clipped);
}

TEST(FilmBasePatch, DensityLimit)
{
    // The smallest code whose linear value reaches 0.06, and the one below it.
    int code = 0;
    while (linearOfSample(std::uint16_t(code)) < 0.06)
        ++code;
    for (auto [c, fails] : {std::pair{code - 1, true}, std::pair{code, false}}) {
        // The codes go straight into the 16-bit image, so no conversion from linear light can
        // round them across the limit.
        cv::Mat pixels(20, 20, CV_16UC3, cv::Scalar(c, c, c));
        Image source = makeImage(pixels, ColorSpace::displayP3());
        auto result = failure(source, CGRectCodable(0, 0, 1, 1));
        EXPECT_EQ(result == FilmBaseCase::tooDense, fails) << c;
    }
    EXPECT_EQ(failure(uniform(20, 20, {0.059, 0.059, 0.059}), CGRectCodable(0, 0, 1, 1)), FilmBaseCase::tooDense);
}
