// The Film base pop-up of the Conversion section and its Stop Applying button over the model:
// the value and help by the frame's film base, the options (None, then the saved bases newest
// first with their tags, disabled with the film-type note when they clash with the frame's film
// type, else carrying the provenance line), choosing None, the same base or another one, the busy
// reason, and stopping a run.

#include <memory>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/platform/ImageMat.h"
#include "app/viewkit/CollapsibleSection.h"
#include "app/inspector/ConversionMenuRow.h"
#include "app/inspector/ConversionSection.h"
#include "app/inspector/FilmBaseControls.h"
#include "app/inspector/FilmBaseSaveForm.h"
#include "app/inspector/InspectorView.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/SavedFilmBase.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "shell/ShellTestBench.h"
#include "support/ScreenshotFile.h"

namespace quessel {
namespace {

using brisane::FilmType;
using Mark = WorkspaceModel::AppliedFilmBaseMark;

// The pick made on the frame itself. Its channel values differ from those of popupSavedBase, so a
// frame that carries it does not carry a library sample.
const brisane::FilmBaseSample picked{{0.1, 0.8, 0.3, 0.1}, 0.78, 0.65, 0.60, "display-p3"};

// Makes a library entry saved hoursAgo hours before now, so a smaller number means a newer base.
// Each call draws a new random id: a test that needs the id or the sample later has to keep the
// returned object. The film type goes into both the fence and the donor's resolved type.
SavedFilmBase popupSavedBase(std::string name, int hoursAgo, FilmType fence)
{
    SavedFilmBase base;
    base.id = brisane::Uuid::random();
    base.name = std::move(name);
    base.sample = brisane::FilmBaseSample{{0.1, 0.9, 0.3, 0.08}, 0.81, 0.55, 0.33, "display-p3"};
    base.fenceFilmType = fence;
    base.donorResolvedFilmType = fence;
    base.donorFrameName = "frame 01.tif";
    base.savedDate = std::chrono::system_clock::now() - std::chrono::hours(hoursAgo);
    return base;
}

// A copy of what a menu entry shows, which can still be read after the menu itself has been
// deleted.
struct PopupMenuItem {
    QString title;
    bool enabled;
    bool checked;
    QString tooltip;
};

// One frame and a shown inspector, with helpers that read the pop-up without opening it on screen.
// A test sets the library and the frame in the model, then reads the row's value, its tooltip and
// a menu made on the spot. Applying a base is a run that goes on when the scheduler is run, so its
// busy state can be looked at before it ends.
class FilmBasePopupTest : public ::testing::Test {
public:
    FilmBasePopupTest()
    {
        // The image is given to the loader under the path before a frame of that path is added, so
        // a load of the frame finds it.
        bench.workspace.imageLoader->setImage(
            "/scans/a.tif", brisane::makeImage(cv::Mat(8, 12, CV_8UC3, cv::Scalar(90, 90, 90)), brisane::ColorSpace::sRGB()));
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().selectFrames({frame});
        view.resize(340, 1600);
        view.show();
        if (!view.conversionFrame()->isExpanded())
            view.conversionFrame()->toggle();
    }

    WorkspaceModel& model() { return bench.model(); }
    FilmBaseControls& group() { return view.conversionSection()->filmBaseGroup(); }
    ConversionMenuRow& row() { return group().filmBaseRow(); }
    // Writes straight into the first job, the fixture's one frame. It leaves the mark of an
    // applied base alone, so a test that wants the frame to carry a library base sets that mark
    // too.
    void setFrame(FilmType filmType, std::optional<brisane::FilmBaseSample> sample)
    {
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            jobs[0].recipe.filmType = filmType;
            jobs[0].recipe.filmBaseSample = sample;
        });
    }
    std::vector<PopupMenuItem> menuItems()
    {
        // The menu gets no parent, so the unique_ptr is its sole owner and deletes it on return. A
        // new one is built for each call and shows the model as it is at that moment.
        std::unique_ptr<QMenu> menu(row().makeMenu(nullptr));
        std::vector<PopupMenuItem> items;
        // Each title as Qt shows it: its icon text drops the mnemonic markers ("&&" shows "&").
        for (QAction* action : menu->actions())
            items.push_back({action->iconText(), action->isEnabled(), action->isChecked(), action->toolTip()});
        return items;
    }
    // Triggers an entry by its place: 0 is None, and 1 is the newest saved base.
    void choose(int index)
    {
        std::unique_ptr<QMenu> menu(row().makeMenu(nullptr));
        menu->actions().at(index)->trigger();
    }

    // Comes before the view, which refers to its model and settings until it is destroyed.
    test::ShellTestBench bench;
    InspectorView view{bench.model(), bench.settings, makeMaskingPanel};
    brisane::Uuid frame;
};

TEST_F(FilmBasePopupTest, AnEmptyLibraryOffersOnlyNone)
{
    EXPECT_EQ(row().valueText(), "None");
    const std::vector<PopupMenuItem> items = menuItems();
    // The count is asserted before an entry is indexed.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "None");
    EXPECT_TRUE(items[0].checked);
    EXPECT_EQ(items[0].tooltip, "Clear this frame's film base and return to automatic estimation.");
    EXPECT_EQ(row().face().toolTip(), "Apply a saved film base to this picture. One Ctrl+Z takes it back.");
}

TEST_F(FilmBasePopupTest, OptionsComeNewestFirstAndAClashWithTheFramesFilmTypeDisablesThem)
{
    // Handed over oldest first, saved 3, 2 and 1 hours ago. The menu has to list them the other
    // way round, so keeping the order of the library would fail.
    model().setSavedFilmBases({popupSavedBase("Portra 400", 3, FilmType::colorNegative),
                               popupSavedBase("Tri-X", 2, FilmType::blackAndWhite),
                               popupSavedBase("Roll 4", 1, FilmType::automatic)});
    // A sample without a mark of an applied base is what the row calls a manual pick.
    setFrame(FilmType::blackAndWhite, picked);
    EXPECT_EQ(row().valueText(), "Manual pick");
    EXPECT_EQ(row().face().toolTip(), "Apply a saved film base to this picture. One Ctrl+Z takes it back. This frame "
                                      "carries a film base picked here, not one from the library.");
    const std::vector<PopupMenuItem> items = menuItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].title, "None");
    EXPECT_EQ(items[1].title, "Roll 4 · \u2014");
    EXPECT_EQ(items[2].title, "Tri-X · B&W");
    EXPECT_EQ(items[3].title, "Portra 400 · Color");
    for (const PopupMenuItem& item : items)
        EXPECT_FALSE(item.checked) << item.title.toStdString();  // a pick is none of them
    // The base fenced as automatic carries a dash as its tag and does not clash with a Black &
    // White frame.
    EXPECT_TRUE(items[1].enabled);
    EXPECT_TRUE(items[2].enabled);
    // Just the beginning is compared, since the rest depends on when the base was saved.
    EXPECT_TRUE(items[2].tooltip.startsWith("Tri-X, a Black & White base picked on frame 01.tif, saved "));
    EXPECT_FALSE(items[3].enabled);
    EXPECT_EQ(items[3].tooltip, "Color base: this frame's film type is set to Black & White");
}

TEST_F(FilmBasePopupTest, AnAppliedBaseIsShownAndChoosingItAgainDoesNothing)
{
    // Kept as a value because its sample and its id are both needed to make the frame look as if
    // the base had been applied.
    const SavedFilmBase portra = popupSavedBase("Portra 400", 1, FilmType::colorNegative);
    model().setSavedFilmBases({portra});
    setFrame(FilmType::colorNegative, portra.sample);
    // The mark ties the frame to the library entry. With the sample alone the row would read
    // "Manual pick".
    model().modifyAppliedFilmBaseByJobID([&](auto& marks) { marks[frame] = Mark{portra.id, "Portra 400"}; });
    EXPECT_EQ(row().valueText(), "Portra 400");
    EXPECT_TRUE(row().face().toolTip().endsWith(" This frame carries the saved base \"Portra 400\"."));
    EXPECT_TRUE(menuItems()[1].checked);
    // Choosing the base the frame already has must neither start a run nor add an undo step, so
    // the length of the stack is compared before and after.
    const std::size_t steps = model().undoStack().size();
    choose(1);
    EXPECT_FALSE(model().filmBaseApplyProgress());
    EXPECT_EQ(model().undoStack().size(), steps);
}

TEST_F(FilmBasePopupTest, ChoosingAnotherBaseAppliesItToThisFrameAndNoneRestoresAutomatic)
{
    const SavedFilmBase portra = popupSavedBase("Portra 400", 1, FilmType::colorNegative);
    model().setSavedFilmBases({portra});
    setFrame(FilmType::colorNegative, picked);
    // A refusal left by the save form goes with any choice.
    bench.workspace.filmBaseLibrary->switchedOff = true;
    // Leaves a refusal on screen by saving into a library that is switched off; the check that a
    // choice removes it would otherwise prove nothing.
    group().saveForm().nameField().setText("Roll 7");
    group().saveForm().save();
    ASSERT_TRUE(group().libraryRefusalLine().isVisible());

    choose(1);
    EXPECT_FALSE(group().libraryRefusalLine().isVisible());
    // The run has been started but not worked on: the scheduler is not run until the wait below,
    // so the Stop button and the disabled row can be checked first.
    ASSERT_TRUE(model().filmBaseApplyProgress());
    EXPECT_EQ(model().filmBaseApplyProgress()->total, 1);
    EXPECT_TRUE(group().stopApplyingButton().isVisible());
    EXPECT_FALSE(row().isEnabled());
    // The busy reason comes first and the provenance after it. The frame still counts as carrying
    // its own pick, as the run has not reached it yet.
    EXPECT_EQ(row().face().toolTip(), "A film base is already being applied. This frame carries a film base picked "
                                      "here, not one from the library.");
    ASSERT_TRUE(bench.workspace.scheduler.runUntil([&] { return !model().filmBaseApplyProgress(); }));
    EXPECT_FALSE(group().stopApplyingButton().isVisible());
    EXPECT_EQ(model().filmBaseApplyReport(), std::nullopt);  // one frame: a notice at most
    EXPECT_EQ(row().valueText(), "Portra 400");
    EXPECT_EQ(model().job(frame)->recipe.filmBaseSample, portra.sample);
    // Lets pending layout finish, so the picture shows the group without the Stop button.
    QCoreApplication::processEvents();
    const test::ScreenshotFile picture("film-base-applied.png");
    EXPECT_TRUE(view.grab().save(picture.path()));

    // None is checked straight away, with no run to wait for, unlike a saved base.
    choose(0);
    EXPECT_EQ(row().valueText(), "None");
    EXPECT_FALSE(model().job(frame)->recipe.filmBaseSample);
    EXPECT_EQ(group().readoutTitle().text(), "Film base: Automatic");
}

TEST_F(FilmBasePopupTest, BusyDisablesThePopupWithTheReasonAndStopApplyingAsksTheRunToStop)
{
    setFrame(FilmType::colorNegative, picked);
    model().setActiveExportOperationCount(1);
    EXPECT_FALSE(row().isEnabled());
    // The tooltip joins two parts, the busy reason with a full stop and the sentence on the picked
    // base. The second is there because the frame was given a sample above.
    EXPECT_EQ(row().face().toolTip(), "Export work is in progress. This frame carries a film base picked here, not "
                                      "one from the library.");
    model().setActiveExportOperationCount(0);
    EXPECT_TRUE(row().isEnabled());

    EXPECT_FALSE(group().stopApplyingButton().isVisible());
    // Sets the progress by hand with no run behind it, so the click below can be seen to raise the
    // cancel flag and nothing ends the progress in the meantime.
    model().setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{1, 4});
    ASSERT_TRUE(group().stopApplyingButton().isVisible());
    EXPECT_EQ(group().stopApplyingButton().toolTip(), "Stops the batch after the frame in progress. Frames already "
                                                      "applied keep the base; the summary says how far it got.");
    QTest::mouseClick(&group().stopApplyingButton(), Qt::LeftButton);
    EXPECT_TRUE(model().filmBaseApplyCancelled());
    // With no run to finish it, the test clears the progress itself.
    model().setFilmBaseApplyProgress(std::nullopt);
}

}  // namespace
}  // namespace quessel
