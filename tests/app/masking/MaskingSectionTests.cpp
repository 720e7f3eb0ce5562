// The masking panel in the real main window over the model (fake services): the Masking square
// of the tool row (a menu without masks, a toggle with them, its rim), the panel shown while the
// mask tool is active (header, line, guidance), its rows kept by entry id, the overlay boxes
// writing the model and the map box's disabled rule, the add menu and Clear All Masks, a row's
// buttons whole beside a long name and both lines of a two-line name whole in its row of fixed
// height at every text size (a picture at extra large is saved as
// screenshots/masking-panel-extra-large.png), and the subject notice telling a subject found
// missing from a detector that could not run.

#include <cmath>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <utility>

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "Brisane/segmentation/SemanticInstanceAnalysis.h"
#include "app/viewkit/BorderlessMenuButton.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/viewkit/LineLimitedLabel.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/inspector/InspectorView.h"
#include "app/inspector/ToolButtonRow.h"
#include "app/inspector/ToolSquareButton.h"
#include "app/viewkit/HoverIconButton.h"
#include "app/masking/MaskLayerRow.h"
#include "app/viewkit/MaskLayerOperations.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/masking/MaskRenameDialog.h"
#include <QLineEdit>
#include "app/masking/MaskingPanelRules.h"
#include "app/masking/MaskingSection.h"
#include "app/masking/RangeEditors.h"
#include "app/viewkit/SliderRow.h"
#include "app/viewkit/SliderValueBox.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "app/viewkit/CollapsibleSection.h"
#include "shell/DrawnSymbol.h"
#include "shell/ShellTestBench.h"
#include "shell/StyleTextSizeKept.h"
#include "support/PictureColours.h"
#include "support/PictureInk.h"
#include "support/ScreenshotFile.h"

namespace quessel {
namespace {

using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using Tool = WorkspaceModel::Tool;

MaskLayer sectionLayerNamed(const std::string& name, MaskKind kind = MaskKind::radialGradient)
{
    MaskLayer layer(name);
    layer.exposure = 0.3;
    layer.components = {MaskComponent(kind)};
    return layer;
}

// Each test gets a bench with its model and a real window over it, holding one colour negative
// frame. Tests change the model or click widgets, let events run where widgets have to follow, and
// then read both sides.
class MaskingSectionTest : public ::testing::Test {
protected:
    // The window is shown because isVisible() is false for a child of a hidden window. The film
    // type is set so that the menus offer all 14 kinds. The scheduler is drained before the
    // events, so that the widgets settle on the finished state.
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
    // Leaves the tool and finishes scheduled work while the window and the model both still exist,
    // so that no task is left to run during their destruction.
    ~MaskingSectionTest() override
    {
        model().exitMaskTool();
        bench.workspace.scheduler.runUntilIdle();
    }

    WorkspaceModel& model() { return bench.model(); }
    // Dereferenced without a check: the window is expected to hold its inspector for the whole
    // test.
    InspectorView& inspector() { return *window.findChild<InspectorView*>(); }
    // Null while the panel is not shown, and a panel opened later is a new object. Tests therefore
    // ask for it again and assert that it is there before using it.
    MaskingSection* section() { return inspector().maskingSection(); }
    // Replaces the whole list in the first job. Tests keep their own copies of the layers and find
    // them again by id, since the copies do not follow later changes in the model.
    void setLayers(std::vector<MaskLayer> layers)
    {
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = std::move(layers); });
    }
    // A separator comes out as an empty string and keeps its place, so positions in the result
    // match positions in the menu.
    QStringList titles(QMenu& menu)
    {
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << action->text();
        return texts;
    }

    // Throws instead of returning null, since callers use the reference at once. Look the row up
    // again after layers were added, removed or moved: the reference is good only as long as that
    // row widget lives.
    MaskLayerRow& rowOf(const brisane::Uuid& layer)
    {
        for (MaskLayerRow* row : section()->rows())
            if (row->layerID() == layer)
                return *row;
        throw std::runtime_error("no row for the layer");
    }

    // Must be declared before the window, which is built from its model and settings. Members are
    // destroyed in reverse order, so the window goes first.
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
    // The caller owns the menu, and its entries are those of the moment it was made. That is why
    // the test makes another one after changing the film type.
    const std::unique_ptr<QMenu> menu = row->makeMaskingMenu();
    const QStringList entries = titles(*menu);
    EXPECT_EQ(entries.size(), 14);
    EXPECT_EQ(entries.first(), "Subject");
    EXPECT_EQ(entries.last(), "Color Range") << "a colour negative offers the colour range";
    EXPECT_EQ(menu->actions()[3]->toolTip(), "Create a new Select People… mask layer");

    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.filmType = brisane::FilmType::blackAndWhite; });
    EXPECT_EQ(titles(*row->makeMaskingMenu()).last(), "Luminance Range");

    // One layer is enough to turn the square from a menu into a toggle. No events are run before
    // the next check, so the row has to follow the model at once.
    setLayers({sectionLayerNamed("Sky")});
    EXPECT_FALSE(row->maskingIsMenu());
    // With masks present a click switches the tool instead of opening a menu, which would
    // otherwise hold up the test.
    QTest::mouseClick(&row->maskingButton(), Qt::LeftButton);
    EXPECT_EQ(model().activeTool(), Tool::mask);
}

// A layer's name takes two lines at most: at medium and extra large text, a name that needs a
// third ends its second in "…" instead of losing the rest unseen; both lines are drawn whole in
// the row, and its buttons keep their places beside it. A name that fits shows whole.
TEST_F(MaskingSectionTest, ANameThatNeedsAThirdLineEndsItsSecondInAnEllipsis)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    const QString name = "Evening sky over the harbour wall with both cranes and the lighthouse beyond the pier";
    const MaskLayer longName = sectionLayerNamed(name.toStdString()), sky = sectionLayerNamed("Sky");
    setLayers({longName, sky});
    model().setActiveTool(Tool::mask);
    QCoreApplication::processEvents();
    // The same name is measured at two sizes because the break and the cut fall elsewhere as the
    // letters grow while the column does not grow in step.
    for (const TextSizeStep step : {TextSizeStep::medium, TextSizeStep::extraLarge}) {
        const std::string size = std::to_string(int(step));
        // The size goes to the style and to the settings, so that the drawing and the panel's
        // measures change together.
        kept.style()->setTextSize(step);
        bench.settings.setTextSize(step);
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
        ASSERT_NE(section(), nullptr);
        // Looked up inside the loop, since a change of text size may leave a reference from the
        // previous round without its widget.
        MaskLayerRow& row = rowOf(longName.id);
        const LineLimitedLabel& label = row.nameLabel();
        // The name's font is 13 per unit of text scale, so a scale of 1.3 gives 16.9. The size is
        // compared with a tolerance because a font may not store the product exactly.
        EXPECT_NEAR(logicalSizeOfFont(label.font(), &label), 13 * textSizeScale(step), 0.01) << size;
        EXPECT_EQ(label.text(), name) << size;
        const QStringList lines = label.shownLines();
        // Stops here if the count is wrong, since the checks below read lines[1].
        ASSERT_EQ(lines.size(), 2) << size << ": " << label.text().toStdString();
        EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << size << ": " << lines[1].toStdString();
        // The last character is the ellipsis, a single QChar, and is taken off. The space at which
        // the line breaks is not part of either line, so spaces are removed from both sides before
        // comparing. The name is copied first because remove() changes the string it is called on.
        QString shown = lines[0] + lines[1].chopped(1);
        EXPECT_TRUE(QString(name).remove(' ').startsWith(shown.remove(' '))) << size << ": the name's beginning";
        const QFontMetricsF metrics(label.font());
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), label.contentsRect().width()) << size << line.toStdString();
        // The second baseline lies one line spacing below the first, which itself lies one ascent
        // below the top. Less height than that sum would cut into the letters of the second line.
        EXPECT_GE(label.height(), int(metrics.lineSpacing() + metrics.ascent())) << size << ": room for both lines";
        // The casts give the list one common pointer type, without which the loop over the braces
        // would not compile.
        for (const QWidget* button : {static_cast<const QWidget*>(&row.deleteButton()), static_cast<const QWidget*>(&row.refineButton())})
            EXPECT_TRUE(row.contentsRect().contains(button->geometry())) << size << ": the buttons stay whole in the row";

        // Both lines are drawn (grey 181, or 224 while selected): the ink reaches down into the
        // second line's band.
        const QImage picture = row.grab().toImage();
        // Used directly as picture coordinates, which holds as long as the label is a direct child
        // of the row and the picture has one pixel per unit.
        const QRect place = label.geometry();
        // -1 stands for no ink yet. The first row with ink sets the top once, and each later one
        // moves the bottom down.
        int inkTop = -1, inkBottom = -1;
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x)
                if (const QColor seen = picture.pixelColor(x, y);
                    test::isNearColour(seen, Palette::textSecondary, 30) || test::isNearColour(seen, Palette::textPrimary, 30)) {
                    inkTop = inkTop < 0 ? y : inkTop;
                    inkBottom = y;
                    break;
                }
        ASSERT_GE(inkTop, 0) << size;
        // The ink of a single line is no taller than one line spacing, so a greater distance can
        // only come from a second line that was drawn.
        EXPECT_GT(inkBottom - inkTop, metrics.lineSpacing()) << size << ": two lines of ink";
        EXPECT_EQ(rowOf(sky.id).nameLabel().text(), "Sky") << size << ": a name that fits shows whole";
    }
}

// The first and last rows of `area` in `picture` that hold ink: a pixel well away from `ground`.
std::pair<int, int> nameInkRows(const QImage& picture, const QRect& area, const QColor& ground)
{
    // Stays at -1 for both if no ink is found. Callers assert that the first value is at least 0
    // before they use the difference, as two blank areas would otherwise compare equal.
    int first = -1, last = -1;
    // Reading a pixel outside the image is invalid, so an area that sticks out of the picture is
    // cut to it.
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor seen = picture.pixelColor(x, y);
            // Adds up the differences of the three channels. On a ground of 40, 40, 40 a pixel of
            // 55, 55, 55 differs by 45 and is passed over as a faint edge, while 61, 61, 61
            // differs by 63 and counts as ink.
            if (std::abs(seen.red() - ground.red()) + std::abs(seen.green() - ground.green())
                    + std::abs(seen.blue() - ground.blue()) > 60) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    return {first, last};
}

// A two-line name whose second line hangs its descenders (g, y, q, p) below the baseline is drawn
// whole in its row at every text size: its ink is as tall as the same lines drawn with room to
// spare, inside the row, and the row keeps its height.
TEST_F(MaskingSectionTest, BothLinesOfATwoLineNameAreWholeAtEveryTextSize)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    const MaskLayer range = sectionLayerNamed("Luminance Range", MaskKind::luminanceRange);
    const MaskLayer trees = sectionLayerNamed("Background trees by the quay", MaskKind::background);
    setLayers({range, trees});
    // Selecting a layer is enough to bring up the panel; the tool need not be set as well. It also
    // gives one of the two rows the highlighted background.
    model().selectMaskLayer(trees.id);
    for (const TextSizeStep step :
         {TextSizeStep::small, TextSizeStep::medium, TextSizeStep::large, TextSizeStep::extraLarge}) {
        SCOPED_TRACE(int(step));
        kept.style()->setTextSize(step);
        bench.settings.setTextSize(step);
        // Handling one layout event can post another, as when a new font changes a label's height
        // and that moves the rows. Several rounds let this come to rest before anything is
        // measured.
        for (int round = 0; round < 20; ++round)
            QCoreApplication::processEvents();
        ASSERT_NE(section(), nullptr);
        ASSERT_EQ(rowOf(trees.id).nameLabel().shownLines().size(), 2) << "the long name takes two lines";
        for (const brisane::Uuid& id : {range.id, trees.id}) {
            MaskLayerRow& row = rowOf(id);
            const LineLimitedLabel& label = row.nameLabel();
            const QStringList lines = label.shownLines();
            SCOPED_TRACE(lines.join(" / ").toStdString());
            // Rounded, not truncated: a product such as 40 * 1.15 need not come out as exactly 46,
            // and cutting off a value just below would expect 45.
            EXPECT_EQ(row.height(), int(std::lround(40 * textSizeScale(step)))) << "the row keeps its height";
            // A name on one line is checked for the row's height only. Whether "Luminance Range"
            // wraps depends on the text size, so it joins the full check where it does.
            if (lines.size() < 2)
                continue;
            EXPECT_TRUE(row.rect().contains(label.geometry())) << "the name lies inside its row";

            // The same lines with room to spare above and below, for their whole height of ink.
            LineLimitedLabel roomy(2);
            // Font, palette, colour role and text are all taken from the label in the row, so that
            // a difference in ink can only come from the room it was given.
            roomy.setFont(label.font());
            roomy.setPalette(label.palette());
            roomy.setForegroundRole(label.foregroundRole());
            roomy.setText(label.text());
            const int spacing = label.fontMetrics().lineSpacing();
            // The width stays the same, because it decides where the name breaks; only the height
            // is generous. The next check makes sure that both labels broke the name alike,
            // without which their ink could not be compared.
            roomy.resize(label.width(), 4 * spacing);
            ASSERT_EQ(roomy.shownLines(), lines);
            const QImage roomyPicture = roomy.grab().toImage();
            const auto [roomyTop, roomyBottom] =
                nameInkRows(roomyPicture, roomyPicture.rect(), roomyPicture.pixelColor(0, 0));
            ASSERT_GE(roomyTop, 0);

            const QImage picture = row.grab().toImage();
            // Taken inside the row's left padding at half height, where no text is drawn. Each row
            // samples its own ground, since the selected one has another background.
            const QColor ground = picture.pixelColor(2, row.height() / 2);
            const auto [top, bottom] = nameInkRows(picture, label.geometry(), ground);
            ASSERT_GE(top, 0);
            // Compares the extent of the ink, not its position, as the name sits at a different
            // height in each picture. A descender cut off in the row would make its extent
            // smaller.
            EXPECT_EQ(bottom - top, roomyBottom - roomyTop) << "both lines whole, the descenders of the second too";
            EXPECT_LT(bottom, row.height() - 1) << "the descenders end inside the row";
        }
    }
}

TEST_F(MaskingSectionTest, EnteringTheToolShowsTheHeaderTheLineAndTheGuidance)
{
    // The panel does not exist before the tool is entered, so the check is for null and not for a
    // hidden widget.
    EXPECT_EQ(section(), nullptr);
    model().setActiveTool(Tool::mask);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    EXPECT_TRUE(section()->isVisible());
    EXPECT_EQ(section()->addButton().text(), "Add");
    EXPECT_EQ(section()->addButton().toolTip(), "Add a mask layer");
    EXPECT_EQ(section()->guidance().text().toStdString(), addMaskGuidance);
    EXPECT_TRUE(section()->guidance().isVisible());
    // With the panel open, the list, the clear button and the overlay block already exist and are
    // only hidden, so their accessors can be called without masks.
    EXPECT_FALSE(section()->layerList().isVisible()) << "no list without masks";
    EXPECT_FALSE(section()->clearAllButton().isVisible());
    EXPECT_FALSE(section()->overlayBlock().isVisible()) << "nothing selected";
    // The film is a colour negative from the fixture, so the menu of the Add button has the colour
    // range too, like the one of the Masking square.
    EXPECT_EQ(titles(section()->rebuildAddMenu()).size(), 14);

    model().exitMaskTool();
    QCoreApplication::processEvents();
    EXPECT_EQ(section(), nullptr) << "left: the panel is gone, its state with it";
}

TEST_F(MaskingSectionTest, ASubjectDetectorThatCouldNotRunIsNotReportedAsNoSubject)
{
    struct Case {
        const char* what;
        bool detectorFails;
        const char* notice;
    };
    const Case cases[] = {
        {"the detector fails", true, subjectDetectorFailedNotice},
        {"the detector finds nothing", false, noSubjectNotice},
    };
    // Both cases run in the same window, so each first leaves the tool, empties the layers and
    // drops the frame's segmentation. Without that the second case could show the result cached by
    // the first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model().exitMaskTool();
        setLayers({});
        model().invalidateSegmentationState(frame);
        // A failure is an exception in place of a foreground, while finding nothing is a valid
        // analysis with an empty mask. The panel has to tell the two apart, since neither yields a
        // subject.
        if (c.detectorFails) {
            bench.workspace.segmentation->foreground.reset();
            bench.workspace.segmentation->detectorError = std::make_exception_ptr(std::runtime_error("no model"));
        } else {
            brisane::SegmentationService::SemanticInstanceAnalysis nothing;
            nothing.allInstancesMask = *brisane::SegmentationService::emptyMask(8, 4);
            bench.workspace.segmentation->foreground = nothing;
        }
        // The source has the same 8 by 4 size as the mask in the analysis, so the two fit each
        // other.
        model().modifyProxySources([&](auto& images) { images[frame] = *brisane::SegmentationService::emptyMask(8, 4); });
        model().modifyJobs([&](auto& jobs) {
            jobs[0].recipe.conversionStage = brisane::ConversionStage::identity;
            // A layer that depends on the subject is needed, or the panel would show no notice in
            // either case.
            jobs[0].recipe.maskLayers = {sectionLayerNamed("Subject", MaskKind::subject)};
        });
        model().setActiveTool(Tool::mask);
        model().requestSegmentation(frame, model().activeJob()->recipe);
        // The segmentation runs as a task on the scheduler, and the notices stay away while it
        // runs. Checking before the task is gone would find none.
        ASSERT_TRUE(bench.workspace.scheduler.runUntil([&] { return !model().segmentationTask(); }));
        QCoreApplication::processEvents();
        // Holds in the failing case as well: the failure is stored as an outcome for the frame,
        // and the notice is chosen from what was stored.
        ASSERT_TRUE(model().segmentationCache().contains(frame)) << "the subject was segmented";
        // Found by its object name, which therefore must not change without this test.
        const QLabel* notice = section()->findChild<QLabel*>("maskSubjectNotice");
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->text().toStdString(), c.notice);
    }
}

TEST_F(MaskingSectionTest, RowsAreListedLastFirstAndKeptByEntryAcrossASelectionChange)
{
    const MaskLayer a = sectionLayerNamed("A & B"), b = sectionLayerNamed("Second"), c = sectionLayerNamed("Third");
    setLayers({a, b, c});
    model().selectMaskLayer(a.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    // A copy of the pointers, kept so that the widgets can be compared with those present after
    // the click.
    std::vector<MaskLayerRow*> rows = section()->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->layerID(), c.id);
    EXPECT_EQ(rows[2]->nameLabel().text(), "A & B") << "plain text";
    EXPECT_EQ(rows[2]->nameLabel().textFormat(), Qt::PlainText);
    EXPECT_TRUE(rows[2]->isHighlighted());
    // The label shows the name as plain text, but Qt may treat a tooltip as rich text, so there
    // the "&" has to be escaped. Otherwise a name that contains markup would be rendered and not
    // shown.
    EXPECT_EQ(rows[2]->toolTip(), "Select A &amp; B to view and change its local adjustments");
    EXPECT_TRUE(section()->overlayBlock().isVisible());
    EXPECT_TRUE(section()->clearAllButton().isVisible());
    EXPECT_FALSE(section()->guidance().isVisible());

    // Clicks the middle row, which is the second layer counted from either end, so the index is
    // the same in the list and in the recipe.
    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_EQ(model().selectedMaskLayerID(), b.id);
    const std::vector<MaskLayerRow*> after = section()->rows();
    // Compares pointers, so a list rebuilt with equal content would fail. Only the highlight may
    // move; rebuilding on selection could also destroy the row whose click is still being handled.
    EXPECT_EQ(after, rows) << "the same row widgets";
    EXPECT_TRUE(after[1]->isHighlighted());
    EXPECT_FALSE(after[2]->isHighlighted());
    const int h = int(std::lround(maskingPanelMetrics(inspectorScale()).rowHeight));
    // Three rows and the two gaps of 4 between them; with rows of 46 that is 146.
    EXPECT_GE(section()->layerList().maximumHeight(), 3 * h + 8);
}

// Layers added one by one while a component is open make the panel taller than the inspector:
// the layer list still shows up to five rows before it scrolls instead of shrinking to two.
TEST_F(MaskingSectionTest, TheLayerListKeepsItsRowsWhenThePanelOverflows)
{
    const MaskLayer a = sectionLayerNamed("A"), b = sectionLayerNamed("B"), c = sectionLayerNamed("C");
    const auto settle = [] {
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
    };
    setLayers({a});
    model().selectMaskLayer(a.id);
    ASSERT_NE(section(), nullptr);
    settle();
    // The layers arrive one at a time, with the layout settled in between, so that the list has to
    // grow from a size it already took. Setting all three at once would not exercise that.
    setLayers({a, b});
    settle();
    setLayers({a, b, c});
    model().selectMaskLayer(c.id);
    // The editor of the opened component adds the height that makes the panel overflow.
    section()->setComponentExpanded(true, c.components[0].id);
    settle();
    const int h = int(std::lround(maskingPanelMetrics(inspectorScale()).rowHeight));
    // Reads the viewport, which is what the user sees, and not the maximum height, which would be
    // right even if the layout had squeezed the list.
    EXPECT_GE(section()->layerList().viewport()->height(), 3 * h + 8) << "all three rows show";
}

// Seven layers: the list scrolls up and down through them, and has no sideways bar.
TEST_F(MaskingSectionTest, TheLayerListScrollsOnlyUpAndDown)
{
    // Seven is above the five rows the list may show, so it must scroll, and the long last name
    // would push the content wider if a row did not hold it back.
    std::vector<MaskLayer> layers;
    for (const char* name : {"A", "B", "C", "D", "E", "F", "A very long mask name that does not fit the column"})
        layers.push_back(sectionLayerNamed(name));
    setLayers(layers);
    model().selectMaskLayer(layers[0].id);
    ASSERT_NE(section(), nullptr);
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    QScrollArea& list = section()->layerList();
    // For seven layers this is the height of five rows, 5 * h + 16, so 246 with rows of 46.
    const double ideal = maskListHeights(7, maskingPanelMetrics(inspectorScale()).rowHeight).ideal;
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(list.verticalScrollBar()->isVisible());
    EXPECT_GT(list.verticalScrollBar()->maximum(), 0) << "the rows below the fifth are scrolled to";
    // Must match exactly: a sideways bar would take its own height from the viewport and hide part
    // of the fifth row.
    EXPECT_EQ(list.viewport()->height(), int(std::lround(ideal))) << "five rows show, none taken by a sideways bar";
    EXPECT_LE(list.widget()->width(), list.viewport()->width());
}

TEST_F(MaskingSectionTest, TheOverlayBoxesWriteTheModel)
{
    const MaskLayer a = sectionLayerNamed("A");
    setLayers({a});
    model().selectMaskLayer(a.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    QCheckBox& overlay = section()->overlayBox();
    QCheckBox& map = section()->mapBox();
    EXPECT_TRUE(overlay.isChecked());
    // On the box itself: a check box takes clicks on its box and its label only.
    const auto onTheBox = [](QCheckBox& box) { return QPoint(6, box.height() / 2); };
    // Turns the overlay off first, so that the map's effect on it can be seen in the next step.
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, onTheBox(overlay));
    EXPECT_FALSE(model().maskOverlayVisible());
    QTest::mouseClick(&map, Qt::LeftButton, {}, onTheBox(map));
    EXPECT_TRUE(model().maskMapVisible());
    EXPECT_TRUE(model().maskOverlayVisible()) << "turning the map on turns the overlay on";
    // The box was unchecked by the earlier click and is not clicked again, so it must have
    // followed the model.
    EXPECT_TRUE(overlay.isChecked());

    WorkspaceModel::RangeMaskEditingSession session;
    session.jobID = frame;
    session.kind = MaskKind::colorRange;
    // Marks a range that has no layer yet, and this is what disables the map box. Clearing the
    // session further down enables it again.
    session.createsLayer = true;
    model().setRangeMaskEditing(session);
    EXPECT_FALSE(map.isEnabled());
    EXPECT_EQ(map.toolTip(), "Available after the first sample. A brand-new range has no mask to map yet.");
    model().setRangeMaskEditing(std::nullopt);
    EXPECT_TRUE(map.isEnabled());
}


TEST_F(MaskingSectionTest, TheAddMenuAndClearAllMasksReachTheModel)
{
    const MaskLayer a = sectionLayerNamed("A");
    setLayers({a});
    model().selectMaskLayer(a.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    QMenu& menu = section()->rebuildAddMenu();
    // Index 10 in the order with all 14 kinds. The text is asserted before the action is
    // triggered, so a changed order fails here and not with a puzzling layer later.
    QAction* linear = menu.actions()[10];
    ASSERT_EQ(linear->text(), "Linear Gradient");
    linear->trigger();
    // Taken after the trigger and not used past the clearing below, where the list is read from
    // the model again.
    const auto& layers = model().activeJob()->recipe.maskLayers;
    ASSERT_EQ(layers.size(), 2u);
    // A new layer goes to the end of the recipe, which is the top of the list, since the rows run
    // from last to first.
    EXPECT_EQ(layers.back().components.back().kind, MaskKind::linearGradient);
    EXPECT_EQ(section()->expandedComponentID(), layers.back().components.back().id) << "the new component opens";
    QTest::mouseClick(&section()->clearAllButton(), Qt::LeftButton);
    EXPECT_TRUE(model().activeJob()->recipe.maskLayers.empty());
}

// Every symbol of the panel is drawn in the colour its button gives its label, in each state:
// never the black of the symbol files.
TEST_F(MaskingSectionTest, EverySymbolIsDrawnInItsLabelsColour)
{
    MaskLayer sky = sectionLayerNamed("Sky");
    setLayers({sky});
    model().selectMaskLayer(sky.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    QPushButton& clearAll = section()->clearAllButton();
    MaskLayerRow& row = rowOf(sky.id);
    const auto groups = section()->findChildren<BoundCollapsibleSection*>();
    ASSERT_FALSE(groups.empty()) << "the mask's adjustment groups";
    // The group must be closed and away from the pointer at the start, because the expected colour
    // of its chevron at rest belongs to that state.
    QPushButton& group = groups.front()->headerButton();
    ASSERT_FALSE(groups.front()->isExpanded());

    // The Add face draws its own plus, left of its title.
    BorderlessMenuButton& add = section()->addButton();
    const QImage face = add.grab().toImage();
    // Looks only at a strip as wide as the icon at the left edge, so that the letters of the title
    // cannot stand in for the plus. The ground is read beside it, one pixel in from the edge.
    const QColor plus = test::inkOn(face, QRect(0, 0, add.iconSize().width(), face.height()),
                                     face.pixelColor(1, face.height() / 2));
    EXPECT_TRUE(test::isNearColour(plus, Palette::textPrimary, 24)) << "the Add face's plus";

    struct Case {
        const char* symbol;
        QAbstractButton* button;
        // Stands for the pointer being over the button, as set through the attribute below.
        bool lit;
        SRGBColor colour;
    };
    const Case cases[] = {
        {"Clear All Masks' trash at rest", &clearAll, false, Palette::textPrimary},
        {"Clear All Masks' trash lit", &clearAll, true, Palette::buttonLitText},
        {"an adjustment group's chevron at rest", &group, false, Palette::textTertiary},
        {"an adjustment group's chevron under the pointer", &group, true, Palette::textPrimary},
        {"a row's eye at rest", &row.eyeButton(), false, Palette::textSecondary},
        {"a row's trash lit", &row.deleteButton(), true, Palette::buttonLitText},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.symbol);
        // Setting the attribute by hand gives the hover look without moving a real pointer. It is
        // cleared after the check, so that no button stays lit for a later case.
        each.button->setAttribute(Qt::WA_UnderMouse, each.lit);
        EXPECT_TRUE(test::isNearColour(test::drawnSymbolColour(*each.button), each.colour, 3));
        each.button->setAttribute(Qt::WA_UnderMouse, false);
    }
}

// At every text size, with long one-word names and the list's scroll bar, each row's buttons stand
// whole at its right end inside the list, the trash drawn there; the name gives way, cut with "…",
// never through a letter and never beyond its two lines.
TEST_F(MaskingSectionTest, ARowsButtonsStayWholeAndALongNameGivesWayAtEveryTextSize)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    MaskLayer background = sectionLayerNamed("Background", MaskKind::background);
    // Gives the first row two components, the second one added to the first, while the other
    // layers have one each.
    background.components.push_back(MaskComponent(MaskKind::buildings));
    background.components.back().mode = brisane::MaskCombineMode::add;
    const std::vector<MaskLayer> layers{
        background,
        sectionLayerNamed("Built Environment", MaskKind::buildings),
        sectionLayerNamed("Supercalifragilisticexpialidocious"),
        sectionLayerNamed("An evening sky over the harbour with its long reflection on the water"),
    };
    setLayers(layers);
    model().selectMaskLayer(layers[0].id);
    for (const TextSizeStep step : {TextSizeStep::medium, TextSizeStep::extraLarge}) {
        SCOPED_TRACE(int(step));
        kept.style()->setTextSize(step);
        bench.settings.setTextSize(step);
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        ASSERT_NE(section(), nullptr);
        QScrollArea& list = section()->layerList();
        // The rows are at their narrowest beside the scroll bar. If it were missing, the checks
        // would pass without testing the tight case, so the test stops.
        ASSERT_TRUE(list.verticalScrollBar()->isVisible());
        const QRect viewport = list.viewport()->rect();
        const QImage shown = list.viewport()->grab().toImage();
        for (MaskLayerRow* row : section()->rows()) {
            const QString name = row->nameLabel().text();
            SCOPED_TRACE(name.toStdString());
            for (QWidget* button : {static_cast<QWidget*>(&row->eyeButton()), static_cast<QWidget*>(&row->refineButton()),
                                    static_cast<QWidget*>(&row->deleteButton())}) {
                // Maps the button's corner into the viewport's coordinates, which takes in both
                // the nesting inside the row and the present scroll position.
                const QRect place(button->mapTo(list.viewport(), QPoint(0, 0)), button->size());
                EXPECT_GE(place.left(), viewport.left());
                EXPECT_LE(place.right(), viewport.right()) << "whole inside the list, left of its scroll bar";
                // A button squeezed by the layout could still lie inside the list, so its width is
                // compared with the size it asks for.
                EXPECT_GE(button->width(), button->sizeHint().width()) << "at its full size";
            }
            const QRect trash(row->deleteButton().mapTo(list.viewport(), QPoint(0, 0)), row->deleteButton().size());
            // One pixel inside the button's corner, clear of the symbol. It is read for each row
            // because the selected one has a different background.
            const QColor ground = shown.pixelColor(trash.left() + 1, trash.top() + 1);
            EXPECT_TRUE(test::isNearColour(test::inkOn(shown, trash, ground), Palette::textSecondary, 40))
                << "the trash is drawn";

            LineLimitedLabel& label = row->nameLabel();
            const QStringList lines = label.shownLines();
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_LE(lines.size(), 2);
            EXPECT_TRUE(lines.front().startsWith(name.front())) << "the name's start is shown";
            const QFontMetricsF metrics(label.font());
            // Half a unit of slack, since the text is measured in fractions and the label is a
            // whole number of pixels wide.
            for (const QString& line : lines)
                EXPECT_LE(metrics.horizontalAdvance(line), label.contentsRect().width() + 0.5) << line.toStdString();
            // A name shown in full gives itself back when its lines are joined with the space at
            // which they broke: "Built" and "Environment" make the whole name. Anything else was
            // cut and has to say so.
            if (lines.join(' ') != name) {
                EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << "a name cut short ends in an ellipsis";
            }
        }
        // A single word offers no place to break, so it stays on one line and ends in the
        // ellipsis; it is not split between two lines.
        const QStringList word = rowOf(layers[2].id).nameLabel().shownLines();
        ASSERT_EQ(word.size(), 1) << "one word on one line";
        EXPECT_TRUE(word.front().endsWith(QChar(0x2026))) << "a word wider than the row is cut short";
        // Saves the picture in the last round, when the panel has already been laid out and
        // checked at this size.
        if (step == TextSizeStep::extraLarge) {
            const test::ScreenshotFile picture("masking-panel-extra-large.png");
            EXPECT_TRUE(section()->grab().save(picture.path()));
        }
    }
}

TEST_F(MaskingSectionTest, ARowShowsItsLayerAndItsButtonsReachTheModel)
{
    MaskLayer hidden = sectionLayerNamed("Hidden & inverted");
    hidden.enabled = false;
    hidden.inverted = true;
    // Built without the helper, so it has no components and its brush button must be disabled.
    MaskLayer empty("Empty");
    setLayers({hidden, empty});
    model().selectMaskLayer(hidden.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    const std::vector<MaskLayerRow*> rows = section()->rows();
    ASSERT_EQ(rows.size(), 2u);
    // The rows run from the last layer to the first, so rows[1] shows layers[0].
    MaskLayerRow& first = *rows[1];
    EXPECT_EQ(first.eyeButton().iconPath(), ":/icons/eye-slash.svg");
    EXPECT_EQ(first.eyeButton().toolTip(), "Show this mask's effect");
    EXPECT_EQ(first.eyeButton().accessibleName(), "Show Hidden & inverted");
    // Asks whether the badge itself was hidden, which does not depend on its parents being
    // visible.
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

    // The same row is read again after the click and after the undo, so it has to be updated in
    // place and not replaced.
    QTest::mouseClick(&first.eyeButton(), Qt::LeftButton);
    EXPECT_TRUE(model().activeJob()->recipe.maskLayers[0].enabled) << "shown again";
    EXPECT_EQ(first.eyeButton().iconPath(), ":/icons/eye.svg");
    EXPECT_EQ(first.eyeButton().accessibleName(), "Hide Hidden & inverted");
    // False means undo. The click must have recorded exactly one step, or the layer would not be
    // hidden again after it.
    model().undoOrRedo(false);
    EXPECT_FALSE(model().activeJob()->recipe.maskLayers[0].enabled) << "showing it was one undo step";
    EXPECT_EQ(first.eyeButton().toolTip(), "Show this mask's effect");

    QTest::mouseClick(&second.deleteButton(), Qt::LeftButton);
    ASSERT_EQ(model().activeJob()->recipe.maskLayers.size(), 1u) << "deleted from the row";
    model().undoOrRedo(false);
    EXPECT_EQ(model().activeJob()->recipe.maskLayers.size(), 2u) << "one undo step";
}

TEST_F(MaskingSectionTest, TheLayerMenuIsBuiltWhenOpened)
{
    MaskLayer plain = sectionLayerNamed("Plain");
    // Takes back the helper's exposure, so that each adjustment is at its identity and Reset
    // Adjustments has nothing to do.
    plain.exposure = 0;
    setLayers({plain});
    model().selectMaskLayer(plain.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    MaskLayerRow& row = *section()->rows().at(0);
    std::unique_ptr<QMenu> menu = row.makeLayerMenu();
    QStringList items;
    // Separators are written as a dash and not skipped, so an index into this list is also the
    // index into the menu: 5 is Duplicate, 8 is Rename… and 11 is Delete.
    for (QAction* action : menu->actions())
        items << (action->isSeparator() ? QString("—") : action->text());
    EXPECT_EQ(items, (QStringList{"Add to Mask With…", "Intersect Mask With…", "Exclude From Mask With…", "—",
                                  "Invert Mask", "Duplicate", "Duplicate and Invert", "—", "Rename…",
                                  "Reset Adjustments", "—", "Delete"}));
    const char* words[] = {"Add", "Intersect", "Exclude"};
    for (int mode = 0; mode < 3; ++mode) {
        QMenu* combine = menu->actions()[mode]->menu();
        ASSERT_NE(combine, nullptr);
        // The size is asserted before index 3 is read. The frame is a colour negative, hence 14
        // entries in each of the three.
        ASSERT_EQ(combine->actions().size(), 14);
        EXPECT_EQ(combine->actions()[3]->toolTip(), QString(words[mode]) + " Select People… with this mask");
    }
    EXPECT_FALSE(menu->actions()[9]->isEnabled()) << "every adjustment at its identity";
    EXPECT_EQ(menu->actions()[11]->toolTip(), "Delete this mask layer and its local adjustments");
    EXPECT_TRUE(menu->toolTipsVisible());
    // Looks at all the items, so a mark that strays to another one is caught as well as a missing
    // one; the loop below does the same for the submenus.
    for (int at = 0; at < menu->actions().size(); ++at)
        EXPECT_EQ(isMarkedDestructive(menu->actions()[at]), at == 11) << "only Delete: " << items[at].toStdString();
    for (int mode = 0; mode < 3; ++mode)
        for (const QAction* kind : menu->actions()[mode]->menu()->actions())
            EXPECT_FALSE(isMarkedDestructive(kind)) << kind->text().toStdString();

    // The flag must be down before Duplicate, or the check at the end would prove nothing.
    EXPECT_FALSE(section()->componentBirthSuppressed());
    const std::optional<brisane::Uuid> expanded = section()->expandedComponentID();
    // Duplicating brings in a component with a new id, which the birth watcher would open. The
    // operation raises the flag to prevent that, and the watcher lowers it as it passes over the
    // birth. If it stayed up, the next component the user adds would not open.
    menu->actions()[5]->trigger();
    const auto& layers = model().activeJob()->recipe.maskLayers;
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_NE(layers[1].id, plain.id);
    EXPECT_FALSE(layers[1].inverted);
    EXPECT_EQ(model().selectedMaskLayerID(), layers[1].id) << "the copy is selected";
    EXPECT_EQ(section()->expandedComponentID(), expanded) << "no component of the copy opens";
    EXPECT_FALSE(section()->componentBirthSuppressed()) << "the copy's birth used the flag up";
}

// While the layer is inverted, Invert Mask shows a check mark in a filled circle: tinted one
// colour as the menu draws its symbols, the check still shows, cut out of the disc.
TEST_F(MaskingSectionTest, InvertMaskShowsItsCheckMarkWhileTheLayerIsInverted)
{
    MaskLayer layer = sectionLayerNamed("Sky");
    layer.inverted = true;
    setLayers({layer});
    model().selectMaskLayer(layer.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    std::unique_ptr<QMenu> menu = rowOf(layer.id).makeLayerMenu();
    const QAction* invert = menu->actions().at(4);
    ASSERT_EQ(invert->text(), "Invert Mask");
    // Converted to a format with alpha, because the picture is judged by its coverage and not by
    // its colour, which is the same throughout.
    const QImage symbol = invert->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(symbol.isNull());
    // Inside the disc, well within its rim: the disc's ink and the check's hole.
    int ink = 0;
    int holes = 0;
    // Measured from the picture's real size, so the test also holds if the pixmap comes out larger
    // than 32 on a dense display.
    const QPointF centre(symbol.width() / 2.0, symbol.height() / 2.0);
    for (int y = 0; y < symbol.height(); ++y)
        for (int x = 0; x < symbol.width(); ++x) {
            // Keeps to a radius of 0.3 of the width, 9.6 pixels at 32. The transparent corners
            // outside the disc would otherwise count as holes. Half a pixel is added because a
            // pixel's centre lies there.
            if (std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) > symbol.width() * 0.3)
                continue;
            const int alpha = qAlpha(symbol.pixel(x, y));
            // Counts nearly opaque pixels as ink and nearly clear ones as the hole. Those from 50
            // to 200 are soft edges and count as neither. A plain disc would leave no holes, and a
            // check without a disc too little ink.
            ink += alpha > 200;
            holes += alpha < 50;
        }
    EXPECT_GT(ink, 20) << "the filled circle";
    EXPECT_GT(holes, 20) << "the check mark, cut out of it";
}

TEST_F(MaskingSectionTest, RenameOpensTheDialogWithTheNameAndEveryCloseForgetsTheLayer)
{
    const MaskLayer layer = sectionLayerNamed("Sky");
    setLayers({layer});
    model().selectMaskLayer(layer.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    std::unique_ptr<QMenu> menu = section()->rows().at(0)->makeLayerMenu();
    // The trigger returns while the dialog is open, so the dialog must be shown without a nested
    // event loop; otherwise the test would stop here.
    menu->actions()[8]->trigger();
    MaskRenameDialog* dialog = section()->renameDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Rename Mask");
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->nameField().text(), "Sky");
    EXPECT_EQ(section()->renamingLayerID(), layer.id);
    // Blanks alone trim to nothing, and an empty name cannot be confirmed.
    dialog->nameField().setText("   ");
    EXPECT_FALSE(dialog->renameButton().isEnabled());
    dialog->nameField().setText("  Evening sky ");
    EXPECT_TRUE(dialog->renameButton().isEnabled());
    QTest::mouseClick(&dialog->renameButton(), Qt::LeftButton);
    // The dialog and the remembered layer have to go together. An id left behind would name a
    // layer for which no dialog is open.
    EXPECT_FALSE(section()->renamingLayerID());
    EXPECT_EQ(section()->renameDialog(), nullptr);
    EXPECT_EQ(model().activeJob()->recipe.maskLayers[0].name, "Evening sky") << "stored trimmed";
    EXPECT_EQ(section()->rows().at(0)->nameLabel().text(), "Evening sky");

    // Opens the dialog directly, without the menu, for the cases that concern only how it closes.
    section()->beginRename(layer.id, "Sky");
    ASSERT_NE(section()->renameDialog(), nullptr);
    section()->renameDialog()->nameField().setText("Another name");
    QTest::mouseClick(&section()->renameDialog()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(section()->renamingLayerID()) << "cancel forgets the layer";
    EXPECT_EQ(model().activeJob()->recipe.maskLayers[0].name, "Evening sky") << "cancel keeps the name";

    // Counted before the rename, to show that confirming an unchanged name adds nothing that the
    // user would have to undo.
    const std::size_t steps = model().undoStack().size();
    section()->beginRename(layer.id, "Evening sky");
    ASSERT_NE(section()->renameDialog(), nullptr);
    section()->renameDialog()->nameField().setText(" Evening sky\n");
    QTest::mouseClick(&section()->renameDialog()->renameButton(), Qt::LeftButton);
    EXPECT_EQ(model().undoStack().size(), steps) << "the same name after trimming records no step";

    section()->beginRename(layer.id, "Evening sky");
    ASSERT_NE(section()->renameDialog(), nullptr);
    section()->renameDialog()->nameField().setText("Gone");
    // Takes the layer away under the open dialog. The number of steps shows afterwards that the
    // rename added none of its own.
    model().deleteMaskLayer(layer.id);
    QCoreApplication::processEvents();
    // Either behaviour is accepted: the dialog may close by itself when its layer goes, or stay
    // until Rename is pressed, which must then do nothing but close it.
    if (MaskRenameDialog* still = section()->renameDialog())
        QTest::mouseClick(&still->renameButton(), Qt::LeftButton);
    EXPECT_EQ(section()->renameDialog(), nullptr) << "the dialog closes";
    EXPECT_FALSE(section()->renamingLayerID());
    EXPECT_TRUE(model().activeJob()->recipe.maskLayers.empty()) << "a deleted layer is renamed into nothing";
    EXPECT_EQ(model().undoStack().size(), steps + 1) << "only the deletion";
}

TEST_F(MaskingSectionTest, ReturnRenamesWithTheTypedNameAndEscapeKeepsTheOldOne)
{
    const MaskLayer layer = sectionLayerNamed("Sky");
    setLayers({layer});
    model().selectMaskLayer(layer.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    // An ASSERT inside the lambda leaves only the lambda, not the test, so the checks after each
    // call still run.
    const auto typeIntoTheDialog = [&](const char* name, Qt::Key key) {
        section()->beginRename(layer.id, model().activeJob()->recipe.maskLayers[0].name);
        MaskRenameDialog* dialog = section()->renameDialog();
        ASSERT_NE(dialog, nullptr);
        // Focus and key presses reach the field reliably only once the window is really on the
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QLineEdit& field = dialog->nameField();
        field.setFocus();
        // Selects the old name, so that the typed one replaces it and is not added to its end.
        field.selectAll();
        QTest::keyClicks(&field, name);
        EXPECT_TRUE(dialog->renameButton().isDefault()) << "Rename is the button Return presses";
        EXPECT_FALSE(dialog->cancelButton().isDefault());
        QTest::keyClick(&field, key);
        // Asks the section, not the pointer from above, since the dialog may have been destroyed
        // by the key.
        EXPECT_EQ(section()->renameDialog(), nullptr) << "the key closes the dialog";
        EXPECT_FALSE(section()->renamingLayerID());
    };

    typeIntoTheDialog("Evening sky", Qt::Key_Return);
    EXPECT_EQ(model().activeJob()->recipe.maskLayers[0].name, "Evening sky");
    // Qt reports the main Return key and the keypad's Enter as two different keys, so each needs
    // its own check.
    typeIntoTheDialog("Dusk", Qt::Key_Enter);
    EXPECT_EQ(model().activeJob()->recipe.maskLayers[0].name, "Dusk") << "the keypad's Enter too";
    typeIntoTheDialog("Forgotten", Qt::Key_Escape);
    EXPECT_EQ(model().activeJob()->recipe.maskLayers[0].name, "Dusk") << "Escape keeps the old name";

    section()->beginRename(layer.id, "Dusk");
    ASSERT_NE(section()->renameDialog(), nullptr);
    QLineEdit& field = section()->renameDialog()->nameField();
    field.setFocus();
    field.selectAll();
    QTest::keyClicks(&field, "   ");
    // The default button is disabled for a blank name, so the key finds nothing to press and the
    // dialog stays open.
    QTest::keyClick(&field, Qt::Key_Return);
    ASSERT_NE(section()->renameDialog(), nullptr) << "Return does nothing while Rename is disabled";
    EXPECT_EQ(model().activeJob()->recipe.maskLayers[0].name, "Dusk");
    // Closes the dialog, so that the fixture is not taken down with a modal window still open.
    section()->renameDialog()->reject();
}

TEST_F(MaskingSectionTest, RefineWithBrushFirstSelectsTheLayerThenPaintsOnItWithTheBrushOpen)
{
    const MaskLayer sky = sectionLayerNamed("Sky"), ground = sectionLayerNamed("Ground");
    setLayers({sky, ground});
    model().selectMaskLayer(ground.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    // Finds the button anew for each click, as the row may have been updated or replaced after the
    // one before.
    const auto refineOfSky = [&]() -> HoverIconButton& { return rowOf(sky.id).refineButton(); };

    // The three clicks walk through the button's states: on another layer it selects, on the
    // selected layer it takes up the brush, and while the brush is active it puts it down. The
    // first one must not add a component.
    QTest::mouseClick(&refineOfSky(), Qt::LeftButton);
    EXPECT_EQ(model().selectedMaskLayerID(), sky.id) << "the first click selects";
    EXPECT_FALSE(isBrushActiveOn(model(), sky.id));
    EXPECT_EQ(model().activeJob()->recipe.maskLayers[0].components.size(), 1u);

    QTest::mouseClick(&refineOfSky(), Qt::LeftButton);
    // Valid only until the layers change again, which is why the last check reads the model once
    // more.
    const MaskLayer& refined = model().activeJob()->recipe.maskLayers[0];
    ASSERT_EQ(refined.components.size(), 2u);
    EXPECT_EQ(refined.components.back().kind, MaskKind::brush);
    EXPECT_TRUE(isBrushActiveOn(model(), sky.id));
    EXPECT_EQ(section()->expandedComponentID(), refined.components.back().id) << "the brush opens";
    EXPECT_EQ(refineOfSky().accessibleDescription(), "Selected");

    QTest::mouseClick(&refineOfSky(), Qt::LeftButton);
    EXPECT_FALSE(isBrushActiveOn(model(), sky.id)) << "the next click puts the brush down";
    EXPECT_EQ(refineOfSky().accessibleDescription(), "Not selected");
    // Putting the brush down keeps the component that was added for it: still two, the gradient
    // and the brush.
    EXPECT_EQ(model().activeJob()->recipe.maskLayers[0].components.size(), 2u);
}

TEST_F(MaskingSectionTest, TheLayerMenuInvertsResetsAndCombinesEachInOneUndoStep)
{
    const MaskLayer layer = sectionLayerNamed("Sky");  // exposure 0.3
    setLayers({layer});
    model().selectMaskLayer(layer.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    // Returns a reference fetched at each call, since an edit or an undo may replace the layer
    // that an older one referred to.
    const auto current = [&]() -> const MaskLayer& { return model().activeJob()->recipe.maskLayers.at(0); };
    // Each item is looked up in a fresh menu, as the row builds it when opened.
    const auto item = [&](int at, int entry = -1) {
        std::unique_ptr<QMenu> menu = rowOf(layer.id).makeLayerMenu();
        QAction* action = menu->actions().at(at);
        // With the default of -1 the item itself is triggered; from 0 on, the entry at that place
        // in its submenu.
        if (entry >= 0)
            action = action->menu()->actions().at(entry);
        action->trigger();
        // Runs the events before the menu is destroyed at the end of the lambda, so that anything
        // the action posted finds it still there.
        QCoreApplication::processEvents();
    };

    item(4);  // Invert Mask
    EXPECT_TRUE(current().inverted);
    EXPECT_FALSE(rowOf(layer.id).invertedBadge().isHidden());
    model().undoOrRedo(false);
    EXPECT_FALSE(current().inverted) << "one undo step";

    item(9);  // Reset Adjustments
    // The exposure of 0.3 from the helper is the only adjustment set, so the reset has exactly
    // this one value to clear and the undo exactly this one to bring back.
    EXPECT_FALSE(current().hasNonIdentityAdjustmentValues());
    model().undoOrRedo(false);
    EXPECT_DOUBLE_EQ(current().exposure, 0.3) << "one undo step";

    item(1, 10);  // Intersect Mask With… → Linear Gradient
    ASSERT_EQ(current().components.size(), 2u);
    EXPECT_EQ(current().components[1].kind, MaskKind::linearGradient);
    EXPECT_EQ(current().components[1].mode, brisane::MaskCombineMode::intersect);
    EXPECT_EQ(section()->expandedComponentID(), current().components[1].id) << "the new component opens";
    // Back to one component, so that the next step can again expect two.
    model().undoOrRedo(false);
    EXPECT_EQ(current().components.size(), 1u) << "one undo step";

    item(2, 11);  // Exclude From Mask With… → Radial Gradient
    ASSERT_EQ(current().components.size(), 2u);
    EXPECT_EQ(current().components[1].mode, brisane::MaskCombineMode::subtract);

    // Remembers the open component. This time the last step was not undone, so the layer has two
    // components before the people are asked for and must still have two afterwards.
    const std::optional<brisane::Uuid> expanded = section()->expandedComponentID();
    item(0, 3);  // Add to Mask With… → Select People…
    EXPECT_EQ(current().components.size(), 2u) << "people are chosen first";
    EXPECT_EQ(section()->expandedComponentID(), expanded);
}

TEST_F(MaskingSectionTest, TheCombineMenusLeaveOutTheColourRangeForBlackAndWhite)
{
    const MaskLayer layer = sectionLayerNamed("Sky");
    setLayers({layer});
    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.filmType = brisane::FilmType::blackAndWhite; });
    model().selectMaskLayer(layer.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    std::unique_ptr<QMenu> menu = rowOf(layer.id).makeLayerMenu();
    // All three combining submenus have to follow the film type, not just the first. The kind
    // falls away at the end, so the luminance range moves up to last place.
    for (int mode = 0; mode < 3; ++mode) {
        const QStringList entries = titles(*menu->actions()[mode]->menu());
        EXPECT_EQ(entries.size(), 13);
        EXPECT_FALSE(entries.contains("Color Range"));
        EXPECT_EQ(entries.last(), "Luminance Range");
    }
}

// The row and menu operations through the real window, each undone by one step.
TEST_F(MaskingSectionTest, RenameDuplicateAndInvertAndDeleteEndToEnd)
{
    // The layers differ in name and id only. Both carry the helper's exposure and one component,
    // and these serve below to show that copies and restored layers are complete.
    const MaskLayer sky = sectionLayerNamed("Sky"), ground = sectionLayerNamed("Ground");
    setLayers({sky, ground});
    model().selectMaskLayer(sky.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    // Reads the list from the model at each call, as each step and each undo below changes it.
    const auto layers = [&]() -> const std::vector<MaskLayer>& { return model().activeJob()->recipe.maskLayers; };
    // Finds the item by its text, independent of its place in the menu. A missing item is recorded
    // as a failure, since otherwise the step would silently do nothing.
    const auto menuItem = [&](const brisane::Uuid& id, const QString& text) {
        std::unique_ptr<QMenu> menu = rowOf(id).makeLayerMenu();
        for (QAction* action : menu->actions())
            if (action->text() == text) {
                action->trigger();
                QCoreApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "no item " << text.toStdString();
    };

    menuItem(sky.id, "Rename…");
    ASSERT_NE(section()->renameDialog(), nullptr);
    section()->renameDialog()->nameField().setText("Evening sky");
    QTest::mouseClick(&section()->renameDialog()->renameButton(), Qt::LeftButton);
    EXPECT_EQ(layers()[0].name, "Evening sky");
    model().undoOrRedo(false);
    EXPECT_EQ(layers()[0].name, "Sky") << "one undo restores the name";
    // The row has to follow the undo as well, not just the stored name.
    EXPECT_EQ(rowOf(sky.id).nameLabel().text(), "Sky");

    menuItem(sky.id, "Duplicate and Invert");
    ASSERT_EQ(layers().size(), 3u);
    // A copy by value, because the undo below removes this layer from the list and a reference
    // would dangle.
    const MaskLayer copy = layers()[1];
    EXPECT_EQ(layers()[0].id, sky.id);
    EXPECT_EQ(layers()[2].id, ground.id);
    EXPECT_NE(copy.id, sky.id);
    EXPECT_TRUE(copy.inverted) << "the copy right after the original, inverted";
    EXPECT_FALSE(layers()[0].inverted);
    EXPECT_EQ(copy.components.size(), sky.components.size());
    // The copied component gets an id of its own. Components are opened and edited by id, so two
    // with the same one could not be told apart.
    EXPECT_NE(copy.components[0].id, sky.components[0].id);
    EXPECT_DOUBLE_EQ(copy.exposure, sky.exposure);
    EXPECT_FALSE(rowOf(copy.id).invertedBadge().isHidden());
    model().undoOrRedo(false);
    EXPECT_EQ(layers().size(), 2u) << "one undo removes the copy";

    // Deletes the last layer from its row, and further down the first one from its menu. In both
    // cases the undo has to put the layer back in its old place, not at the end.
    QTest::mouseClick(&rowOf(ground.id).deleteButton(), Qt::LeftButton);
    ASSERT_EQ(layers().size(), 1u);
    EXPECT_EQ(section()->rows().size(), 1u);
    model().undoOrRedo(false);
    ASSERT_EQ(layers().size(), 2u) << "one undo brings the row's layer back";
    EXPECT_EQ(layers()[1].id, ground.id);
    EXPECT_DOUBLE_EQ(layers()[1].exposure, 0.3) << "with its adjustments";

    menuItem(sky.id, "Delete");
    ASSERT_EQ(layers().size(), 1u);
    EXPECT_EQ(layers()[0].id, ground.id);
    model().undoOrRedo(false);
    ASSERT_EQ(layers().size(), 2u) << "one undo brings the menu's layer back";
    EXPECT_EQ(layers()[0].id, sky.id);
    EXPECT_EQ(section()->rows().size(), 2u);
}

// A value typed into a range slider's box is an undo step of its own, also right after another
// edit of the same component that would otherwise take it in.
TEST_F(MaskingSectionTest, AValueTypedIntoARangeSliderIsItsOwnUndoStep)
{
    MaskLayer layer = sectionLayerNamed("Tones", MaskKind::luminanceRange);
    // Starting values for the two edits: the upper end goes from 0.5 to 0.6, then the lower one
    // from 0.2 to 0.3.
    layer.components[0].rangeLower = 0.2;
    layer.components[0].rangeUpper = 0.5;
    const brisane::Uuid component = layer.components[0].id;
    setLayers({layer});
    model().selectMaskLayer(layer.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    // The editor with its sliders is looked for only after the component was opened and the events
    // have run.
    section()->setComponentExpanded(true, component);
    QCoreApplication::processEvents();
    auto* editor = window.findChild<LuminanceRangeEditor*>();
    ASSERT_NE(editor, nullptr);
    SliderRow* lower = editor->slider("Lower");
    ASSERT_NE(lower, nullptr);

    // The edit that comes just before on the same component. The steps are counted after it, so
    // only the typed value can raise the number.
    ASSERT_TRUE(model().setRangeUpper(layer.id, component, 0.6));
    const std::size_t steps = model().undoStack().size();
    lower->valueBox().setFocus();
    lower->valueBox().selectAll();
    QTest::keyClicks(&lower->valueBox(), "0.3");
    // Typing alone changes only the box; the value reaches the model when it is committed.
    ASSERT_TRUE(lower->hasPendingEdit());
    lower->commitPendingEdit();
    // Returns a copy, so it is safe across the undo, and it is taken anew at each call.
    const auto stored = [&] { return model().activeJob()->recipe.maskLayers.at(0).components.at(0); };
    EXPECT_DOUBLE_EQ(stored().rangeLower, 0.3);
    EXPECT_EQ(model().undoStack().size(), steps + 1);
    // If the two edits had been merged, this one undo would also take the upper end back from 0.6
    // to 0.5.
    model().undoOrRedo(false);
    EXPECT_DOUBLE_EQ(stored().rangeLower, 0.2);
    EXPECT_DOUBLE_EQ(stored().rangeUpper, 0.6) << "the edit before stays";
}

TEST_F(MaskingSectionTest, ScreenshotOfThePanelWithThreeLayers)
{
    MaskLayer sky = sectionLayerNamed("Sky");
    MaskLayer gradient = sectionLayerNamed("Linear Gradient", MaskKind::linearGradient);
    gradient.inverted = true;
    MaskLayer hidden = sectionLayerNamed("Subject");
    hidden.enabled = false;
    // The three layers show different looks in one picture: a plain row, an inverted one that is
    // also selected, and a hidden one.
    setLayers({sky, gradient, hidden});
    model().selectMaskLayer(gradient.id);
    QCoreApplication::processEvents();
    ASSERT_NE(section(), nullptr);
    const test::ScreenshotFile picture("masking-panel.png");
    // Checks only that the picture could be written. Its content is not compared with anything and
    // is there to be looked at.
    EXPECT_TRUE(window.grab().save(picture.path()));
}

}  // namespace
}  // namespace quessel
