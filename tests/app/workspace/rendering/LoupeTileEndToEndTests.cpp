// The detail loupe's tile through the library's loader and engine: on a frame large enough that
// dehazing plans its depth map over the whole frame, the sample rendered as a tile placed in the
// frame matches the same area of the full-size preview of the same recipe, and not the area
// beside it.

#include <cmath>
#include <cstdint>
#include <filesystem>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "Brisane/io/CancellationToken.h"
#include "Brisane/io/PositiveExportService.h"
#include "Brisane/model/DehazeSemantics.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/PresenceSemantics.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/rendering/LoupeTilePlacement.h"
#include "app/workspace/services/LibraryServices.h"
#include "support/workspace/LibraryEngineModel.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

// The pixels as floats of 0…1 in four channels, whatever their depth.
cv::Mat unitPixels(const brisane::Image& image)
{
    const cv::Mat& pixels = brisane::imagePixels(image);
    const double scale = pixels.depth() == CV_8U ? 1.0 / 255 : pixels.depth() == CV_16U ? 1.0 / 65535 : 1.0;
    cv::Mat unit;
    pixels.convertTo(unit, CV_32F, scale);
    return unit;
}

// The mean absolute difference of two images of one layout, over every channel.
double meanDifference(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    const cv::Scalar means = cv::mean(difference);
    return (means[0] + means[1] + means[2]) / 3;
}

// A 2400 × 1600 colour negative (16-bit TIFF): a hazy bright sky over a darker, striped ground.
void writeLargeNegative(const std::filesystem::path& path)
{
    const int width = 2400;
    const int height = 1600;
    cv::Mat pixels(height, width, CV_16UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double sky = y < height / 3 ? 0.7 - 0.2 * x / width : 0.0;
            const double ground = 0.05 + 0.25 * double(y) / height + ((x / 40 + y / 40) % 2 ? 0.08 : 0.0);
            const double scene = y < height / 3 ? sky : ground;
            const double base[3] = {0.82, 0.48, 0.24};
            cv::Vec3w& pixel = pixels.at<cv::Vec3w>(y, x);
            for (int c = 0; c < 3; ++c)
                pixel[c] = std::uint16_t(std::lround(base[c] * std::pow(scene / 0.03, -0.6) * 65535.0));
        }
    }
    brisane::PositiveExportOptions options;
    options.destination = path;
    brisane::PositiveExportService::writeTIFF16(brisane::makeImage(pixels, brisane::ColorSpace::sRGB()),
                                                path.parent_path() / "scan.tif", path.parent_path(), options);
}

TEST(LoupeTileEndToEnd, TheTileMatchesTheSameAreaOfTheFullSizePreview)
{
    test::TemporaryDirectory scans;
    const std::filesystem::path file = scans / "frame.tif";
    writeLargeNegative(file);
    test::LibraryEngineModel services;
    WorkspaceModel& model = *services.model;
    const brisane::Uuid frame = services.addFrame(file);
    model.modifyJobs([](WorkspaceModel::FrameList& jobs) {
        jobs.back().recipe.clarity = 60;
        jobs.back().recipe.presenceAlgorithmVersion = std::string(brisane::PresenceSemantics::version);
        jobs.back().recipe.dehaze = 100;
        jobs.back().recipe.dehazeAlgorithmVersion = std::string(brisane::DehazeSemantics::version);
        jobs.back().recipe.exposure = 0.4;
    });
    model.selectFrames({frame});
    ASSERT_TRUE(services.settle());
    ASSERT_TRUE(model.sourcePreviews().contains(frame));
    ASSERT_TRUE(model.analyses().contains(frame));

    model.setLoupeCenter(0.85, 0.3);
    model.setActiveTool(WorkspaceModel::Tool::detail);
    ASSERT_TRUE(services.settle());
    const brisane::Image tile = model.loupeImage();
    ASSERT_FALSE(tile.isNull());

    const brisane::Image decode = model.sourcePreviews().at(frame);
    const LoupeTilePlacement placed = placeLoupeTile(decode.width(), decode.height(), 0.85, 0.3);
    ASSERT_EQ(tile.width(), placed.side);
    ASSERT_EQ(tile.height(), placed.side);
    ASSERT_GT(placed.x, 0) << "the tile lies away from the frame's left edge";
    ASSERT_GT(decode.width(), 2048) << "large enough for the depth map to be planned over the frame";

    const brisane::NegativeConversionRecipe recipe = model.job(frame)->recipe;
    const auto analysis = std::optional(model.analyses().at(frame));
    const std::shared_ptr<EnginePort> engine = makeLibraryEngine();
    const brisane::Image preview =
        engine->renderPreviewRegion(decode, recipe, analysis, {}, 1.0, std::nullopt, brisane::CancellationToken());
    ASSERT_EQ(preview.width(), decode.width());
    const cv::Mat area = unitPixels(preview)(cv::Rect(placed.x, placed.y, placed.side, placed.side));
    const double againstThePreview = meanDifference(unitPixels(tile), area);
    EXPECT_LT(againstThePreview, 0.01) << "the tile is that area of the full-size preview";

    // The comparison tells areas apart: half a stripe to the side, the preview differs clearly.
    const cv::Mat beside = unitPixels(preview)(cv::Rect(placed.x + 40, placed.y, placed.side, placed.side));
    EXPECT_GT(meanDifference(unitPixels(tile), beside), 20 * againstThePreview + 0.005);
}

}  // namespace
}  // namespace quessel
