// Detected masks in exports through the library's loader, engine and writers with fake
// detectors: a subject layer of a frame whose preview never ran is written brighter inside the
// fake subject only; once the preview has published the subject, an export runs no detector; an
// export under other analysis options neither reads nor fills the preview's caches.

#include <filesystem>
#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/CustomExportOptions.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/export/ExportFrameRequest.h"
#include "app/workspace/export/ExportNamingTemplate.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "app/workspace/services/LibraryServices.h"
#include "support/workspace/LibraryEngineModel.h"
#include "tests/app/workspace/export/TaskOutcome.h"
#include "tests/app/workspace/segmentation/SegmentationPassFixtures.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel::test {
namespace {

namespace fs = std::filesystem;
using Format = CustomExportOptions::Format;

const EditorSegmentationKey subjectSegmentationKey{brisane::MaskKind::subject, {}};

// The mean green of a band of columns of a written file, a tenth of its width wide.
double meanGreen(const fs::path& file, double fromX)
{
    const cv::Mat image = cv::imread(file.string(), cv::IMREAD_COLOR);
    EXPECT_FALSE(image.empty()) << file;
    if (image.empty())
        return 0;
    const int x0 = int(fromX * image.cols);
    return cv::mean(image.colRange(x0, x0 + std::max(1, image.cols / 10)))[1];
}

class ExportMasksEndToEnd : public testing::Test {
protected:
    ExportMasksEndToEnd()
    {
        detectors->foreground = analysisOfColumns({0, 1});  // the left half
        writeSyntheticNegative(scans / "negative.tif");
        frame = services.addFrame(scans / "negative.tif");
    }
    ~ExportMasksEndToEnd() override { services.model.reset(); }

    WorkspaceModel& model() { return *services.model; }
    void raiseTheSubject()
    {
        brisane::MaskLayer layer("Subject");
        layer.components = {brisane::MaskComponent(brisane::MaskKind::subject)};
        layer.exposure = 1.5;
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.maskLayers = {layer}; });
    }
    // The frame exported as JPEG into `folder`; the written file.
    fs::path exportInto(const fs::path& folder)
    {
        fs::create_directories(folder);
        CustomExportOptions options;
        options.format = Format::jpeg;
        model().startBatchExport({frame}, options, ExportNamingTemplate(), folder);
        EXPECT_TRUE(services.scheduler.runUntil([&] { return !model().isExportInProgress(); }));
        EXPECT_EQ(model().exportErrorMessage(), std::nullopt);
        return folder / "negative_positive.jpg";
    }
    // Shows the frame and waits until its preview has its masks.
    void previewTheFrame()
    {
        model().selectFrames({frame});
        ASSERT_TRUE(services.settleWithTheClockRunning());
        ASSERT_TRUE(model().segmentationCache().contains(frame));
    }

    std::shared_ptr<FakeSegmentation> detectors = std::make_shared<FakeSegmentation>();
    LibraryEngineModel services{detectors, makeLibraryExporter()};
    TemporaryDirectory scans;
    TemporaryDirectory out;
    brisane::Uuid frame;
};

TEST_F(ExportMasksEndToEnd, ASubjectLayerWhosePreviewNeverRanIsWrittenBrighterInsideTheSubjectOnly)
{
    const fs::path plain = exportInto(out / "plain");
    raiseTheSubject();
    const fs::path masked = exportInto(out / "masked");

    EXPECT_EQ(detectors->calls("foreground"), 1u);
    EXPECT_GT(meanGreen(masked, 0.1), meanGreen(plain, 0.1) + 10) << "inside the subject: brighter";
    EXPECT_NEAR(meanGreen(masked, 0.8), meanGreen(plain, 0.8), 2) << "outside: as it was";
    EXPECT_EQ(model().maskExportPreparationCount(), 0);
}

TEST_F(ExportMasksEndToEnd, AfterThePreviewPublishedTheMasksAnExportRunsNoDetector)
{
    const fs::path plain = exportInto(out / "plain");
    raiseTheSubject();
    previewTheFrame();
    ASSERT_EQ(detectors->calls("foreground"), 1u);

    const fs::path masked = exportInto(out / "masked");

    EXPECT_EQ(detectors->calls("foreground"), 1u);
    EXPECT_GT(meanGreen(masked, 0.1), meanGreen(plain, 0.1) + 10);
    EXPECT_NEAR(meanGreen(masked, 0.8), meanGreen(plain, 0.8), 2);
}

TEST_F(ExportMasksEndToEnd, AnExportUnderOtherAnalysisOptionsNeitherReadsNorFillsThePreviewsCaches)
{
    raiseTheSubject();
    previewTheFrame();
    const brisane::Image previewsSubject = model().segmentationCache().at(frame).at(subjectSegmentationKey);
    const auto previewsOptions = model().analysisKeys().at(frame);
    brisane::NegativeConversionJob copy = *model().job(frame);
    copy.recipe.filmType = brisane::FilmType::blackAndWhite;  // set for this export only
    ExportFrameRequest request;
    request.folder = out.path();
    request.format = Format::jpeg;
    request.fileName = "other";

    auto outcome = std::make_shared<TaskOutcome<ExportFrameOutcome>>();
    (void)model().tasks().start(detail::keepOutcome(model().exportFrame(copy, request), outcome));
    ASSERT_TRUE(services.scheduler.runUntil([&] { return outcome->ended; }));

    ASSERT_TRUE(outcome->value && outcome->value->writtenURL) << outcome->errorMessage();
    EXPECT_EQ(detectors->calls("foreground"), 2u) << "the preview's subject is not read";
    EXPECT_TRUE(model().segmentationCache().at(frame).at(subjectSegmentationKey).isSameImage(previewsSubject))
        << "nor replaced";
    EXPECT_EQ(model().analysisKeys().at(frame), previewsOptions);
}

}  // namespace
}  // namespace quessel::test
