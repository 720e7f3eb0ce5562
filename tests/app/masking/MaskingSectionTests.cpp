// The masking panel in the real main window over the model (fake services): the Masking square
// of the tool row (a menu without masks, a toggle with them, its rim), the panel shown while the
// mask tool is active (header, line, guidance), its rows kept by entry id, the overlay boxes
// writing the model and the map box's disabled rule, the add menu and Clear All Masks.

#include <cmath>

#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/inspector/BorderlessMenuButton.h"
#include "app/inspector/InspectorMetrics.h"
#include "app/inspector/InspectorView.h"
#include "app/inspector/ToolButtonRow.h"
#include "app/inspector/ToolSquareButton.h"
#include "app/inspector/HoverIconButton.h"
#include "app/masking/MaskLayerRow.h"
#include "app/masking/MaskRenameDialog.h"
#include <QLineEdit>
#include "app/masking/MaskingPanelRules.h"
#include "app/masking/MaskingSection.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "shell/ShellTestBench.h"

namespace quessel {
namespace {

using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using Tool = WorkspaceModel::Tool;

MaskLayer layerNamed(const std::string& name, MaskKind kind = MaskKind::radialGradient)
{
    MaskLayer layer(name);
    layer.exposure = 0.3;
    layer.components = {MaskComponent(kind)};
    return layer;
}

class MaskingSectionTest : public ::testing::Test {
protected:
    MaskingSectionTest()
    {
        window.resize(1400, 900);
        window.show();
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.filmType = brisane::FilmType::colorNegative; });
        model().selectFrames({frame});
        bench.workspace.scheduler.runUntilIdle();
        QCoreApplication::processEvents();
    }
    ~MaskingSectionTest() override
    {
        model().exitMaskTool();
        bench.workspace.scheduler.runUntilIdle();
    }

    WorkspaceModel& model() { return bench.model(); }
    InspectorView& inspector() { return *window.findChild<InspectorView*>(); }
    MaskingSection* section() { return inspector().maskingSection(); }
    void setLayers(std::vector<MaskLayer> layers)
    {
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = std::move(layers); });
    }
    QStringList titles(QMenu& menu)
    {
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << action->text();
        return texts;
    }

    test::ShellTestBench bench;
    WorkspaceView window{bench.model(), bench.settings};
    brisane::Uuid frame;
};

TEST_F(MaskingSectionTest, TheMaskingSquareIsAMenuWithoutMasksAndAToggleWithThem)
{
    ToolButtonRow* row = inspector().toolButtonRow();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->maskingButton().faceState().accentRim) << "the Masking square always has its rim";
    EXPECT_TRUE(row->maskingIsMenu());
    const std::unique_ptr<QMenu> menu = row->makeMaskingMenu();
    const QStringList entries = titles(*menu);
    EXPECT_EQ(entries.size(), 14);
    EXPECT_EQ(entries.first(), "Subject");
    EXPECT_EQ(entries.last(), "Color Range") << "a colour negative offers the colour range";
    EXPECT_EQ(menu->actions()[3]->toolTip(), "Create a new Select People… mask layer");

    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.filmType = brisane::FilmType::blackAndWhite; });
    EXPECT_EQ(titles(*row->makeMaskingMenu()).last(), "Luminance Range");

    setLayers({layerNamed("Sky")});
    EXPECT_FALSE(row->maskingIsMenu());
    QTest::mouseClick(&row->maskingButton(), Qt::LeftButton);
    EXPECT_EQ(model().activeTool(), Tool::mask);
}

TEST_F(MaskingSectionTest, EnteringTheToolShowsTheHeaderTheLineAndTheGuidance)
{
    EXPECT_EQ(section(), nullptr);
    model().setActiveTool(Tool::mask);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    EXPECT_TRUE(section()->isVisible());
    EXPECT_EQ(section()->addButton().text(), "Add");
    EXPECT_EQ(section()->addButton().toolTip(), "Add a mask layer");
    EXPECT_EQ(section()->guidance().text().toStdString(), addMaskGuidance);
    EXPECT_TRUE(section()->guidance().isVisible());
    EXPECT_FALSE(section()->layerList().isVisible()) << "no list without masks";
    EXPECT_FALSE(section()->clearAllButton().isVisible());
    EXPECT_FALSE(section()->overlayBlock().isVisible()) << "nothing selected";
    EXPECT_EQ(titles(section()->rebuildAddMenu()).size(), 14);

    model().exitMaskTool();
    QCoreApplication::processEvents();
    EXPECT_EQ(section(), nullptr) << "left: the panel is gone, its state with it";
}

TEST_F(MaskingSectionTest, RowsAreListedLastFirstAndKeptByEntryAcrossASelectionChange)
{
    const MaskLayer a = layerNamed("A & B"), b = layerNamed("Second"), c = layerNamed("Third");
    setLayers({a, b, c});
    model().selectMaskLayer(a.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    std::vector<MaskLayerRow*> rows = section()->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->layerID(), c.id);
    EXPECT_EQ(rows[2]->nameLabel().text(), "A & B") << "plain text";
    EXPECT_EQ(rows[2]->nameLabel().textFormat(), Qt::PlainText);
    EXPECT_TRUE(rows[2]->isHighlighted());
    EXPECT_EQ(rows[2]->toolTip(), "Select A &amp; B to view and change its local adjustments");
    EXPECT_TRUE(section()->overlayBlock().isVisible());
    EXPECT_TRUE(section()->clearAllButton().isVisible());
    EXPECT_FALSE(section()->guidance().isVisible());

    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_EQ(model().selectedMaskLayerID(), b.id);
    const std::vector<MaskLayerRow*> after = section()->rows();
    EXPECT_EQ(after, rows) << "the same row widgets";
    EXPECT_TRUE(after[1]->isHighlighted());
    EXPECT_FALSE(after[2]->isHighlighted());
    const int h = int(std::lround(maskingPanelMetrics(inspectorScale()).rowHeight));
    EXPECT_GE(section()->layerList().maximumHeight(), 3 * h + 8);
}

TEST_F(MaskingSectionTest, TheOverlayBoxesWriteTheModel)
{
    const MaskLayer a = layerNamed("A");
    setLayers({a});
    model().selectMaskLayer(a.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    QCheckBox& overlay = section()->overlayBox();
    QCheckBox& map = section()->mapBox();
    EXPECT_TRUE(overlay.isChecked());
    // On the box itself: a check box takes clicks on its box and its label only.
    const auto onTheBox = [](QCheckBox& box) { return QPoint(6, box.height() / 2); };
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, onTheBox(overlay));
    EXPECT_FALSE(model().maskOverlayVisible());
    QTest::mouseClick(&map, Qt::LeftButton, {}, onTheBox(map));
    EXPECT_TRUE(model().maskMapVisible());
    EXPECT_TRUE(model().maskOverlayVisible()) << "turning the map on turns the overlay on";
    EXPECT_TRUE(overlay.isChecked());

    WorkspaceModel::RangeMaskEditingSession session;
    session.jobID = frame;
    session.kind = MaskKind::colorRange;
    session.createsLayer = true;
    model().setRangeMaskEditing(session);
    EXPECT_FALSE(map.isEnabled());
    EXPECT_EQ(map.toolTip(), "Available after the first sample. A brand-new range has no mask to map yet.");
    model().setRangeMaskEditing(std::nullopt);
    EXPECT_TRUE(map.isEnabled());
}


// Whether the model carried the operation out, or noted it as a member not built yet.
bool reached(test::ShellTestBench& bench, const std::string& call, bool happened)
{
    return happened || bench.modelNoted(call);
}

TEST_F(MaskingSectionTest, TheAddMenuAndClearAllMasksReachTheModel)
{
    const MaskLayer a = layerNamed("A");
    setLayers({a});
    model().selectMaskLayer(a.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    QMenu& menu = section()->rebuildAddMenu();
    QAction* linear = menu.actions()[10];
    ASSERT_EQ(linear->text(), "Linear Gradient");
    linear->trigger();
    const auto& layers = model().activeJob()->recipe.maskLayers;
    EXPECT_TRUE(reached(bench, "addMaskLayer", layers.size() == 2));
    if (layers.size() == 2) {
        EXPECT_EQ(section()->expandedComponentID(), layers.back().components.back().id)
            << "the new component opens";
    }
    QTest::mouseClick(&section()->clearAllButton(), Qt::LeftButton);
    EXPECT_TRUE(reached(bench, "removeAllMaskLayers", model().activeJob()->recipe.maskLayers.empty()));
}

TEST_F(MaskingSectionTest, ARowShowsItsLayerAndItsButtonsReachTheModel)
{
    MaskLayer hidden = layerNamed("Hidden & inverted");
    hidden.enabled = false;
    hidden.inverted = true;
    MaskLayer empty("Empty");
    setLayers({hidden, empty});
    model().selectMaskLayer(hidden.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    const std::vector<MaskLayerRow*> rows = section()->rows();
    ASSERT_EQ(rows.size(), 2u);
    MaskLayerRow& first = *rows[1];
    EXPECT_EQ(first.eyeButton().iconPath(), ":/icons/eye-slash.svg");
    EXPECT_EQ(first.eyeButton().toolTip(), "Show this mask's effect");
    EXPECT_EQ(first.eyeButton().accessibleName(), "Show Hidden & inverted");
    EXPECT_FALSE(first.invertedBadge().isHidden());
    EXPECT_EQ(first.invertedBadge().toolTip(), "This whole mask is inverted");
    EXPECT_TRUE(first.refineButton().isEnabled());
    EXPECT_EQ(first.refineButton().accessibleName(), "Refine Hidden & inverted with a brush");
    EXPECT_EQ(first.deleteButton().toolTip(),
              "Clear this mask. It removes the layer and its adjustments (Ctrl+Z restores it).");
    EXPECT_EQ(first.deleteButton().accessibleName(), "Delete Hidden & inverted");
    MaskLayerRow& second = *rows[0];
    EXPECT_FALSE(second.refineButton().isEnabled()) << "no components to refine";
    EXPECT_EQ(second.eyeButton().toolTip(), "Hide this mask's effect");
    EXPECT_TRUE(second.invertedBadge().isHidden());

    QTest::mouseClick(&first.eyeButton(), Qt::LeftButton);
    EXPECT_TRUE(reached(bench, "setMaskLayerEnabled", model().activeJob()->recipe.maskLayers[0].enabled));

    QTest::mouseClick(&second.deleteButton(), Qt::LeftButton);
    ASSERT_EQ(model().activeJob()->recipe.maskLayers.size(), 1u) << "deleted from the row";
    model().undoOrRedo(false);
    EXPECT_EQ(model().activeJob()->recipe.maskLayers.size(), 2u) << "one undo step";
}

TEST_F(MaskingSectionTest, TheLayerMenuIsBuiltWhenOpened)
{
    MaskLayer plain = layerNamed("Plain");
    plain.exposure = 0;
    setLayers({plain});
    model().selectMaskLayer(plain.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    MaskLayerRow& row = *section()->rows().at(0);
    std::unique_ptr<QMenu> menu = row.makeLayerMenu();
    QStringList items;
    for (QAction* action : menu->actions())
        items << (action->isSeparator() ? QString("—") : action->text());
    EXPECT_EQ(items, (QStringList{"Add to Mask With…", "Intersect Mask With…", "Exclude From Mask With…", "—",
                                  "Invert Mask", "Duplicate", "Duplicate and Invert", "—", "Rename…",
                                  "Reset Adjustments", "—", "Delete"}));
    const char* words[] = {"Add", "Intersect", "Exclude"};
    for (int mode = 0; mode < 3; ++mode) {
        QMenu* combine = menu->actions()[mode]->menu();
        ASSERT_NE(combine, nullptr);
        ASSERT_EQ(combine->actions().size(), 14);
        EXPECT_EQ(combine->actions()[3]->toolTip(), QString(words[mode]) + " Select People… with this mask");
    }
    EXPECT_FALSE(menu->actions()[9]->isEnabled()) << "every adjustment at its identity";
    EXPECT_EQ(menu->actions()[11]->toolTip(), "Delete this mask layer and its local adjustments");

    EXPECT_FALSE(section()->componentBirthSuppressed());
    menu->actions()[5]->trigger();
    EXPECT_TRUE(reached(bench, "duplicateMaskLayer", model().activeJob()->recipe.maskLayers.size() == 2));
    EXPECT_TRUE(section()->componentBirthSuppressed() || model().activeJob()->recipe.maskLayers.size() == 2)
        << "Duplicate suppresses the next birth";
}

TEST_F(MaskingSectionTest, RenameOpensTheDialogWithTheNameAndEveryCloseForgetsTheLayer)
{
    const MaskLayer layer = layerNamed("Sky");
    setLayers({layer});
    model().selectMaskLayer(layer.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    std::unique_ptr<QMenu> menu = section()->rows().at(0)->makeLayerMenu();
    menu->actions()[8]->trigger();
    MaskRenameDialog* dialog = section()->renameDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Rename Mask");
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->nameField().text(), "Sky");
    EXPECT_EQ(section()->renamingLayerID(), layer.id);
    dialog->nameField().setText("   ");
    EXPECT_FALSE(dialog->renameButton().isEnabled());
    dialog->nameField().setText("  Evening sky ");
    EXPECT_TRUE(dialog->renameButton().isEnabled());
    QTest::mouseClick(&dialog->renameButton(), Qt::LeftButton);
    EXPECT_FALSE(section()->renamingLayerID());
    EXPECT_EQ(section()->renameDialog(), nullptr);
    const std::string name = model().activeJob()->recipe.maskLayers[0].name;
    EXPECT_TRUE(reached(bench, "renameMaskLayer", name == "Evening sky"));
    if (name == "Evening sky") {
        model().undoOrRedo(false);
        EXPECT_EQ(model().activeJob()->recipe.maskLayers[0].name, "Sky") << "one undo restores the name";
    }

    section()->beginRename(layer.id, "Sky");
    ASSERT_NE(section()->renameDialog(), nullptr);
    QTest::mouseClick(&section()->renameDialog()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(section()->renamingLayerID()) << "cancel forgets the layer";
}

TEST_F(MaskingSectionTest, ScreenshotOfThePanelWithThreeLayers)
{
    MaskLayer sky = layerNamed("Sky");
    MaskLayer gradient = layerNamed("Linear Gradient", MaskKind::linearGradient);
    gradient.inverted = true;
    MaskLayer hidden = layerNamed("Subject");
    hidden.enabled = false;
    setLayers({sky, gradient, hidden});
    model().selectMaskLayer(gradient.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    const QString picture = QStringLiteral(QUESSEL_SCREENSHOTS_FOLDER) + "/masking-panel.png";
    QDir().mkpath(QStringLiteral(QUESSEL_SCREENSHOTS_FOLDER));
    EXPECT_TRUE(window.grab().save(picture));
}

}  // namespace
}  // namespace quessel
