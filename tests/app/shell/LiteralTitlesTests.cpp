// Titles that come from the user's data or from the labels' own tables, read back as Qt shows
// them in the main window: a saved film base named "B&W · R&D" and the "Black & White" film type
// keep every "&" in the queue row's Apply Film Base submenu and in the inspector's pop-ups and
// their faces, and none of them turns a letter into a keyboard mnemonic.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include "Brisane/platform/ImageMat.h"
#include "ShellTestBench.h"
#include "ShownTitle.h"
#include "app/viewkit/CollapsibleSection.h"
#include "app/inspector/ConversionMenuRow.h"
#include "app/inspector/ConversionSection.h"
#include "app/inspector/FilmBaseControls.h"
#include "app/inspector/InspectorView.h"
#include "app/queue/QueueRowMenu.h"
#include "app/queue/QueueView.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/SavedFilmBase.h"

namespace quessel {
namespace {

using brisane::FilmType;
using test::shownTitle;

// Compares titles as they are shown, because the raw text of an action may hold a doubled "&" for
// each one the user sees. The first match in menu order wins, submenus are not searched, and null
// means that no item shows the title.
QAction* actionTitled(const QMenu& menu, const QString& shown)
{
    for (QAction* action : menu.actions())
        if (shownTitle(action->text()).text == shown)
            return action;
    return nullptr;
}

class LiteralTitlesTest : public ::testing::Test {
protected:
    LiteralTitlesTest()
    {
        // The image stands under its path before the frame with that path is added, so a load of
        // the frame finds it.
        bench.workspace.imageLoader->setImage(
            "/scans/a.tif", brisane::makeImage(cv::Mat(8, 12, CV_8UC3, cv::Scalar(90, 90, 90)), brisane::ColorSpace::sRGB()));
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().selectFrames({frame});
        base.id = brisane::Uuid::random();
        base.name = "B&W · R&D";
        base.sample = brisane::FilmBaseSample{{0.1, 0.9, 0.3, 0.08}, 0.81, 0.55, 0.33, "display-p3"};
        // The base's film type matches the one the frame's recipe gets below, and the recipe also
        // takes the base's own sample, so frame and base agree.
        base.fenceFilmType = FilmType::blackAndWhite;
        base.donorResolvedFilmType = FilmType::blackAndWhite;
        base.donorFrameName = "frame 01.tif";
        base.savedDate = std::chrono::system_clock::now();
        model().setSavedFilmBases({base});
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            jobs[0].recipe.filmType = FilmType::blackAndWhite;
            jobs[0].recipe.filmBaseSample = base.sample;
        });
        // The mark is stored under the frame's id and carries the base's id and name, so the model
        // holds this base as the one applied to the frame.
        model().modifyAppliedFilmBaseByJobID(
            [&](auto& marks) { marks[frame] = WorkspaceModel::AppliedFilmBaseMark{base.id, base.name}; });
        view.resize(1400, 900);
        view.show();
        InspectorView& inspector = view.inspectorColumn().inspector();
        // Only a collapsed section is toggled; toggling an expanded one would close it.
        if (!inspector.conversionFrame()->isExpanded())
            inspector.conversionFrame()->toggle();
    }

    WorkspaceModel& model() { return bench.model(); }
    ConversionSection& conversion() { return *view.inspectorColumn().inspector().conversionSection(); }

    // The bench is declared before the view, which is built from the bench's model and settings;
    // members are destroyed in reverse order, so the view goes first.
    test::ShellTestBench bench;
    WorkspaceView view{bench.model(), bench.settings};
    brisane::Uuid frame;
    SavedFilmBase base;
};

TEST_F(LiteralTitlesTest, MenusPopUpsAndFacesShowEveryAmpersandAndGrabNoMnemonic)
{
    // The three menus stay alive to the end of the test, because the table's title functions look
    // into them only when the loop runs.
    std::unique_ptr<QMenu> rowMenu = view.findChild<QueueView*>()->makeRowMenu(frame);
    std::unique_ptr<QMenu> filmTypeMenu(conversion().filmTypeRow().makeMenu(nullptr));
    std::unique_ptr<QMenu> filmBaseMenu(conversion().filmBaseGroup().filmBaseRow().makeMenu(nullptr));
    QMenu* applyFilmBase = nullptr;
    // Matched by its beginning, so the rest of the submenu's title does not matter here.
    for (QAction* action : rowMenu->actions())
        if (action->menu() && shownTitle(action->text()).text.startsWith("Apply Film Base"))
            applyFilmBase = action->menu();
    ASSERT_NE(applyFilmBase, nullptr);

    struct Case {
        const char* label;
        // A function and not a string, so the title is read inside the loop, under the trace of
        // its own case.
        std::function<QString()> title;  // the title as Qt holds it
        QString shown;
    };
    const auto itemOf = [](const QMenu& menu, const QString& shown) {
        // The menu is captured by reference and must outlive the lambda; the wanted title is
        // copied, since the parameter is gone once itemOf returns. A missing item yields "(no
        // item)", which fails the comparison under the case's label instead of dereferencing null.
        return [&menu, shown] {
            QAction* action = actionTitled(menu, shown);
            return action ? action->text() : QStringLiteral("(no item)");
        };
    };
    // The saved base's items show its name with a further "· B&W" after it, while the pop-up's
    // face shows the name alone, so the two expect different text.
    const Case cases[] = {
        {"the queue row's Apply Film Base item", itemOf(*applyFilmBase, "B&W · R&D · B&W"), "B&W · R&D · B&W"},
        {"the film-type pop-up's item", itemOf(*filmTypeMenu, "Black & White"), "Black & White"},
        {"the film-type pop-up's face", [&] { return conversion().filmTypeRow().face().text(); }, "Black & White"},
        {"the film-base pop-up's item", itemOf(*filmBaseMenu, "B&W · R&D · B&W"), "B&W · R&D · B&W"},
        {"the film-base pop-up's face", [&] { return conversion().filmBaseGroup().filmBaseRow().face().text(); },
         "B&W · R&D"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        // Qt takes a single "&" as the mark of a mnemonic: a raw "B&W" would show as "BW" with W
        // as its key, while "B&&W" shows "B&W" and has none. The text and the mnemonic are
        // therefore checked separately.
        const test::ShownTitle shown = shownTitle(test.title());
        EXPECT_EQ(shown.text, test.shown);
        EXPECT_TRUE(shown.mnemonic.isEmpty()) << shown.mnemonic.toString().toStdString();
    }
    // The faces draw their value as written.
    EXPECT_EQ(conversion().filmTypeRow().face().shownText().text, "Black & White");
    EXPECT_EQ(conversion().filmBaseGroup().filmBaseRow().face().shownText().text, "B&W · R&D");
}

}  // namespace
}  // namespace quessel
