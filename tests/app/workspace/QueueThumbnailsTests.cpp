// The queue thumbnail and the display thumbnail over a fake loader: the reasons a frame has no
// thumbnail, the geometry the display thumbnail applies, results dropped for a frame that left
// the queue or for a geometry it no longer has.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/platform/TaskOwner.h"
#include "app/workspace/QueueValueTypes.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using Reason = WorkspaceModel::QueueThumbnailUnavailableReason;
using brisane::LoaderError;

// cv::Mat takes rows before columns, hence height first. One flat grey is enough, because the
// tests compare sizes and the identity of images, not their content.
brisane::Image greyImage(int width, int height)
{
    return brisane::makeImage(cv::Mat(height, width, CV_8UC3, cv::Scalar(90, 90, 90)), brisane::ColorSpace::sRGB());
}

// Frames come from bench.addFrame and not from addToQueue, so the fixture does not have to set the
// restore phase.
class QueueThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override { bench.makeModel(); }

    WorkspaceModel& model() { return bench.model(); }

    // Waits for no unfinished task at all. These tests post no notice, so there is no timer to
    // allow for.
    void settle()
    {
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().tasks().unfinishedTaskCount() == 0; }));
    }

    // Writes the four geometry fields of the recipe in one modification. The frame must be in the
    // queue, as its index is dereferenced unchecked. The tests call refreshDisplayThumbnail
    // themselves, which lets them change the geometry while a task is still under way.
    void setGeometry(const brisane::Uuid& frame, int rotation, bool mirrored, double straighten,
                     std::optional<brisane::CGRectCodable> crop)
    {
        const std::size_t index = *model().jobIndex(frame);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            jobs[index].recipe.rotationDegrees = rotation;
            jobs[index].recipe.mirrored = mirrored;
            jobs[index].recipe.straightenDegrees = straighten;
            jobs[index].recipe.cropRect = crop;
        });
    }

    // Gives nothing when the frame has no display thumbnail, so a single comparison covers both
    // its absence and its size.
    std::optional<std::pair<int, int>> displaySize(const brisane::Uuid& frame)
    {
        auto display = model().displayThumbnails().find(frame);
        if (display == model().displayThumbnails().end())
            return std::nullopt;
        return std::pair{display->second.width(), display->second.height()};
    }

    test::ModelTestBench bench;
};

// A failure records why the load failed and leaves the earlier thumbnail in place. A success
// stores the new image and no reason.
TEST_F(QueueThumbnailTest, AFailedLoadGivesItsReasonAndKeepsAnEarlierThumbnail)
{
    struct Case {
        const char* what;
        std::optional<LoaderError> error;
        std::optional<Reason> reason;
    };
    // Two errors share one reason: a RAW name without RAW content is reported as decodeFailed,
    // like a file that cannot be decoded.
    const Case cases[] = {
        {"online only", LoaderError::onlineOnly("/scans/a.tif"), Reason::onlineOnly},
        {"unreadable", LoaderError::unreadable("/scans/a.tif"), Reason::unreadable},
        {"not decodable", LoaderError::decodeFailed("/scans/a.tif"), Reason::decodeFailed},
        {"a RAW name without RAW content", LoaderError::notRawContent("/scans/a.tif"), Reason::decodeFailed},
        {"loaded", std::nullopt, std::nullopt},
    };
    const brisane::Image earlier = greyImage(8, 8);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const brisane::Uuid frame = bench.addFrame("/scans/a.tif", "/scans/a.nef");
        model().modifyThumbnails([&](auto& thumbnails) { thumbnails[frame] = earlier; });
        if (test.error)
            bench.imageLoader->setError("/scans/a.tif", *test.error);
        else
            bench.imageLoader->setImage("/scans/a.tif", greyImage(40, 20));

        model().loadQueueThumbnail(frame);
        settle();

        const auto reason = model().thumbnailUnavailableReasons().find(frame);
        EXPECT_EQ(reason == model().thumbnailUnavailableReasons().end() ? std::nullopt : std::optional(reason->second),
                  test.reason);
        ASSERT_TRUE(model().thumbnails().contains(frame));
        // Compares identity and not pixels: after an error the very image stored before must still
        // be there, and after a load a different one.
        EXPECT_EQ(model().thumbnails().at(frame).isSameImage(earlier), test.error.has_value());
        // A thumbnail that arrived asks for the frame's positive.
        EXPECT_EQ(model().positiveThumbnails().contains(frame), !test.error.has_value());
        // Empties the queue, so that the next case starts with a single frame of the same path.
        model().setJobs({});
    }
}

TEST_F(QueueThumbnailTest, ASuccessfulLoadClearsTheReasonAndTurnsTheThumbnail)
{
    const brisane::Uuid frame = bench.addFrame("/scans/a.tif", "/scans/a.nef");
    model().modifyThumbnailUnavailableReasons([&](auto& reasons) { reasons[frame] = Reason::unreadable; });
    setGeometry(frame, 90, false, 0, std::nullopt);
    bench.imageLoader->setImage("/scans/a.tif", greyImage(40, 20));  // never the RAW sibling
    // Makes a wrong choice of file visible: a load from the RAW sibling would fail and leave a
    // reason behind.
    bench.imageLoader->setError("/scans/a.nef", LoaderError::decodeFailed("/scans/a.nef"));

    model().loadQueueThumbnail(frame);
    settle();

    EXPECT_FALSE(model().thumbnailUnavailableReasons().contains(frame));
    // The stored thumbnail keeps its 40 x 20 size. The quarter turn is applied only to the display
    // thumbnail, which becomes 20 x 40.
    EXPECT_EQ(model().thumbnails().at(frame).width(), 40);
    EXPECT_EQ(displaySize(frame), (std::pair{20, 40}));
}

TEST_F(QueueThumbnailTest, NothingIsStoredForAFrameRemovedWhileItLoads)
{
    // A failed and a successful load arrive by different results, an error or an image, and
    // neither may leave an entry under an id that is gone.
    for (const bool fails : {false, true}) {
        const brisane::Uuid frame = bench.addFrame("/scans/a.tif");
        if (fails)
            bench.imageLoader->setError("/scans/a.tif", LoaderError::decodeFailed("/scans/a.tif"));
        else
            bench.imageLoader->setImage("/scans/a.tif", greyImage(40, 20));
        model().loadQueueThumbnail(frame);
        // Removed after the load was requested and before the scheduler runs again, so the result
        // arrives for a missing frame.
        model().setJobs({});
        settle();
        EXPECT_TRUE(model().thumbnails().empty());
        EXPECT_TRUE(model().thumbnailUnavailableReasons().empty());
    }
}

TEST_F(QueueThumbnailTest, TheDisplayThumbnailAppliesTheNormalisedGeometry)
{
    struct Case {
        const char* what;
        int rotation;
        bool mirrored;
        double straighten;
        std::optional<brisane::CGRectCodable> crop;
        std::optional<std::pair<int, int>> expected;  // none: no display thumbnail
    };
    // Sizes start from 40 x 20. The left half is 20 x 20 and stays so when turned, which shows
    // that the crop applies before the turn: half the width of the turned 20 x 40 image would be
    // 10 x 40. Straightening by 10 degrees grows the image to hold its corners: 40 cos 10 + 20 sin
    // 10 = 42.9 gives 43, and 20 cos 10 + 40 sin 10 = 26.6 gives 27. A full turn and a full crop
    // count as no geometry.
    const Case cases[] = {
        {"no geometry", 0, false, 0, std::nullopt, std::nullopt},
        {"a full turn", 360, false, 0, std::nullopt, std::nullopt},
        {"-90 is 270", -90, false, 0, std::nullopt, std::pair{20, 40}},
        {"a half turn", 180, false, 0, std::nullopt, std::pair{40, 20}},
        {"mirrored only", 0, true, 0, std::nullopt, std::pair{40, 20}},
        {"a crop of the whole frame", 0, false, 0, brisane::CGRectCodable(0, 0, 1, 1), std::nullopt},
        {"the left half", 0, false, 0, brisane::CGRectCodable(0, 0, 0.5, 1), std::pair{20, 20}},
        {"the left half, turned a quarter", 90, false, 0, brisane::CGRectCodable(0, 0, 0.5, 1), std::pair{20, 20}},
        {"straightened only", 0, false, 10, std::nullopt, std::pair{43, 27}},
    };
    const brisane::Uuid frame = bench.addFrame("/scans/a.tif");
    model().modifyThumbnails([&](auto& thumbnails) { thumbnails[frame] = greyImage(40, 20); });
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Plants a 1 x 1 image that matches no expected size, so a refresh that did nothing would
        // be noticed.
        model().modifyDisplayThumbnails([&](auto& thumbnails) { thumbnails[frame] = greyImage(1, 1); });
        setGeometry(frame, test.rotation, test.mirrored, test.straighten, test.crop);

        model().refreshDisplayThumbnail(frame);
        // Checked before settle(), because without geometry the old display thumbnail has to go
        // within the call and not in a later task.
        if (!test.expected) {
            EXPECT_FALSE(model().displayThumbnails().contains(frame)) << "removed at once";
        }
        settle();

        EXPECT_EQ(displaySize(frame), test.expected);
    }
}

// The task started at 50 degrees finds 60 in the recipe when it ends. Both clamp to 45, so its
// image is still right and has to be stored. Comparing the raw angles would drop it and leave the
// frame without a display thumbnail.
TEST_F(QueueThumbnailTest, AStraightenAngleIsComparedClamped)
{
    const brisane::Uuid frame = bench.addFrame("/scans/a.tif");
    model().modifyThumbnails([&](auto& thumbnails) { thumbnails[frame] = greyImage(40, 20); });
    setGeometry(frame, 0, false, 50, std::nullopt);
    model().refreshDisplayThumbnail(frame);
    setGeometry(frame, 0, false, 60, std::nullopt);  // still 45 once clamped: the task is not stale
    settle();
    EXPECT_TRUE(model().displayThumbnails().contains(frame));
}

// Two tasks are under way for one frame, a half turn giving 40 x 20 and a quarter turn giving 20 x
// 40, so the size tells whose result was kept. What counts is the geometry in the recipe when a
// result arrives, not which task started last: with the half turn back, the first result is the
// valid one.
TEST_F(QueueThumbnailTest, AResultForAGeometryTheFrameNoLongerHasIsDropped)
{
    struct Case {
        const char* what;
        bool backToFirst;  // after starting the second task, the recipe returns to the first geometry
        std::pair<int, int> expected;
    };
    const Case cases[] = {
        {"the later geometry stays", false, {20, 40}},
        {"the earlier geometry is back", true, {40, 20}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const brisane::Uuid frame = bench.addFrame("/scans/a.tif");
        model().modifyThumbnails([&](auto& thumbnails) { thumbnails[frame] = greyImage(40, 20); });
        setGeometry(frame, 180, false, 0, std::nullopt);
        model().refreshDisplayThumbnail(frame);
        setGeometry(frame, 90, false, 0, std::nullopt);
        model().refreshDisplayThumbnail(frame);
        if (test.backToFirst)
            setGeometry(frame, 180, false, 0, std::nullopt);
        settle();

        EXPECT_EQ(displaySize(frame), test.expected);
    }
}

// One frame is queued but has no thumbnail, and the other id was never in the queue. For both, the
// leftover entry has to be gone when the call returns, so there is no settle() before the check.
TEST_F(QueueThumbnailTest, WithoutAThumbnailOrAFrameThereIsNoDisplayThumbnail)
{
    const brisane::Uuid frame = bench.addFrame("/scans/a.tif");
    setGeometry(frame, 90, false, 0, std::nullopt);
    const brisane::Uuid gone = brisane::Uuid::random();
    model().modifyDisplayThumbnails([&](auto& thumbnails) {
        thumbnails[frame] = greyImage(1, 1);
        thumbnails[gone] = greyImage(1, 1);
    });
    model().refreshDisplayThumbnail(frame);
    model().refreshDisplayThumbnail(gone);
    EXPECT_TRUE(model().displayThumbnails().empty());
}

}  // namespace
}  // namespace quessel
