// The film-base apply sheet over the program's own model and its real saved-base library in a
// throwaway home: a base renamed in the sheet is renamed in the stored library, as a new store
// reads it back, and in the marks of the frames that took it; a base deleted in the sheet is gone
// from the stored library.

#include <memory>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/TaskRuntime.h"
#include "app/queue/FilmBaseApplySheet.h"
#include "app/queue/SavedFilmBaseLibraryPanel.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/FilmBaseLibrary.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/SavedFilmBase.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "app/workspace/services/ApplicationModel.h"
#include "support/ManualScheduler.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/ModelEnd.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

// One launch of the program's model in the current home, with the settings a sheet reads.
struct Launch {
    test::ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, WorkerPoolSizes{1, 1}};
    SharedServices services = SharedServices::open(ApplicationLocations::standard());
    std::unique_ptr<WorkspaceModel> model =
        makeApplicationModel(runtime, services, std::make_shared<test::FakeModelHost>());
    PreferencesStore preferences{std::nullopt};
    SecurityScopedBookmarks bookmarks;
    AppSettings settings{preferences, bookmarks, runtime};

    ~Launch()
    {
        test::endModelAsTheQuitDoes(scheduler, model);
        scheduler.runUntilIdle();
    }

    // Saves the sample of a new active colour frame under `name`; the frame and the base.
    std::pair<brisane::Uuid, brisane::Uuid> saveBase(const std::filesystem::path& source, const std::string& name)
    {
        brisane::NegativeConversionJob job(source);
        job.recipe.filmType = brisane::FilmType::colorNegative;
        job.recipe.filmBaseSample = brisane::FilmBaseSample{{0.05, 0.9, 0.3, 0.08}, 0.812, 0.546, 0.331, "display-p3"};
        const brisane::Uuid frame = job.id();
        model->modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs.push_back(std::move(job)); });
        model->setActiveJobID(frame);
        EXPECT_EQ(model->saveFilmBase(name), std::nullopt);
        for (const SavedFilmBase& base : model->savedFilmBases())
            if (base.name == name)
                return {frame, base.id};
        ADD_FAILURE() << "not saved: " << name;
        return {frame, brisane::Uuid::random()};
    }
};

std::vector<std::string> storedNames()
{
    const SharedServices services = SharedServices::open(ApplicationLocations::standard());
    std::vector<std::string> names;
    for (const SavedFilmBase& base : FilmBaseLibrary(*services.preferences).load().library)
        names.push_back(base.name);
    return names;
}

TEST(FilmBaseApplySheetEndToEnd, RenamesAndDeletesInTheSheetReachTheStoredLibraryAndTheMarks)
{
    test::TemporaryDirectory home;
    test::ThrowawayHome throwaway(home.path());
    {
        Launch launch;
        const auto [portraFrame, portra] = launch.saveBase("/scans/roll 7/frame 03.tif", "Portra 400");
        const auto [goldFrame, gold] = launch.saveBase("/scans/roll 8/frame 01.tif", "Gold 200");
        const WorkspaceModel::AppliedFilmBaseMark portraMark{portra, "Portra 400"};
        const brisane::Uuid markedFrame = portraFrame;
        launch.model->modifyAppliedFilmBaseByJobID(
            [&](WorkspaceModel::AppliedFilmBasesByFrame& marks) { marks[markedFrame] = portraMark; });
        (void)goldFrame;

        QWidget window;
        window.show();
        FilmBaseApplySheet sheet(*launch.model, launch.settings, [] {}, &window);
        sheet.open();
        SavedFilmBaseLibraryPanel& library = sheet.libraryPanel();

        QTest::mouseClick(&library.row(portra)->renameButton(), Qt::LeftButton);
        auto* field = library.renameAlert()->findChild<QLineEdit*>("renameSavedFilmBaseField");
        field->clear();
        QTest::keyClicks(field, "Portra 400, roll 7");
        library.renameAlert()->findChild<QPushButton*>("renameSavedFilmBaseConfirm")->click();
        QApplication::processEvents();
        EXPECT_FALSE(sheet.refusalLine().isVisible());
        EXPECT_EQ(launch.model->appliedFilmBaseByJobID().at(portraFrame).name, "Portra 400, roll 7");
        EXPECT_EQ(launch.model->appliedFilmBaseNamesByJob().at(portraFrame), "Portra 400, roll 7");

        QTest::mouseClick(&library.row(gold)->deleteButton(), Qt::LeftButton);
        library.deleteConfirmation()->findChild<QPushButton*>("deleteSavedFilmBaseConfirm")->click();
        QApplication::processEvents();
        EXPECT_FALSE(sheet.refusalLine().isVisible());
        EXPECT_EQ(library.rows().size(), 1u);
    }
    EXPECT_EQ(storedNames(), std::vector<std::string>{"Portra 400, roll 7"});
}

}  // namespace
}  // namespace quessel
