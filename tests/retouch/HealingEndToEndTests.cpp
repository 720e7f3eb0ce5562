/*
 * Runs one scanned negative through the whole healing path and checks pixels at the end of it. The
 * scan is drawn small and a dark disc is painted on it; the picker's offset for that disc goes
 * into the donor spot, and the compositor bakes that spot together with a filter spot and a model
 * spot. The analysis is taken once, from the image with the disc, and serves both the bake and the
 * final render, so the two agree on how the negative is read.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/io/ImageDecoding.h"
#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/retouch/HealCompositor.h"
#include "Brisane/retouch/HealDonorPicker.h"
#include "Brisane/retouch/MLTileRuntime.h"
#include "support/TestPaths.h"

using brisane::FilmType;
using brisane::HealCompositor;
using brisane::HealDonorPicker;
using brisane::HealSpot;
using brisane::Image;
using quessel::test::fixturePath;

namespace {

// Mean of the first three channels over the pixels at distance within [inner, outer] of (x, y).
double meanBetween(const cv::Mat& pixels, int x, int y, double inner, double outer)
{
    double sum = 0;
    int count = 0;
    // The square around (x, y) is walked without a bounds check, so the centre must lie at least
    // `outer` pixels from each edge. With (170, 400) and 12 it covers columns 158 to 182 and rows
    // 388 to 412 of a 769 × 623 image.
    for (int row = y - int(outer); row <= y + int(outer); ++row)
        for (int column = x - int(outer); column <= x + int(outer); ++column) {
            const double distance = std::hypot(column - x, row - y);
            if (distance < inner || distance > outer)
                continue;
            const auto* pixel = pixels.ptr<std::uint16_t>(row) + 4 * column;
            sum += (pixel[0] + pixel[1] + pixel[2]) / 3.0;
            ++count;
        }
    return sum / count;
}

}  // namespace

TEST(HealingEndToEnd, ARealNegativeGetsDonorFilterAndModelSpotsAndRendersForExport)
{
    // A black speck on the flat tiled wall of the kitchen, healed at the offset the picker accepts;
    // a filter-healed spot and a third-generation model spot through the fixed-colour model, in
    // the black-and-white positive domain of the negative's own analysis. The scan is drawn at a
    // third of its size (769 × 623) to keep the test quick.
    auto engine = std::make_shared<brisane::CoreImageConversionEngine>(true);
    const Image scan = brisane::decodeFullResolution(fixturePath("retouch/bw_negative_person_d200.jpg"));
    const Image negative = brisane::drawImage(scan, {769, 623, brisane::PixelDepth::uint8, brisane::ColorSpace::sRGB()},
                                              brisane::DrawingInterpolation::high);
    const double width = negative.width(), height = negative.height();
    // The clone keeps the disc out of the pixels of `negative`, and it stays around as the
    // "before" values that the healed image is compared with.
    cv::Mat pixels = brisane::imagePixels(negative).clone();
    ASSERT_EQ(pixels.type(), CV_8UC4);
    const int speckX = 170, speckY = 400;
    cv::circle(pixels, {speckX, speckY}, 3, cv::Scalar(20, 20, 20, 255), cv::FILLED);
    const Image specked = brisane::makeImage(pixels, negative.colorSpace(), negative.alphaMode());

    // Positions are fractions of the image taken at the pixel's centre, hence the half: 170.5 /
    // 769 ≈ 0.2217. The radius is a fraction of the width alone, and its five pixels cover the
    // disc of three with a margin.
    const double spotX = (speckX + 0.5) / width, spotY = (speckY + 0.5) / height, radius = 5 / width;
    const auto assessment = HealDonorPicker::assessDonor(specked, spotX, spotY, radius, std::nullopt, 0, 0);
    // The rejection is dereferenced just when the assertion fails, which is when there is one to
    // show. Going on without an accepted offset would make the donor spot meaningless.
    ASSERT_TRUE(assessment.accepted) << HealDonorPicker::rawValue(*assessment.rejection);

    HealSpot donorSpot;
    donorSpot.x = spotX;
    donorSpot.y = spotY;
    donorSpot.radius = radius;
    donorSpot.sourceDX = assessment.dx;
    donorSpot.sourceDY = assessment.dy;
    donorSpot.engine = HealCompositor::donorEngineVersion;
    // Neither an offset nor an engine is set here, so this spot runs on the defaults of HealSpot.
    HealSpot filterSpot;
    filterSpot.x = 0.55;
    filterSpot.y = 0.45;
    filterSpot.radius = 0.004;
    HealSpot modelSpot = filterSpot;
    modelSpot.x = 0.7;
    modelSpot.y = 0.6;
    modelSpot.engine = HealCompositor::currentEngineVersion(brisane::MLTileRuntime::lamaModelVersion());

    auto model = brisane::MLTileRuntime::make(fixturePath("onnx/inpaint_fill512.onnx"),
                                              brisane::MLTileRuntime::lamaModelVersion(), 512);
    HealCompositor compositor(engine, model);
    const brisane::NegativeAutoAnalysis analysis = engine->analyze(specked);
    const Image baked =
        compositor.bakeHealedSource(specked, {donorSpot, filterSpot, modelSpot}, analysis, FilmType::blackAndWhite);
    const cv::Mat& healed = brisane::imagePixels(baked);
    ASSERT_EQ(healed.type(), CV_16UC4);

    // The ring starts at 8, outside the healed radius of 5, so it measures wall that the donor
    // spot leaves alone.
    const double surroundings = meanBetween(healed, speckX, speckY, 8, 12);
    // The factor 257 takes 8-bit values to 16 bits exactly: 255 × 257 = 65535, and the disc's 20
    // becomes 5140, far below the limit of 25700.
    EXPECT_GT(surroundings, 100 * 257) << "the wall is far brighter than the speck of 20";
    EXPECT_NEAR(meanBetween(healed, speckX, speckY, 0, 3), surroundings, 2.5 * 257) << "the speck is gone";
    const int modelX = int(0.7 * width), modelY = int(0.6 * height);
    const cv::Vec4b before = pixels.at<cv::Vec4b>(modelY, modelX);
    const cv::Vec4w after = healed.at<cv::Vec4w>(modelY, modelX);
    EXPECT_GT(std::abs(after[0] - before[0] * 257) + std::abs(after[2] - before[2] * 257), 4000)
        << "the model's colour came in";
    // Equality is exact here: a pixel some 300 away from the disc must come out as its 8-bit value
    // times 257, with no rounding or colour conversion on the way.
    EXPECT_EQ(healed.at<cv::Vec4w>(100, 100), cv::Vec4w(pixels.at<cv::Vec4b>(100, 100)[0] * 257,
                                                        pixels.at<cv::Vec4b>(100, 100)[1] * 257,
                                                        pixels.at<cv::Vec4b>(100, 100)[2] * 257, 65535))
        << "far from every spot";

    brisane::NegativeConversionRecipe recipe;
    recipe.filmType = FilmType::blackAndWhite;
    const Image positive = engine->renderExport(baked, recipe, analysis, 400, brisane::CancellationToken());
    EXPECT_EQ(std::max(positive.width(), positive.height()), 400);
    EXPECT_FALSE(positive.isNull());
}
