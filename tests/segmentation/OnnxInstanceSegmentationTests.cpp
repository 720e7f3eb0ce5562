/*
 * Runs person and foreground instance segmentation through ONNX model files and checks the
 * instances, their masks and the errors. Each test builds its segmenters from a folder, asks
 * isAvailable what that folder offers, then analyses a small painted image. What the folder holds
 * decides the outcome: a fitting model gives instances, while a missing or unfit one ends in an
 * OnnxModelError whose sentence is compared word for word. The tests share helpers but no state.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Brisane/platform/ImageMat.h"
#include "Brisane/segmentation/InstanceAnalysis.h"
#include "Brisane/segmentation/OnnxInstanceSegmentationBackend.h"
#include "Brisane/segmentation/SegmentationError.h"
#include "segmentation/SegmentationTestSupport.h"
#include "support/TestPaths.h"

using brisane::Image;
using brisane::SegmentationService::InstanceSegmentationKind;
using brisane::SegmentationService::OnnxInstanceSegmentationBackend;
using quessel::test::bytesOf;
using quessel::test::fixturePath;
using quessel::test::TemporaryDirectory;
namespace seg = brisane::SegmentationService;

namespace {

// 32 x 16: the left half pure red, the right half pure blue.
Image redAndBlueHalves()
{
    // cv::Mat takes rows before columns, so this is 16 high and 32 wide. The channels are in RGB
    // order, not OpenCV's usual BGR, so (255, 0, 0) is red.
    cv::Mat pixels(16, 32, CV_8UC3, cv::Scalar(255, 0, 0));
    pixels(cv::Rect(16, 0, 16, 16)).setTo(cv::Scalar(0, 0, 255));
    return brisane::makeImage(pixels, brisane::ColorSpace::sRGB());
}

seg::Segmenters onnxSegmenters(const std::filesystem::path& folder)
{
    // The second segmenter stays null, so every result in these tests has to come from the ONNX
    // backend.
    return {std::make_shared<OnnxInstanceSegmentationBackend>(brisane::ModelFolders{folder}), nullptr};
}

// The analysis fails with the segmenter's own error, whose sentence names the missing model.
void expectModelUnavailable(const std::function<void()>& run, const std::string& sentence, const char* label)
{
    // The specific handler stands before the std::exception one, because handlers are tried in
    // order and the general one could otherwise take the expected error. A run that returns
    // normally is a failure too.
    try {
        run();
        ADD_FAILURE() << label << ": no error";
    } catch (const brisane::OnnxModelError& error) {
        EXPECT_EQ(std::string(error.what()), sentence) << label;
    } catch (const std::exception& error) {
        ADD_FAILURE() << label << ": another error: " << error.what();
    }
}

}  // namespace

TEST(OnnxInstanceSegmentation, ATinyPersonModelRunsThroughOpenCV)
{
    const seg::Segmenters segmenters = onnxSegmenters(fixturePath("segmentation/models"));
    EXPECT_TRUE(segmenters.instances->isAvailable(InstanceSegmentationKind::person));
    EXPECT_FALSE(segmenters.instances->isAvailable(InstanceSegmentationKind::foreground));

    const seg::SemanticInstanceAnalysis people = seg::personInstanceAnalysis(redAndBlueHalves(), segmenters);
    // An ASSERT, since the lines below index both instances and must not run on a shorter list.
    ASSERT_EQ(people.instances.size(), 2u);
    // The 8 x 8 model masks are scaled bilinearly to 32 x 16: column 15 still reads 0.625 of
    // the red instance and column 16 0.625 of the blue one, so each instance is one half.
    EXPECT_EQ(people.instances[0].index, 0) << "red, on the left";
    EXPECT_EQ(people.instances[1].index, 1) << "blue, on the right";
    // Bounds are fractions of the image: the blue half starts at column 16 of 32, which gives 0.5.
    EXPECT_DOUBLE_EQ(people.instances[0].anchor.bounds.x, 0);
    EXPECT_DOUBLE_EQ(people.instances[0].anchor.bounds.width, 0.5);
    EXPECT_DOUBLE_EQ(people.instances[1].anchor.bounds.x, 0.5);
    EXPECT_DOUBLE_EQ(people.instances[1].anchor.bounds.width, 0.5);
    EXPECT_DOUBLE_EQ(people.instances[0].anchor.bounds.height, 1);
    EXPECT_EQ(people.instances[0].mask.width(), 32);
    EXPECT_EQ(people.instances[0].mask.height(), 16);
    EXPECT_EQ(people.detectedFaceCount, 0);
    EXPECT_EQ(bytesOf(people.allInstancesMask), std::vector<std::uint8_t>(32 * 16, 255))
        << "both instances together cover every model pixel";

    // The segmenters that just served the person analysis are used again: availability is per
    // kind, so one missing model leaves the other usable.
    expectModelUnavailable([&] { seg::foregroundInstanceAnalysis(redAndBlueHalves(), true, segmenters); },
                           "The Subject and Object model is not installed in this copy of Quessel.",
                           "no foreground model installed");
}

TEST(OnnxInstanceSegmentation, WithoutUsableModelFilesTheAnalysesFailNamingTheModel)
{
    TemporaryDirectory empty;
    TemporaryDirectory unfit;
    // A real ONNX file whose input sides are open: not an instance segmenter.
    std::filesystem::copy_file(fixturePath("onnx/identity.onnx"), unfit / "PersonInstanceSegmentation.onnx");
    TemporaryDirectory garbage;
    // The stream is a temporary, so the text is flushed and the file closed at the end of this
    // statement, before any backend opens it.
    std::ofstream(garbage / "PersonInstanceSegmentation.onnx") << "not a model";

    struct Row {
        const char* label;
        std::filesystem::path folder;
        // What isAvailable should answer. It is true even for a file that cannot be loaded, so
        // such a file shows itself only when an analysis runs.
        bool present;
        const char* sentence;
    };
    const Row rows[] = {
        {"no file", empty.path(), false, "The People model is not installed in this copy of Quessel."},
        {"a model of another shape", unfit.path(), true, "The People model did not load. Quit and reopen Quessel to try again."},
        {"a file that is no model", garbage.path(), true, "The People model did not load. Quit and reopen Quessel to try again."},
    };
    for (const Row& row : rows) {
        const seg::Segmenters segmenters = onnxSegmenters(row.folder);
        EXPECT_EQ(segmenters.instances->isAvailable(InstanceSegmentationKind::person), row.present) << row.label;
        // Both attempts use the same backend, so a failed load must give the same error again on
        // the next call.
        for (int attempt = 0; attempt < 2; ++attempt)
            expectModelUnavailable([&] { seg::personInstanceAnalysis(redAndBlueHalves(), segmenters); }, row.sentence,
                                   row.label);
    }
}

TEST(OnnxInstanceSegmentation, AForegroundModelsSalientMaskIsSplitIntoItsRegions)
{
    // 16 x 16, the tiny model's own size; its salient mask is the red channel. A red block on
    // the left with a soft edge (red 77: 0.30) at its right, a red block on the right, and a faint
    // wash (red 8: 0.03) in the bottom rows that belongs to no object.
    cv::Mat pixels(16, 16, CV_8UC3, cv::Scalar(0, 0, 0));
    pixels(cv::Rect(1, 2, 4, 6)).setTo(cv::Scalar(255, 0, 0));
    pixels(cv::Rect(5, 2, 1, 6)).setTo(cv::Scalar(77, 0, 0));
    pixels(cv::Rect(10, 4, 5, 3)).setTo(cv::Scalar(255, 0, 0));
    // The wash covers 64 pixels, more than either block (24 and 15), so small size cannot be why
    // it is left out.
    pixels(cv::Rect(0, 12, 16, 4)).setTo(cv::Scalar(8, 0, 0));
    const Image image = brisane::makeImage(pixels, brisane::ColorSpace::sRGB());
    const seg::Segmenters segmenters = onnxSegmenters(fixturePath("segmentation/models/foreground"));
    EXPECT_TRUE(segmenters.instances->isAvailable(InstanceSegmentationKind::foreground));

    const seg::SemanticInstanceAnalysis objects = seg::foregroundInstanceAnalysis(image, true, segmenters);
    ASSERT_EQ(objects.instances.size(), 2u);
    EXPECT_DOUBLE_EQ(objects.instances[0].anchor.bounds.x, 1.0 / 16) << "the left block first";
    // Columns 1 to 4 count towards the bounds; column 5, at 77, does not, although the instance's
    // mask still carries it.
    EXPECT_DOUBLE_EQ(objects.instances[0].anchor.bounds.width, 4.0 / 16) << "its soft edge is not set";
    EXPECT_DOUBLE_EQ(objects.instances[1].anchor.bounds.x, 10.0 / 16);
    // The right block is 5 x 3, so 15 of the 256 pixels.
    EXPECT_DOUBLE_EQ(objects.instances[1].anchor.areaFraction, 15.0 / 256);
    // Unlike the person analysis, which reports a count of 0, this one holds no face count at all.
    EXPECT_FALSE(objects.detectedFaceCount.has_value());

    const std::vector<std::uint8_t> left = bytesOf(objects.instances[0].mask);
    // Bytes run row by row, 16 to a row: row 3, column 2 is byte 50, inside the left block.
    EXPECT_EQ(left[3 * 16 + 2], 255);
    EXPECT_EQ(left[3 * 16 + 5], 77) << "the soft edge keeps its value";
    EXPECT_EQ(left[5 * 16 + 12], 0) << "the other object";

    const std::vector<std::uint8_t> subject = bytesOf(seg::subjectMask(image, segmenters));
    EXPECT_EQ(subject[3 * 16 + 5], 77);
    // The same byte was 0 in the left instance's mask; the subject mask joins both objects.
    EXPECT_EQ(subject[5 * 16 + 12], 255);
    EXPECT_EQ(subject[14 * 16 + 8], 0) << "the faint wash is no object";
}
