// A roll folder holding good negatives beside a truncated TIFF and a text file named ".jpg", added
// to the queue of a model over the real services in a throwaway home: every file gets a row, the
// bad ones say why they show no picture, and the good ones work on. A file deleted before the
// next launch says it cannot be read.

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/Image.h"
#include "app/platform/Tasks.h"
#include "app/queue/QueueRowDelegate.h"
#include "app/queue/QueueView.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "app/workspace/services/ApplicationModel.h"
#include "support/ManualScheduler.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/ModelEnd.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using Phase = WorkspaceModel::WorkspaceRestorePhase;

using test::keepResult;

// The first `size` bytes of `from`, written to `to`: a TIFF whose strips end early.
void writeTruncatedCopy(const fs::path& from, const fs::path& to, std::size_t size)
{
    std::ifstream in(from, std::ios::binary);
    std::vector<char> bytes(size);
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    std::ofstream(to, std::ios::binary).write(bytes.data(), in.gcount());
}

// One launch of the program's model and its queue view, the saved workspace restored.
class Launch {
public:
    Launch()
        : services_(SharedServices::open(ApplicationLocations::standard()))
        , model_(makeApplicationModel(runtime_, services_, std::make_shared<test::FakeModelHost>()))
        , view_(std::make_unique<QueueView>(*model_, settings_))
    {
        view_->resize(320, 600);
        view_->show();
        (void)model_->tasks().start(model_->restoreWorkspace());
        EXPECT_TRUE(scheduler.runUntil([&] { return model_->workspaceRestorePhase() == Phase::completed; }));
    }

    ~Launch()
    {
        view_.reset();
        test::endModelAsTheQuitDoes(scheduler, model_);
    }

    WorkspaceModel& model() { return *model_; }

    // Runs the model until every row shows a picture or the reason it has none.
    bool settleRows()
    {
        const bool settled = scheduler.runUntil([&] {
            for (const brisane::NegativeConversionJob& job : model_->jobs())
                if (!model_->thumbnails().contains(job.id()) && !model_->thumbnailUnavailableReasons().contains(job.id()))
                    return false;
            return true;
        });
        QCoreApplication::processEvents();
        return settled;
    }

    int rowNamed(const std::string& name) const
    {
        const auto& jobs = model_->jobs();
        for (std::size_t row = 0; row < jobs.size(); ++row)
            if (jobs[row].displayName == name)
                return static_cast<int>(row);
        return -1;
    }

    QueueRowSpec rowSpec(const std::string& name) const
    {
        const int row = rowNamed(name);
        EXPECT_GE(row, 0) << name;
        return view_->rowDelegate().specOf(std::max(row, 0), false);
    }

    bool flush()
    {
        std::optional<bool> written;
        (void)model_->tasks().start(keepResult(model_->flushWorkspaceSave(), written));
        EXPECT_TRUE(scheduler.runUntil([&] { return written.has_value(); }));
        return written.value_or(false);
    }

    test::ManualScheduler scheduler;

private:
    TaskRuntime runtime_{scheduler, WorkerPoolSizes{2, 2}};
    SharedServices services_;
    PreferencesStore preferences_{std::nullopt};
    SecurityScopedBookmarks bookmarks_;
    AppSettings settings_{preferences_, bookmarks_, runtime_};
    std::unique_ptr<WorkspaceModel> model_;
    std::unique_ptr<QueueView> view_;
};

TEST(QueueBadInputEndToEnd, BadFilesGetRowsThatSayWhyAndTheOthersWorkOn)
{
    test::TemporaryDirectory home;
    test::TemporaryDirectory scans;
    const fs::path roll = scans / "roll 12";
    fs::create_directories(roll);
    test::writeSyntheticNegative(roll / "frame 01.tif");
    test::writeSyntheticNegative(roll / "frame 02.tif");
    writeTruncatedCopy(roll / "frame 01.tif", roll / "frame 03.tif", 600);
    std::ofstream(roll / "notes.jpg") << "Roll 12, shot at box speed.\n";
    test::ThrowawayHome throwaway(home.path());

    const std::string cantOpen = "This file could not be opened as an image, so it has no thumbnail.";
    {
        Launch first;
        WorkspaceModel& model = first.model();
        model.addToQueue({roll}, false);
        ASSERT_TRUE(first.scheduler.runUntil([&] { return model.jobs().size() == 4; }));
        ASSERT_TRUE(first.settleRows());

        for (const char* good : {"frame 01.tif", "frame 02.tif"}) {
            EXPECT_FALSE(first.rowSpec(good).placeholder) << good;
            EXPECT_TRUE(model.thumbnails().contains(model.jobs()[first.rowNamed(good)].id())) << good;
        }
        for (const char* bad : {"frame 03.tif", "notes.jpg"}) {
            const QueueRowSpec spec = first.rowSpec(bad);
            ASSERT_TRUE(spec.placeholder) << bad;
            EXPECT_EQ(spec.placeholder->label, "Can't open") << bad;
            EXPECT_EQ(spec.placeholder->longText, cantOpen) << bad;
            EXPECT_EQ(spec.boxTooltip, cantOpen) << bad;
        }

        // Selected, a bad file fails; the queue and the other frames are not held up by it.
        const brisane::Uuid bad = model.jobs()[first.rowNamed("notes.jpg")].id();
        model.selectFrames({bad});
        ASSERT_TRUE(first.scheduler.runUntil([&] {
            return model.job(bad)->previewState.is<brisane::ConversionPreviewState::Failed>() && !model.renderInFlight();
        }));
        QCoreApplication::processEvents();
        EXPECT_EQ(first.rowSpec("notes.jpg").statusText, "Failed");
        EXPECT_EQ(first.rowSpec("notes.jpg").dotColor, Palette::caution);

        const brisane::Uuid good = model.jobs()[first.rowNamed("frame 02.tif")].id();
        model.selectFrames({good});
        ASSERT_TRUE(first.scheduler.runUntil([&] { return model.renderedPreviews().contains(good); }));
        EXPECT_TRUE(first.flush());
    }

    // Before the next launch, a good file goes away.
    fs::remove(roll / "frame 01.tif");
    Launch next;
    ASSERT_EQ(next.model().jobs().size(), 4u);
    ASSERT_TRUE(next.settleRows());
    const QueueRowSpec gone = next.rowSpec("frame 01.tif");
    ASSERT_TRUE(gone.placeholder);
    EXPECT_EQ(gone.placeholder->label, "Can't read");
    EXPECT_FALSE(next.rowSpec("frame 02.tif").placeholder);
    EXPECT_EQ(next.rowSpec("notes.jpg").placeholder->label, "Can't open");
}

}  // namespace
}  // namespace quessel
