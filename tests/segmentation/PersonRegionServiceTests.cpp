/*
 * Runs person-region analysis against models that load, are absent or are broken, and checks the
 * masks, error cases and log lines that come out. A context made from a list of folders, sometimes
 * with a loader of its own, stands between the caller and the model, so one analyze call can meet
 * a fake, an unreadable file or the small fixture model. The context is the shared state: the
 * outcome of its first lookup, model or failure, serves the later calls. The calls to analyze take
 * the same synthetic person as input, which makes their results comparable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "Brisane/platform/SerialQueue.h"
#include "Brisane/segmentation/PersonRegionSegmentationService.h"
#include "retouch/RetouchTestSupport.h"
#include "segmentation/PersonRegionTestSupport.h"
#include "segmentation/SegmentationTestSupport.h"
#include "support/TestPaths.h"

using brisane::Image;
using brisane::PersonRegion;
using brisane::PersonRegionSegmentationService;
using brisane::Tensor;
using Context = PersonRegionSegmentationService::RuntimeContext;
using ErrorCase = PersonRegionSegmentationService::ServiceError::Case;
using quessel::test::backgroundScores;
using quessel::test::bytesOf;
using quessel::test::FakeRegionModel;
using quessel::test::fixturePath;
using quessel::test::greyMask;
using quessel::test::LibraryLog;
using quessel::test::packedScores;
using quessel::test::rgbImage;
using quessel::test::TemporaryDirectory;
using quessel::test::win;

namespace {

// 64 x 64: a person on rows and columns 8…55, red in its upper half and blue in its lower half.
struct Sample {
    Image positive, mask;
};

// The scalars are in RGB order, not OpenCV's usual BGR, so (255, 0, 0) is the red half. cv::Rect
// takes x, y, width and height: the blue part starts at row 32 and ends before row 56, exactly
// where the mask ends.
Sample redOverBluePerson()
{
    cv::Mat positive(64, 64, CV_8UC3, cv::Scalar(128, 128, 128));
    positive(cv::Rect(8, 8, 48, 24)).setTo(cv::Scalar(255, 0, 0));
    positive(cv::Rect(8, 32, 48, 24)).setTo(cv::Scalar(0, 0, 255));
    cv::Mat mask(64, 64, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(8, 8, 48, 48)).setTo(255);
    return {rgbImage(positive), greyMask(mask)};
}

// Ignores its input and lets class 1 win all 256 x 256 model pixels. Class 1 scores 0 and the
// others -1000, so its probability comes out as 1; the tests read that class back as hair.
std::shared_ptr<FakeRegionModel> everythingHair()
{
    return std::make_shared<FakeRegionModel>([](const std::vector<float>&) {
        std::vector<float> scores = backgroundScores();
        for (std::size_t p = 0; p < 256 * 256; ++p)
            win(scores, p, 1);
        return std::optional<Tensor>(packedScores(std::move(scores)));
    });
}

// Takes the call as a function so that the try block surrounds it. An exception of another type is
// not caught here and fails the test by itself; the label tells which of several calls went wrong.
void expectModelUnavailable(const std::function<void()>& run, const std::string& label)
{
    try {
        run();
        ADD_FAILURE() << label << ": no error";
    } catch (const PersonRegionSegmentationService::ServiceError& error) {
        EXPECT_EQ(error.errorCase(), ErrorCase::modelUnavailable) << label;
    }
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // The search resumes one character after the last hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

}  // namespace

TEST(PersonRegionService, ErrorTextsEndWithAFullStop)
{
    struct Row {
        ErrorCase errorCase;
        const char* text;
    };
    const Row rows[] = {
        {ErrorCase::modelUnavailable, "The People region model is unavailable."},
        {ErrorCase::badInput, "The selected person could not be prepared for region analysis."},
        {ErrorCase::badOutput, "The People region model returned an unexpected result."},
        {ErrorCase::imageConversionFailed, "The converted positive could not be prepared for region analysis."},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(PersonRegionSegmentationService::ServiceError(row.errorCase).what(), row.text);
    // Two separately built errors of one case are equal, so equality does not depend on object
    // identity.
    EXPECT_EQ(PersonRegionSegmentationService::ServiceError(ErrorCase::badInput),
              PersonRegionSegmentationService::ServiceError(ErrorCase::badInput));
}

TEST(PersonRegionService, AcceptedRegionsAreTheRegionsWithAMask)
{
    PersonRegionSegmentationService::Analysis analysis;
    analysis.evidence[PersonRegion::hair] = {100, 0.1, 0.9, true};  // accepted, but its image was not made
    analysis.evidence[PersonRegion::clothes] = {100, 0.1, 0.9, true};
    // Clothes alone gets a mask. Hair has the same accepting evidence, so the result shows that
    // the mask decides and not the evidence.
    analysis.masks[PersonRegion::clothes] = redOverBluePerson().mask;
    EXPECT_EQ(analysis.acceptedRegions(), std::set<PersonRegion>{PersonRegion::clothes});
}

// Holds the first load open until the second caller has started, so both calls compete for a model
// that is not there yet. A context that let each caller load for itself would count two loads.
TEST(PersonRegionService, TheModelLoadsOnceForConcurrentFirstCalls)
{
    TemporaryDirectory models;
    // The file has to exist for the loader to be asked at all, but its content does not matter
    // because the loader below returns the fake.
    std::ofstream(models / "MediaPipeSelfieMulticlass.onnx") << "stands for the model";
    // Atomic because the loader raises it on the queue's thread while the test was started on
    // another.
    std::atomic<int> loads{0};
    std::promise<void> secondCallStarted;
    std::shared_future<void> started = secondCallStarted.get_future().share();
    auto model = everythingHair();
    Context context({models.path()}, [&](const std::filesystem::path& file) -> std::shared_ptr<const brisane::PersonRegionModel> {
        ++loads;
        EXPECT_EQ(file.filename(), "MediaPipeSelfieMulticlass.onnx");
        EXPECT_TRUE(PersonRegionSegmentationService::queue().isCurrent()) << "loaded on the person-regions queue";
        // This blocks the queue, yet cannot deadlock: the second thread sets the promise before it
        // calls analyze, so the signal does not depend on the queue being free.
        started.wait();  // the second call is on its way while the first one loads
        return model;
    });
    const Sample sample = redOverBluePerson();
    // The async policy is needed. Under the default policy both calls might be deferred, and the
    // first get() would then wait in the loader for a second call that had not begun.
    auto first = std::async(std::launch::async, [&] {
        return PersonRegionSegmentationService::analyze(sample.positive, sample.mask, 0, context);
    });
    auto second = std::async(std::launch::async, [&] {
        secondCallStarted.set_value();
        return PersonRegionSegmentationService::analyze(sample.positive, sample.mask, 0, context);
    });
    // get() waits for its thread and rethrows what it threw, so the counters below are final when
    // they are read.
    EXPECT_TRUE(first.get().acceptedRegions().contains(PersonRegion::hair));
    EXPECT_TRUE(second.get().acceptedRegions().contains(PersonRegion::hair));
    EXPECT_EQ(loads, 1);
    // Two predictions from one load: the model is shared, but the second call is not answered with
    // the first one's result.
    EXPECT_EQ(model->calls, 2);
}

TEST(PersonRegionService, WithoutAModelFileEveryCallIsUnavailableAndTheDiskIsNotAskedAgain)
{
    LibraryLog log("PersonRegionSegmentation");
    TemporaryDirectory models;
    std::atomic<int> loads{0};
    // The first folder does not exist and the second is empty, so the lookup passes through both
    // without finding a file.
    Context context({models.path() / "Brisane_Brisane.bundle", models.path()},
                    [&](const std::filesystem::path&) -> std::shared_ptr<const brisane::PersonRegionModel> {
                        ++loads;
                        return everythingHair();
                    });
    const Sample sample = redOverBluePerson();
    for (int call = 0; call < 2; ++call)
        expectModelUnavailable([&] { PersonRegionSegmentationService::analyze(sample.positive, sample.mask, 0, context); },
                               "call " + std::to_string(call));
    // The file appears afterwards: the context has looked once and does not look again.
    std::filesystem::copy_file(fixturePath("segmentation/models/MediaPipeSelfieMulticlass.onnx"),
                               models / "MediaPipeSelfieMulticlass.onnx");
    // A valid model now lies in the second folder, so a fresh lookup would reach the loader. Both
    // the error and the count of 0 below show that the first answer was kept.
    expectModelUnavailable([&] { PersonRegionSegmentationService::analyze(sample.positive, sample.mask, 0, context); },
                           "after the file appeared");
    EXPECT_EQ(loads, 0);
    // Three calls, one line: the message belongs to the lookup and not to the calls that fail
    // because of it.
    EXPECT_EQ(occurrences(log.text(), "info: MediaPipeSelfieMulticlass.onnx is not bundled"), 1u) << log.text();
}

TEST(PersonRegionService, AModelThatFailsToLoadIsLoggedOnceAndUnavailable)
{
    LibraryLog log("PersonRegionSegmentation");
    TemporaryDirectory models;
    std::ofstream(models / "MediaPipeSelfieMulticlass.onnx") << "not a model {}";
    // No loader is given, so the built-in one meets the text above and fails while parsing. Unlike
    // the case without a file, this is logged as an error and not as information.
    Context context({models.path()});  // read as an ONNX file
    const Sample sample = redOverBluePerson();
    for (int call = 0; call < 2; ++call)
        expectModelUnavailable([&] { PersonRegionSegmentationService::analyze(sample.positive, sample.mask, 0, context); },
                               "call " + std::to_string(call));
    // The text searched for stops before the reader's own description, so this counts load
    // failures whatever their cause; the next check looks at the cause.
    EXPECT_EQ(occurrences(log.text(), "error: MediaPipeSelfieMulticlass failed to load: "), 1u) << log.text();
    EXPECT_NE(log.text().find("failed to load: Failed to parse ONNX model: "), std::string::npos)
        << "the reader's own description follows";
}

TEST(PersonRegionService, TheModelIsFoundInAnyOfTheFoldersInOrder)
{
    TemporaryDirectory application;
    EXPECT_FALSE(PersonRegionSegmentationService::modelIsBundled({application.path()}));
    std::filesystem::copy_file(fixturePath("segmentation/models/MediaPipeSelfieMulticlass.onnx"),
                               application / "MediaPipeSelfieMulticlass.onnx");
    // A folder that does not exist must neither end the search nor throw; the file in the second
    // folder still counts.
    EXPECT_TRUE(PersonRegionSegmentationService::modelIsBundled(
        {application.path() / "Brisane_Brisane.bundle", application.path()}))
        << "only in the application's folder, the library's folder missing";
}

TEST(PersonRegionService, ATinyRealModelRunsThroughOpenCV)
{
    // Red pixels score as hair and blue ones as clothes in the test model (channels last in and out).
    const Sample sample = redOverBluePerson();
    Context context({fixturePath("segmentation/models")});
    const auto analysis = PersonRegionSegmentationService::analyze(sample.positive, sample.mask, 90, context);
    EXPECT_EQ(analysis.acceptedRegions(), (std::set<PersonRegion>{PersonRegion::hair, PersonRegion::clothes}));
    const Image& hair = analysis.masks.at(PersonRegion::hair);
    const Image& clothes = analysis.masks.at(PersonRegion::clothes);
    // Fatal checks, because the row and column numbers below are meant for a 64 x 64 mask and
    // could lie outside a smaller one.
    ASSERT_EQ(hair.width(), 64);
    ASSERT_EQ(hair.height(), 64);
    // Column 30 is inside the person. Row 12 lies in the red half (8 to 31) and row 50 in the blue
    // half (32 to 55), so the two masks must be opposites at these points.
    EXPECT_EQ(hair.row(12)[30], 255);
    EXPECT_EQ(hair.row(50)[30], 0);
    EXPECT_EQ(clothes.row(50)[30], 255);
    EXPECT_EQ(clothes.row(12)[30], 0);
    EXPECT_EQ(hair.row(2)[2], 0) << "outside the person";

    // The same file, input and third argument without a context: equal evidence shows that going
    // through the context does not change the result.
    const auto direct = PersonRegionSegmentationService::make(fixturePath("segmentation/models/MediaPipeSelfieMulticlass.onnx"))
                            ->analyzeSynchronously(sample.positive, sample.mask, 90);
    EXPECT_EQ(direct.evidence, analysis.evidence);
    // The mismatch is reported when the model is made, before an image is analysed.
    EXPECT_THROW(PersonRegionSegmentationService::make(fixturePath("segmentation/models/PersonInstanceSegmentation.onnx")),
                 brisane::OnnxModelError)
        << "a model of other names and shapes";
}
