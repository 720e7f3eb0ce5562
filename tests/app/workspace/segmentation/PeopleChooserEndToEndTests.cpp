// The people chooser end to end with the library's loader, engine, automatic positive and turns
// on a black-and-white negative of a person, with a person detector that finds two people: the
// analysis reads the positive at the proxy's size and cuts a headshot of each; the commit writes
// a layer whose seeded mask the next render uses without detecting again, one undo step; separate
// masks give a layer per person. With the library's own detectors and no model files the chooser
// says the analysis failed and which model is missing.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <QObject>
#include <gtest/gtest.h>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/SegmentationPort.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "app/workspace/services/LibrarySegmentation.h"
#include "support/workspace/FakeSegmentation.h"
#include "support/workspace/LibraryEngineModel.h"
#include "support/workspace/SemanticSessionFixture.h"
#include "tests/support/TestPaths.h"

namespace quessel::test {
namespace {

using namespace std::chrono_literals;
using brisane::SegmentationService::SemanticMaskInstance;
using M = WorkspaceModel;

// The library's automatic positive with the fake's detectors.
class LibraryPositiveWithFakeDetectors final : public SegmentationPort {
public:
    // Shared so that a test can keep its own handle: it fills in the detector results and counts
    // the calls after the port itself has been given to the model.
    std::shared_ptr<FakeSegmentation> fake = std::make_shared<FakeSegmentation>();
    std::shared_ptr<SegmentationPort> library = makeLibrarySegmentation({});

    SemanticInstanceAnalysis personInstanceAnalysis(const brisane::Image& image) override
    {
        return fake->personInstanceAnalysis(image);
    }
    SemanticInstanceAnalysis foregroundInstanceAnalysis(const brisane::Image& image, bool individual) override
    {
        return fake->foregroundInstanceAnalysis(image, individual);
    }
    PersonRegionServiceAnalysis personRegionAnalysis(const brisane::Image& positive, const brisane::Image& mask,
                                                     int rotation) override
    {
        return fake->personRegionAnalysis(positive, mask, rotation);
    }
    SharedSceneAnalysisResult analyzeScene(const brisane::Image& upright, const RVSceneAnalysisKey& key,
                                           const brisane::CancellationToken& token) override
    {
        return fake->analyzeScene(upright, key, token);
    }
    std::optional<SceneDelineationPixels> composedSkyPixels(const RVSceneAnalysis::Result& analysis,
                                                            const brisane::Image& proxy) override
    {
        return fake->composedSkyPixels(analysis, proxy);
    }
    std::optional<SceneDelineationPixels> composedWaterPixels(const RVSceneAnalysis::Result& analysis,
                                                              const SceneClassIDSet& classes,
                                                              const brisane::Image& proxy) override
    {
        return fake->composedWaterPixels(analysis, classes, proxy);
    }
    std::optional<SceneDelineationPixels> composedScenePixels(const RVSceneAnalysis::Result& analysis,
                                                              RVSAMDelineation::Family family,
                                                              const SceneClassIDSet& classes,
                                                              const brisane::Image& proxy) override
    {
        return fake->composedScenePixels(analysis, family, classes, proxy);
    }
    // The one call that goes to the library. The detectors are therefore handed a positive really
    // computed from the negative, while what they find is set by the test.
    brisane::Image encodedAutoPositive(const brisane::Image& negative, const brisane::NegativeAutoAnalysis& analysis,
                                       brisane::FilmType filmType, const brisane::CancellationToken& token) override
    {
        return library->encodedAutoPositive(negative, analysis, filmType, token);
    }
};

// A person covering the columns [from, to) of the whole height of a `width` × `height` frame.
SemanticMaskInstance personBetween(int index, double from, double to, int width, int height)
{
    std::vector<std::uint8_t> bytes(std::size_t(width) * height, 0);
    // Both limits are cut down to whole columns and the right one is left out: 0.1 to 0.4 of a
    // frame 100 wide fills columns 10 to 39.
    for (int y = 0; y < height; ++y)
        for (int x = int(from * width); x < int(to * width); ++x)
            bytes[std::size_t(y) * width + x] = 255;
    SemanticMaskInstance person;
    person.index = index;
    person.mask = brisane::SegmentationService::grayMaskImage(bytes, width, height);
    // The anchor is in fractions of the frame and has to describe the same strip as the mask. For
    // 0.1 to 0.4 that is x 0.1, width 0.3 and full height, a centre at (0.25, 0.5) and an area of
    // 0.3.
    person.anchor.bounds = {from, 0, to - from, 1};
    person.anchor.centroid = {(from + to) / 2, 0.5};
    person.anchor.areaFraction = to - from;
    return person;
}

// Averages a strip given in fractions of the width, over the middle half of the height: rows 100
// to 299 of an image 400 high. The mean evens out the detail of a real photograph, which a single
// pixel would not. The strip must cover at least one column, since the sum is divided by the
// count.
double meanGreen(const brisane::Image& image, double fromX, double toX)
{
    double sum = 0;
    int count = 0;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
        for (int x = int(fromX * image.width()); x < int(toX * image.width()); ++x) {
            sum += image.row(y)[std::size_t(x) * image.channels() + 1];
            ++count;
        }
    return sum / count;
}

class PeopleChooserEndToEnd : public testing::Test {
public:
    // Called by each test and not by the constructor, because the port differs between them. The
    // proxy must be there before the test goes on: the masks are built at its size and the
    // analysis works from it.
    void open(std::shared_ptr<SegmentationPort> port)
    {
        services = std::make_unique<LibraryEngineModel>(std::move(port));
        frame = services->addFrame(fixturePath("segmentation/bw_person_negative_d200.jpg"));
        model().selectFrames({frame});
        ASSERT_TRUE(settle());
        ASSERT_TRUE(model().proxySources().contains(frame));
    }
    ~PeopleChooserEndToEnd() override { services.reset(); }
    M& model() { return *services->model; }
    // Waits for the current render, moves the clock on by two seconds so that work delayed up to
    // then falls due, and then lets the services finish. Gives false at once if the render never
    // ends, so callers should assert on it.
    bool settle()
    {
        if (!services->scheduler.runUntil([&] { return !model().renderInFlight() && !model().isRendering(); }))
            return false;
        services->scheduler.advance(2s);
        return services->settle();
    }
    void analyse(brisane::MaskKind kind = brisane::MaskKind::person)
    {
        // The session starts with the intent to create a layer, which is what a later commit
        // carries out. Each call sets a new id, so a second analysis in the same test counts as a
        // session of its own.
        M::SemanticMaskEditingSession session = semanticSessionWith({M::SemanticMaskEditIntent::CreateLayer{}});
        session.kind = kind;
        session.id = brisane::Uuid::random();
        session.jobID = frame;
        session.selectedPersonRegions = {brisane::PersonRegion::entirePerson};
        // startSemanticInstanceAnalysis takes no arguments, so the session and the running flag
        // have to be on the model before it is called.
        model().setSemanticMaskEditing(session);
        model().setSemanticAnalysisRunning(true);
        model().startSemanticInstanceAnalysis();
        // A missing task counts as not done, so the wait cannot end before the analysis has really
        // been started. Only the end of the task is awaited; whether it succeeded is for the test
        // to check.
        ASSERT_TRUE(services->scheduler.runUntil([&] {
            const auto& task = model().semanticAnalysisTask();
            return task && task->isDone();
        }));
    }

    std::unique_ptr<LibraryEngineModel> services;
    brisane::Uuid frame;
};

TEST_F(PeopleChooserEndToEnd, TwoPeopleAreFoundCutAndCommittedAsALayerTheRenderUses)
{
    auto port = std::make_shared<LibraryPositiveWithFakeDetectors>();
    std::shared_ptr<FakeSegmentation> fake = port->fake;
    // The model is opened before the people are made up, because their masks need the proxy's
    // size, and they are handed to the fake before `analyse` asks for them.
    open(port);
    const brisane::Image& proxy = model().proxySources().at(frame);
    SemanticInstanceAnalysis people;
    // The strips leave 40 to 60 percent of the width uncovered, which gives the render check below
    // a region that must not change.
    people.instances = {personBetween(0, 0.1, 0.4, proxy.width(), proxy.height()),
                        personBetween(1, 0.6, 0.9, proxy.width(), proxy.height())};
    // Only the first person gets a face, and it lies inside that person's strip. At 0.12 of the
    // height, a headshot of 2.85 face heights takes 0.342 of the frame: 342 rows of a proxy 1000
    // high.
    const brisane::Rect face{0.2, 0.3, 0.1, 0.12};
    people.instances[0].anchor.faceBounds = {brisane::CGRectCodable(face)};
    people.allInstancesMask = *brisane::SegmentationService::unionMask(
        std::vector{people.instances[0].mask, people.instances[1].mask});
    people.detectedFaceCount = 1;
    fake->people = people;

    analyse();

    // A single detector call for the whole analysis; its input is kept by the fake and compared
    // with the proxy below.
    ASSERT_EQ(fake->detectorInputs().size(), 1u);
    const brisane::Image read = fake->detectorInputs()[0];
    EXPECT_EQ(read.width(), proxy.width());
    EXPECT_EQ(read.height(), proxy.height());
    EXPECT_FALSE(read.isSameImage(proxy)) << "the positive, not the negative";
    const M::SemanticMaskEditingSession& session = *model().semanticMaskEditing();
    EXPECT_EQ(session.message, "2 people detected.");
    EXPECT_FALSE(session.positiveIsRawNegative);
    // Both people are selected without the test choosing them, so the commit below covers both.
    EXPECT_EQ(session.selectedOffsets, (std::set<int>{0, 1}));
    ASSERT_EQ(session.personHeadshots.size(), 2u);
    for (const brisane::Image& headshot : session.personHeadshots) {
        ASSERT_FALSE(headshot.isNull());
        // The width to height ratio is 11 to 13, about 0.846. The tolerance leaves room for crops
        // made of whole pixels.
        EXPECT_NEAR(double(headshot.width()) / headshot.height(), 11.0 / 13.0, 0.03);
    }
    // Face-based: 2.85 face heights tall.
    EXPECT_NEAR(session.personHeadshots[0].height(), 2.85 * face.height * proxy.height(), 3);
    EXPECT_EQ(model().personLabelsByJobID().at(frame).size(), 2u);

    // With false both people go into one layer, so the single layer's mask has to cover both
    // strips.
    model().commitSemanticMaskSession(false);
    ASSERT_EQ(model().job(frame)->recipe.maskLayers.size(), 1u);
    // Held as a copy, not a reference, because the next render replaces the preview in the map.
    // The new layer has not been given its exposure yet, so this is the state to compare with.
    const brisane::Image before = model().renderedPreviews().at(frame);
    model().modifyJobs([](M::FrameList& jobs) { jobs[0].recipe.maskLayers[0].exposure = 1.5; });
    model().requestRender(false);
    ASSERT_TRUE(settle());

    const brisane::Image& after = model().renderedPreviews().at(frame);
    // The samples are set in from the strips' edges: 0.15 to 0.35 within 0.1 to 0.4, and 0.65 to
    // 0.85 within 0.6 to 0.9. Soft mask edges then cannot sway the means.
    EXPECT_GT(meanGreen(after, 0.15, 0.35), meanGreen(before, 0.15, 0.35) + 10) << "inside the first person";
    EXPECT_GT(meanGreen(after, 0.65, 0.85), meanGreen(before, 0.65, 0.85) + 10) << "inside the second";
    EXPECT_NEAR(meanGreen(after, 0.45, 0.55), meanGreen(before, 0.45, 0.55), 3) << "between them";
    EXPECT_EQ(fake->calls("people"), 1u) << "the seeded mask is used: no detection again";

    // One step back has to remove the whole layer. The exposure was written straight into the jobs
    // after the commit and does not call for a second undo.
    model().undoOrRedo(false);
    EXPECT_TRUE(model().job(frame)->recipe.maskLayers.empty());
}

TEST_F(PeopleChooserEndToEnd, SeparateMasksGiveALayerPerPersonWithItsOwnEntry)
{
    auto port = std::make_shared<LibraryPositiveWithFakeDetectors>();
    open(port);
    const brisane::Image& proxy = model().proxySources().at(frame);
    SemanticInstanceAnalysis people;
    people.instances = {personBetween(0, 0.1, 0.4, proxy.width(), proxy.height()),
                        personBetween(1, 0.6, 0.9, proxy.width(), proxy.height())};
    people.allInstancesMask = *brisane::SegmentationService::unionMask(
        std::vector{people.instances[0].mask, people.instances[1].mask});
    // No face is set for either person here, since this test looks only at the layers and their
    // cache entries.
    port->fake->people = people;
    analyse();

    // With true every selected person gets a layer, so two people give two layers from the same
    // analysis.
    model().commitSemanticMaskSession(true);

    const auto& layers = model().job(frame)->recipe.maskLayers;
    ASSERT_EQ(layers.size(), 2u);
    // Each layer's component has its own id, and the cache must hold an entry under each of them.
    // A single shared entry would leave one of the layers without a mask.
    for (const brisane::MaskLayer& layer : layers)
        EXPECT_TRUE(model().semanticMaskCache().at(frame).contains(layer.components.at(0).id));
}

TEST_F(PeopleChooserEndToEnd, WithoutModelFilesTheAnalysisSaysWhichModelIsMissing)
{
    open(makeLibrarySegmentation({}));
    // A copy taken before any analysis. Comparing with it after each case shows that a failed
    // analysis writes nothing to the frame.
    const auto recipe = model().job(frame)->recipe;
    const struct {
        brisane::MaskKind kind;
        const char* message;
    } cases[] = {
        {brisane::MaskKind::person, "Instance analysis failed: The People model is not installed in this copy of Quessel."},
        {brisane::MaskKind::object,
         "Instance analysis failed: The Subject and Object model is not installed in this copy of Quessel."},
    };
    // Both kinds run on the same model, one after the other. Their messages name different models,
    // so text left over from the first run could not pass for the second.
    for (const auto& each : cases) {
        analyse(each.kind);
        const M::SemanticMaskEditingSession& session = *model().semanticMaskEditing();
        EXPECT_EQ(session.message, each.message);
        EXPECT_TRUE(session.messageIsError) << each.message;
        EXPECT_FALSE(session.analysis) << each.message;
        EXPECT_EQ(model().job(frame)->recipe, recipe) << each.message;
    }
}

}  // namespace
}  // namespace quessel::test
