// The application's style and the small shared controls: the tooltip delay, the pop-up menu's
// face, the check mark's colour inside buttons, its own glyph, and the root that makes the model
// at most once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QImage>
#include <QPushButton>

#include "ShellTestBench.h"
#include "app/viewkit/ExportedCheckGlyph.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/shell/RootState.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {
namespace {

TEST(QuesselStyle, TooltipsWakeAfter500Milliseconds)
{
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
}

// A pop-up menu (the crop aspect's "Free", a mask component's combine mode) is drawn on the
// dark fill of the other pop-ups and buttons, not on Fusion's light bevel.
TEST(QuesselStyle, APopUpMenuHasTheFillOfTheOtherPopUps)
{
    QComboBox menu;
    menu.addItems({"Free", "Original"});
    menu.resize(160, 30);
    const QImage face = menu.grab().toImage();
    for (const QPoint at : {QPoint(100, 5), QPoint(100, face.height() - 6), QPoint(80, face.height() / 2)})
        EXPECT_EQ(face.pixelColor(at), toQColor(Palette::buttonFill)) << at.x() << "," << at.y();
}

// Chosen from its list away from the face, a pop-up menu does not stay lit: Qt may still count
// the pointer over it when its list closes.
TEST(QuesselStyle, APopUpMenuIsLitOnlyWhileThePointerIsReallyOverIt)
{
    QComboBox menu;
    menu.addItems({"Free", "4 : 5"});
    menu.resize(160, 30);
    menu.setAttribute(Qt::WA_UnderMouse, true);
    const QPoint face(100, 5);
    QCursor::setPos(menu.mapToGlobal(QPoint(80, 15)));
    EXPECT_EQ(menu.grab().toImage().pixelColor(face), toQColor(Palette::buttonLitFill)) << "under the pointer";
    QCursor::setPos(menu.mapToGlobal(QPoint(80, 400)));
    EXPECT_EQ(menu.grab().toImage().pixelColor(face), toQColor(Palette::buttonFill)) << "the pointer gone";
}

TEST(ExportedCheckGlyph, FollowsTheLitStateOfTheActionButtonAroundIt)
{
    struct Case {
        std::string name;
        ButtonLookKind look;
        bool enabled;
        bool down;
        bool lit;
    };
    const Case cases[] = {
        {"pressed action button", ButtonLookKind::action, true, true, true},
        {"action button at rest", ButtonLookKind::action, true, false, false},
        {"disabled action button held down", ButtonLookKind::action, false, true, false},
        {"pressed icon button", ButtonLookKind::icon, true, true, false},
        {"pressed row", ButtonLookKind::row, true, true, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QPushButton button(QStringLiteral("Export"));
        setButtonLook(button, row.look);
        auto* check = new ExportedCheckGlyph(&button);
        button.setEnabled(row.enabled);
        button.setDown(row.down);
        EXPECT_EQ(isInsideLitActionButton(check), row.lit);
    }
    ExportedCheckGlyph alone;
    EXPECT_FALSE(isInsideLitActionButton(&alone));
}

TEST(ExportedCheckGlyph, IsAFilledCircleWithTheCheckCutOut)
{
    const QColor positive(127, 201, 127);
    const QImage glyph = exportedCheckImage(64, positive);
    ASSERT_EQ(glyph.size(), QSize(64, 64));
    EXPECT_EQ(glyph.pixelColor(32, 8), positive) << "the ring of the circle";
    EXPECT_EQ(glyph.pixelColor(1, 1).alpha(), 0) << "outside the circle";
    EXPECT_EQ(glyph.pixelColor(28, 40).alpha(), 0) << "inside the check";
}

TEST(RootState, MakesTheModelOnceAndOnlyForTheCopyThatClaimedTheWorkspace)
{
    test::ModelTestBench bench;
    int made = 0;
    auto factory = [&] {
        ++made;
        return std::make_unique<WorkspaceModel>(bench.environment());
    };
    RootState refused(false, factory);
    EXPECT_EQ(refused.model(), nullptr);
    EXPECT_EQ(made, 0);

    RootState root(true, factory);
    const std::shared_ptr<WorkspaceModel> model = root.model();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(root.model(), model);
    EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace quessel
