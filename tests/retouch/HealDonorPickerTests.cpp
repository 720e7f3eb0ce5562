#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <numbers>

#include "Brisane/platform/ImageMat.h"
#include "Brisane/retouch/HealDonorPicker.h"

using brisane::ColorSpace;
using brisane::HealDonorPicker;
using brisane::Image;
using Choice = HealDonorPicker::Choice;
using Rejection = HealDonorPicker::DonorRejection;
using Stroke = HealDonorPicker::StrokeDirection;

namespace {

// 200 × 160 sources with the spot at (100, 80) and r = 10 (radius 0.05): the analysis crop is
// x 14…186, y 0…160, drawn at its own size, so samples read source pixels.
constexpr int width = 200, height = 160;
constexpr double spotX = 0.5, spotY = 0.5, radius = 0.05;

Image sourceOf(const cv::Mat& pixels) { return brisane::makeImage(pixels, ColorSpace::sRGB()); }

cv::Mat uniform(int value, int w = width, int h = height) { return cv::Mat(h, w, CV_8UC3, cv::Scalar::all(value)); }

double degrees(double angle) { return angle * std::numbers::pi / 180; }

}  // namespace

TEST(HealDonorPicker, SearchFindsTheFirstCandidateInDirectionAndDistanceOrder)
{
    // On a uniform source every candidate matches exactly and scores only 0.01 · distance / W: the
    // nearest distance (3 r = 30 pixels) in the first direction searched wins.
    cv::Mat dotted = uniform(120);
    cv::circle(dotted, {130, 80}, 3, cv::Scalar::all(0), cv::FILLED);  // a blemish at the first candidate
    struct Row {
        const char* name;
        cv::Mat pixels;
        double x;
        std::optional<Stroke> stroke;
        bool found;
        double dx, dy;
    };
    const Row rows[] = {
        {"a uniform source: direction 0, 3 r", uniform(120), spotX, std::nullopt, true, 0.15, 0},
        {"stroke (1, 0): the first direction crossing it by more than 40° is 54°", uniform(120), spotX, Stroke{1, 0},
         true, 30 * std::cos(degrees(54)) / width, 30 * std::sin(degrees(54)) / width},
        {"stroke (0, 1): direction 0 crosses it", uniform(120), spotX, Stroke{0, 1}, true, 0.15, 0},
        {"stroke (0, 0): no direction passes", uniform(120), spotX, Stroke{0, 0}, false, 0, 0},
        // The blemish darkens one of the five centre samples of the first candidate (and of the next
        // distance in its direction): the next direction at 3 r wins.
        {"a donor centre darker than its ring is passed over", dotted, spotX, std::nullopt, true,
         30 * std::cos(degrees(18)) / width, 30 * std::sin(degrees(18)) / width},
        // At x = 150, direction 0 puts the donor within 2.1 r of the right edge, and direction 18°'s
        // outer ring leaves the drawing (199.5 rounds to column 200): 36° is the first that fits.
        {"near the edge: candidates stay 2.1 r inside and skip failed samples", uniform(120), 0.75, std::nullopt,
         true, 30 * std::cos(degrees(36)) / width, 30 * std::sin(degrees(36)) / width},
        {"the spot's outer ring leaves the image", uniform(120), 20.0 / width, std::nullopt, false, 0, 0},
    };
    for (const Row& row : rows) {
        const Choice choice = HealDonorPicker::chooseOffset(sourceOf(row.pixels), row.x, spotY, radius, row.stroke);
        EXPECT_EQ(choice.foundCandidate, row.found) << row.name;
        EXPECT_NEAR(choice.dx, row.dx, 1e-12) << row.name;
        EXPECT_NEAR(choice.dy, row.dy, 1e-12) << row.name;
    }
}

TEST(HealDonorPicker, TinySourcesAndUnusableNumbersGiveNoCandidate)
{
    struct Row {
        const char* name;
        int w, h;
        double x, y, radiusFraction;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] = {
        {"8 × 8", 8, 8, 0.5, 0.5, 0.01},
        {"9 × 9: no candidate fits", 9, 9, 0.5, 0.5, 0.01},
        {"a million widths", 200, 160, 0.5, 0.5, 1e6},
        {"far outside", 200, 160, 1e6, 0.5, 0.05},
        {"x not a number", 200, 160, nan, 0.5, 0.05},
        {"radius not a number", 200, 160, 0.5, 0.5, nan},
    };
    for (const Row& row : rows) {
        const Choice choice =
            HealDonorPicker::chooseOffset(sourceOf(uniform(120, row.w, row.h)), row.x, row.y, row.radiusFraction, std::nullopt);
        EXPECT_FALSE(choice.foundCandidate) << row.name;
        EXPECT_EQ(choice.dx, 0) << row.name;
        EXPECT_EQ(choice.gainR, 1) << row.name;
        const auto assessment = HealDonorPicker::assessDonor(sourceOf(uniform(120, row.w, row.h)), row.x, row.y,
                                                             row.radiusFraction, std::nullopt, 0, 0);
        EXPECT_EQ(assessment.rejection, Rejection::noCandidate) << row.name;
    }
}

TEST(HealDonorPicker, GainsAreRingLevelsInLinearLightWithinLimits)
{
    // The spot sits in a disc of radius 15 (its inner ring at 12.5 inside, its outer ring at 21 and
    // every candidate's rings outside): spot level from the disc, donor level from the rest.
    struct Row {
        const char* name;
        int outside, disc;
        bool rightHalfOnly;  // the disc painted only from column 101 on (7 of 16 ring samples)
        double gain;
    };
    const Row rows[] = {
        {"equal", 120, 120, false, 1},
        {"110 over 100", 100, 110, false, 1.2235507047428253},
        {"much brighter: upper limit", 60, 200, false, 1.7},
        {"much darker: lower limit", 200, 60, false, 0.6},
        {"black over black: 0 / 0.0001, raised to 0.6", 0, 0, false, 0.6},
        // Trimmed mean: 3 of the middle 8 samples hold code 1 (linear 1 / 255 / 12.92).
        {"a faint ring over black: the donor level floored at 0.0001", 0, 1, true, 3 * (1 / 255.0 / 12.92) / 8 / 0.0001},
    };
    for (const Row& row : rows) {
        cv::Mat pixels = uniform(row.outside);
        cv::Mat disc(pixels.size(), CV_8U, cv::Scalar(0));
        cv::circle(disc, {100, 80}, 15, cv::Scalar(255), cv::FILLED);
        if (row.rightHalfOnly)
            disc.colRange(0, 101).setTo(0);
        pixels.setTo(cv::Scalar::all(row.disc), disc);
        const Choice choice = HealDonorPicker::chooseOffset(sourceOf(pixels), spotX, spotY, radius, std::nullopt);
        ASSERT_TRUE(choice.foundCandidate) << row.name;
        EXPECT_NEAR(choice.gainR, row.gain, 1e-9) << row.name;
        EXPECT_NEAR(choice.gainG, row.gain, 1e-9) << row.name;
        EXPECT_NEAR(choice.gainB, row.gain, 1e-9) << row.name;
        if (!row.rightHalfOnly) {
            EXPECT_NEAR(choice.levelDelta, std::abs(row.disc - row.outside) / 255.0, 1e-12) << row.name;
            EXPECT_NEAR(choice.ringSpread, 0, 1e-12) << row.name;
            EXPECT_NEAR(choice.donorRingSpread, 0, 1e-12) << row.name;
            EXPECT_NEAR(choice.ringMismatch, 0, 1e-12) << row.name;
            EXPECT_NEAR(choice.centerDeviation, 0, 1e-12) << row.name;
        }
    }
}

TEST(HealDonorPicker, RingStatistics)
{
    // The spot's inner ring alternates 100 and 140 by columns left and right of the centre; the
    // donor rings are flat: spread is the ring's own RMS about its mean, mismatch the same.
    cv::Mat pixels = uniform(120);
    cv::Mat disc(pixels.size(), CV_8U, cv::Scalar(0));
    cv::circle(disc, {100, 80}, 15, cv::Scalar(255), cv::FILLED);
    cv::Mat left = disc.clone(), right = disc.clone();
    left.colRange(100, width).setTo(0);
    right.colRange(0, 101).setTo(0);
    pixels.setTo(cv::Scalar::all(100), left);
    pixels.setTo(cv::Scalar::all(140), right);
    const Choice choice = HealDonorPicker::chooseOffset(sourceOf(pixels), spotX, spotY, radius, std::nullopt);
    ASSERT_TRUE(choice.foundCandidate);
    // Ring samples: 7 right of column 100 (140), 7 left (100), 2 on the column itself (120).
    const double mean = (7 * 140 + 7 * 100 + 2 * 120) / 16.0 / 255;
    const double spread = std::sqrt(3 * (7 * std::pow(140 / 255.0 - mean, 2) + 7 * std::pow(100 / 255.0 - mean, 2)
                                         + 2 * std::pow(120 / 255.0 - mean, 2)) / 16);
    EXPECT_NEAR(choice.ringSpread, spread, 1e-12);
    EXPECT_NEAR(choice.donorRingSpread, 0, 1e-12);
    EXPECT_NEAR(choice.ringMismatch, spread, 1e-12);
    EXPECT_NEAR(choice.levelDelta, std::abs(mean - 120 / 255.0), 1e-12);
}

TEST(HealDonorPicker, JudgementRejectsByTheFirstFailingTest)
{
    // Spot at (0.5, 0.5), radius 0.01 on 1000 × 800 (r = 10, donor disc 15); the offset 0.05 is
    // 50 pixels, inside and clear of the spot.
    const auto choice = [](double f, double g, double m, double level = 0.01, double centre = 0.01, double dx = 0.05,
                           double dy = 0, bool found = true) {
        Choice c(dx, dy, 1, 1, 1);
        c.ringSpread = f;
        c.donorRingSpread = g;
        c.ringMismatch = m;
        c.levelDelta = level;
        c.centerDeviation = centre;
        c.foundCandidate = found;
        return c;
    };
    struct Row {
        const char* name;
        Choice choice;
    };
    const Row rows[] = {
        {"accepted", choice(0, 0, 0)},
        {"noCandidate", choice(0, 0, 0, 0.01, 0.01, 0.05, 0, false)},
        {"ringMismatch", choice(0.01, 0.01, 0.025)},  // flat spot ring: more than 0.024
        {"accepted", choice(0.01, 0.01, 0.024)},       // exactly 0.024 is allowed
        {"ringMismatch", choice(0.02, 0.02, 0.041)},  // textured: more than 2 f
        {"ringTexture", choice(0.005, 0.03, 0.02)},   // flat spot, textured donor: 0.03 / 0.012 > 1.8
        {"ringTexture", choice(0.03, 0.015, 0.03)},   // 0.5 < 0.55
        {"accepted", choice(0.011, 0.005, 0.02)},     // both flat: texture not judged
        {"strongStructure", choice(0.05, 0.05, 0.02)},
        {"ringStructure", choice(0.035, 0.035, 0.04)},  // correlation 0.347
        {"accepted", choice(0.035, 0.035, 0.01)},       // correlation 0.959
        {"accepted", choice(0.025, 0.025, 0.045)},      // structure under 0.03 is not judged
        {"levelDelta", choice(0, 0, 0, 0.081)},
        {"levelDelta", choice(0, 0, 0, 0.081, 0.5, 3)},  // before the centre and the offset
        {"donorSelfConsistency", choice(0, 0, 0, 0.01, 0.061)},
        {"offsetUnusable", choice(0, 0, 0, 0.01, 0.01, 3)},  // would need clamping to 485 pixels
        {"offsetUnusable", choice(0, 0, 0, 0.01, 0.01, 0, 0)},
        {"offsetUnusable", choice(0, 0, 0, 0.01, 0.01, 0, 0.4)},  // 400 down from 400: out of the image
    };
    for (const Row& row : rows) {
        const auto assessment = HealDonorPicker::evaluateDonor(row.choice, 0.5, 0.5, 0.01, 1000, 800);
        const std::string expected = row.name;
        EXPECT_EQ(assessment.accepted, expected == "accepted") << expected;
        EXPECT_EQ(assessment.rejection ? std::string(HealDonorPicker::rawValue(*assessment.rejection)) : "accepted",
                  expected);
        if (assessment.accepted) {
            EXPECT_EQ(assessment.dx, row.choice.dx) << expected;
            EXPECT_EQ(assessment.dy, row.choice.dy) << expected;
        } else {
            EXPECT_EQ(assessment.dx, 0) << expected;
            EXPECT_EQ(assessment.dy, 0) << expected;
        }
    }
}

TEST(HealDonorPicker, RingCorrelation)
{
    struct Row {
        double f, g, m, correlation;
    };
    const Row rows[] = {
        {0.035, 0.035, 0.04, 0.34693877551020413},
        {0.02, 0.02, 0, 1},
        {0.01, 0.01, 0.05, -1},  // limited
        {0, 0.02, 0.01, 1},      // no spread: 1
        {0.02, std::numeric_limits<double>::infinity(), 0.01, 1},
    };
    for (const Row& row : rows) {
        Choice choice;
        choice.ringSpread = row.f;
        choice.donorRingSpread = row.g;
        choice.ringMismatch = row.m;
        EXPECT_NEAR(HealDonorPicker::evaluateDonor(choice, 0.5, 0.5, 0.01, 1000, 800).ringCorrelation, row.correlation,
                    1e-12)
            << row.f << " " << row.g << " " << row.m;
    }
}

TEST(HealDonorPicker, AssessmentQuantisesTheOffsetToWholePixels)
{
    // The stroke (1, 0) donor lies 17.63 pixels right and 24.27 down (30 at 54°).
    const Image source = sourceOf(uniform(120));
    struct Row {
        int quantizationWidth, quantizationHeight;
        double dx, dy;
    };
    const Row rows[] = {
        {0, 0, 18.0 / width, 24.0 / width},  // the source's own size
        {-5, 160, 18.0 / width, 24.0 / width},
        {1000, 800, 88.0 / 1000, 121.0 / 1000},
    };
    for (const Row& row : rows) {
        const auto assessment = HealDonorPicker::assessDonor(source, spotX, spotY, radius, Stroke{1, 0},
                                                             row.quantizationWidth, row.quantizationHeight);
        ASSERT_TRUE(assessment.accepted) << row.quantizationWidth;
        EXPECT_NEAR(assessment.dx, row.dx, 1e-15) << row.quantizationWidth;
        EXPECT_NEAR(assessment.dy, row.dy, 1e-15) << row.quantizationWidth;
        EXPECT_NEAR(assessment.choice.dx, 30 * std::cos(degrees(54)) / width, 1e-12);
    }
}

TEST(HealDonorPicker, RejectionRawValuesAreTheCaseNames)
{
    const std::pair<Rejection, const char*> cases[] = {
        {Rejection::noCandidate, "noCandidate"},
        {Rejection::ringMismatch, "ringMismatch"},
        {Rejection::ringTexture, "ringTexture"},
        {Rejection::ringStructure, "ringStructure"},
        {Rejection::strongStructure, "strongStructure"},
        {Rejection::levelDelta, "levelDelta"},
        {Rejection::donorSelfConsistency, "donorSelfConsistency"},
        {Rejection::offsetUnusable, "offsetUnusable"},
    };
    for (const auto& [rejection, name] : cases) {
        EXPECT_EQ(HealDonorPicker::rawValue(rejection), name);
        EXPECT_EQ(HealDonorPicker::rejectionFromRawValue(name), rejection);
    }
    EXPECT_EQ(HealDonorPicker::rejectionFromRawValue("NoCandidate"), std::nullopt);
    EXPECT_EQ(HealDonorPicker::rejectionFromRawValue(""), std::nullopt);
}
