// Subject and Background layers with the foreground model scripts/models installs, through the
// library's loader, engine, segmentation and writers: on the black-and-white negative of a man in
// a kitchen the preview's subject is the man, and both layers export, each darker where it
// selects. Skipped when the model is not installed beside the built program.

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/segmentation/InstanceAnalysis.h"
#include "app/workspace/CustomExportOptions.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/export/ExportNamingTemplate.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "app/workspace/services/LibraryServices.h"
#include "app/workspace/services/LibrarySegmentation.h"
#include "support/workspace/LibraryEngineModel.h"
#include "tests/support/TestPaths.h"

namespace quessel::test {
namespace {

namespace fs = std::filesystem;

const fs::path installedModels = QUESSEL_BUILT_PROGRAM_MODELS;

// The mean brightness of a small square of a written file around a normalised point.
double meanAround(const fs::path& file, double x, double y)
{
    const cv::Mat image = cv::imread(file.string(), cv::IMREAD_GRAYSCALE);
    EXPECT_FALSE(image.empty()) << file;
    if (image.empty())
        return 0;
    const int side = image.cols / 40;
    return cv::mean(image(cv::Rect(int(x * image.cols) - side / 2, int(y * image.rows) - side / 2, side, side)))[0];
}

class ForegroundModelEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(installedModels / "ForegroundInstanceSegmentation.onnx"))
            GTEST_SKIP() << "ForegroundInstanceSegmentation.onnx is not installed in " << installedModels
                         << " (scripts/models installs it)";
        services = std::make_unique<LibraryEngineModel>(makeLibrarySegmentation({installedModels}),
                                                        makeLibraryExporter());
        fs::copy_file(fixturePath("segmentation/bw_person_negative_d200.jpg"), scans / "kitchen.jpg");
        frame = services->addFrame(scans / "kitchen.jpg");
    }
    void TearDown() override { services.reset(); }

    WorkspaceModel& model() { return *services->model; }
    // A layer of the kind that darkens by 1.5 stops: darkening keeps clear of the clipping of
    // the near-white face and shirt of this positive.
    void darken(brisane::MaskKind kind)
    {
        brisane::MaskLayer layer(kind == brisane::MaskKind::subject ? "Subject" : "Background");
        layer.components = {brisane::MaskComponent(kind)};
        layer.exposure = -1.5;
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.maskLayers = {layer}; });
    }
    fs::path exportInto(const fs::path& folder)
    {
        fs::create_directories(folder);
        CustomExportOptions options;
        options.format = CustomExportOptions::Format::jpeg;
        model().startBatchExport({frame}, options, ExportNamingTemplate(), folder);
        EXPECT_TRUE(services->scheduler.runUntil([&] { return !model().isExportInProgress(); }));
        EXPECT_EQ(model().exportErrorMessage(), std::nullopt);
        return folder / "kitchen_positive.jpg";
    }

    std::unique_ptr<LibraryEngineModel> services;
    TemporaryDirectory scans;
    TemporaryDirectory out;
    brisane::Uuid frame;
};

// Places in the negative's frame: the man, and the room around him.
struct Place {
    const char* name;
    double x, y;
    bool person;
};
const Place places[] = {
    {"his face", 0.54, 0.47, true},          {"his shirt", 0.42, 0.68, true},
    {"his hair", 0.53, 0.38, true},          {"the ceiling", 0.55, 0.25, false},
    {"the wall cabinet", 0.20, 0.45, false}, {"the curtain", 0.76, 0.44, false},
};

TEST_F(ForegroundModelEndToEnd, TheSubjectIsTheManAndSubjectAndBackgroundLayersExport)
{
    const fs::path plain = exportInto(out / "plain");

    darken(brisane::MaskKind::subject);
    model().selectFrames({frame});
    ASSERT_TRUE(services->settleWithTheClockRunning());
    ASSERT_TRUE(model().segmentationCache().contains(frame));
    const brisane::Image subject =
        model().segmentationCache().at(frame).at(EditorSegmentationKey{brisane::MaskKind::subject, {}});
    for (const Place& place : places)
        EXPECT_EQ(brisane::SegmentationService::isSetUnder({place.x, place.y}, subject), place.person) << place.name;

    const fs::path subjectExport = exportInto(out / "subject");
    darken(brisane::MaskKind::background);
    const fs::path backgroundExport = exportInto(out / "background");
    // The masks are soft: each layer darkens its own side clearly, and more than the other
    // layer does.
    for (const Place& place : places) {
        const double before = meanAround(plain, place.x, place.y);
        const double bySubject = before - meanAround(subjectExport, place.x, place.y);
        const double byBackground = before - meanAround(backgroundExport, place.x, place.y);
        const double own = place.person ? bySubject : byBackground;
        const double other = place.person ? byBackground : bySubject;
        EXPECT_GT(own, 8) << place.name;
        EXPECT_GT(own, other + 8) << place.name;
    }
}

}  // namespace
}  // namespace quessel::test
