// The selected layer's component list in the real main window over the real model (fake
// services): the entries by component id with their headers, Invert boxes and remove buttons,
// opening and closing by hand and the entry of the brush's component held open, the "Combine…"
// menu adding an intersecting component that opens, the editor body of each kind, Feather and
// Edge dragged on the panel (a hidden layer stores without a render), the combine mode written
// from its popup, removing a component and one Undo bringing it back, the range sliders' drag
// bracket, the "Combine…" face shrinking before it is cut short, a header's line cut at its end
// so that the name is read first and the mode word gives way, what is open and chosen kept
// through a change of text size. A picture of a layer of three components with one open is saved
// as screenshots/mask-component-list.png.

#include <QApplication>
#include <QCursor>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/viewkit/HoverIconButton.h"
#include "app/inspector/InspectorView.h"
#include "app/viewkit/TrackSlider.h"
#include "app/masking/CombineMenuButton.h"
#include "app/masking/CombineModeRow.h"
#include "app/masking/ComponentEditorBody.h"
#include "app/masking/ComponentFalloffRow.h"
#include "app/masking/ComponentHeaderButton.h"
#include "app/masking/MaskComponentEntry.h"
#include "app/masking/MaskComponentList.h"
#include "app/masking/MaskingSection.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/persistence/PersistedPersonLabel.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/masking/MaskAdjustmentsPanel.h"
#include "app/viewkit/ColorGradingControls.h"
#include "app/viewkit/CollapsibleSection.h"
#include "app/viewkit/ToneCurveEditor.h"
#include "app/viewkit/ToneCurveGraph.h"
#include "shell/ShellTestBench.h"
#include "shell/StyleTextSizeKept.h"
#include "shell/TextRecordingSurface.h"
#include "support/PictureColours.h"
#include "support/PictureInk.h"
#include "support/ScreenshotFile.h"

namespace quessel {
namespace {

using brisane::MaskCombineMode;
using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using brisane::Uuid;
using Tool = WorkspaceModel::Tool;

// The mode defaults to add, so tests name a mode only where it matters.
MaskComponent componentOf(MaskKind kind, MaskCombineMode mode = MaskCombineMode::add)
{
    MaskComponent component(kind);
    component.mode = mode;
    return component;
}

// The exposure gives the layer an adjustment, so it is not neutral. The components are listed from
// the bottom up: index 0 is the first one, whose mode is neither shown nor offered.
MaskLayer layerOf(std::vector<MaskComponent> components)
{
    MaskLayer layer("Mask");
    layer.exposure = 0.3;
    layer.components = std::move(components);
    return layer;
}

class ComponentListTest : public ::testing::Test {
protected:
    // The film type is written into the job before the frame is selected. The scheduler then runs
    // dry and the events are handled, so no work of the set-up is left over for a test.
    ComponentListTest()
    {
        window.resize(1400, 900);
        window.show();
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.filmType = brisane::FilmType::colorNegative; });
        model().selectFrames({frame});
        bench.workspace.scheduler.runUntilIdle();
        QCoreApplication::processEvents();
    }
    // The tool is left and the scheduler drained while the model and the window are still alive;
    // the members go only after this body.
    ~ComponentListTest() override
    {
        model().exitMaskTool();
        bench.workspace.scheduler.runUntilIdle();
    }

    WorkspaceModel& model() { return bench.model(); }
    // Looked up on each call and not stored, because a change of text size makes the section anew
    // and a stored pointer would be left dangling.
    MaskingSection& section() { return *window.findChild<InspectorView*>()->maskingSection(); }
    MaskComponentList& list() { return section().componentList(); }
    // Puts the layer into the recipe and selects it (the mask tool starts).
    MaskLayer select(MaskLayer layer)
    {
        // Adds the layer at the end of the list, where recipeLayer() reads it. The result is a
        // copy, so its ids can be used after later edits.
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers.push_back(layer); });
        model().selectMaskLayer(layer.id);
        QCoreApplication::processEvents();
        return recipeLayer();
    }
    // The last layer of the active job. It needs a selected frame and at least one layer, as
    // back() on an empty list is undefined.
    const MaskLayer& recipeLayer() { return model().activeJob()->recipe.maskLayers.back(); }
    // With a bad index the expectation records the failure and at() then throws, which ends the
    // test before anything is read out of bounds.
    MaskComponentEntry& entry(std::size_t index)
    {
        const std::vector<MaskComponentEntry*> entries = list().entries();
        EXPECT_LT(index, entries.size());
        return *entries.at(index);
    }
    void clickHeader(std::size_t index)
    {
        QTest::mouseClick(&entry(index).header(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // A closed entry has no body, so the presence of a body is what counts as open. The result is
    // in list order and can be compared in one go.
    std::vector<bool> openEntries()
    {
        std::vector<bool> open;
        for (MaskComponentEntry* entry : list().entries())
            open.push_back(entry->body() != nullptr);
        return open;
    }
    // A press at `from` and a drag to `to` (fractions of the slider's width), then the release.
    void drag(TrackSlider& slider, double from, double to)
    {
        // The press, a move to the halfway point, a move to the end and the release. On a slider
        // 200 wide, a drag from 0.5 to 0.9 goes from x = 100 through about 140 to 180.
        const int y = slider.height() / 2;
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(int(from * slider.width()), y));
        QTest::mouseMove(&slider, QPoint(int((from + to) / 2 * slider.width()), y));
        QTest::mouseMove(&slider, QPoint(int(to * slider.width()), y));
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(int(to * slider.width()), y));
        QCoreApplication::processEvents();
    }

    // The window holds the bench's model and settings, so the bench must be declared before it.
    test::ShellTestBench bench;
    WorkspaceView window{bench.model(), bench.settings};
    Uuid frame;
};

TEST_F(ComponentListTest, EntriesShowTheirTitleModeInvertAndRemoveByState)
{
    // The only component stores subtract on purpose, to show that its title ignores the stored
    // mode.
    const MaskLayer layer = select(layerOf({componentOf(MaskKind::linearGradient, MaskCombineMode::subtract)}));
    ASSERT_TRUE(list().isVisible());
    ASSERT_EQ(list().entries().size(), 1u);
    EXPECT_EQ(entry(0).header().title(), (ComponentHeaderTitle{"Linear Gradient", std::nullopt}))
        << "the first component shows no mode word, whatever it stores";
    EXPECT_FALSE(entry(0).removeButton().isVisible()) << "the last component is removed with its layer";
    EXPECT_EQ(entry(0).header().accessibleName(), "Expand Linear Gradient");

    // The address is kept to show that adding a component leaves the existing entry widget in
    // place instead of rebuilding the list.
    MaskComponentEntry* first = &entry(0);
    model().addMaskComponent(layer.id, MaskKind::sky, MaskCombineMode::subtract);
    QCoreApplication::processEvents();
    ASSERT_EQ(list().entries().size(), 2u);
    EXPECT_EQ(&entry(0), first) << "entries are kept by component id";
    EXPECT_EQ(entry(1).header().title(), (ComponentHeaderTitle{"Sky", "Exclude"}));
    EXPECT_EQ(entry(1).header().accessibleName(), "Collapse Sky, Exclude") << "the new component opened";
    // With two components either can be removed, so the first entry's button, hidden while it was
    // alone, appears as well.
    EXPECT_TRUE(entry(0).removeButton().isVisible());
    EXPECT_TRUE(entry(1).removeButton().isVisible());
    EXPECT_EQ(entry(1).removeButton().toolTip(), "Remove this component");
    EXPECT_EQ(entry(1).removeButton().accessibleName(), "Remove this mask component");

    QTest::mouseClick(&entry(1).invertBox(), Qt::LeftButton);
    EXPECT_TRUE(recipeLayer().components[1].inverted) << "the box writes through the model";
    EXPECT_TRUE(entry(1).invertBox().isChecked());
    EXPECT_EQ(entry(1).invertBox().toolTip(), "Reverse this component's selected and unselected areas");

    // From here the frame waits for its film base, and edits to its recipe are refused.
    model().setFilmBaseApplyPendingIDs({frame});
    QCheckBox& box = entry(0).invertBox();
    // setChecked alone does not emit clicked, so the two lines together stand for a user's click:
    // the box has already changed when the write is refused, and it must be set back.
    box.setChecked(true);
    Q_EMIT box.clicked(true);
    EXPECT_FALSE(recipeLayer().components[0].inverted) << "a frame waiting for its film base refuses";
    EXPECT_FALSE(box.isChecked()) << "the box shows what the recipe holds";
}

TEST_F(ComponentListTest, APeopleComponentIsTitledByItsPeople)
{
    // One person component stands for everybody and the other for a single person. The radial
    // gradient between them shows that other kinds keep their own title.
    MaskComponent everyone(MaskKind::person);
    everyone.selectsAllDetectedPeople = true;
    everyone.semanticAnchors.emplace_back();
    MaskComponent one(MaskKind::person);
    one.semanticAnchors.emplace_back();
    select(layerOf({everyone, componentOf(MaskKind::radialGradient), one}));
    EXPECT_EQ(entry(0).header().title().kindName, "All People");
    EXPECT_EQ(entry(2).header().title().kindName, "Person");
    EXPECT_EQ(entry(1).header().title().kindName, "Radial Gradient");

    // The label is stored under the frame's id and carries the component's anchor, which ties the
    // name to that person. The component itself is not changed.
    PersistedPersonLabel ann;
    ann.anchor = one.semanticAnchors[0];
    ann.ordinal = 1;
    ann.customName = "Ann";
    // No events are processed before the check, so the header must take the new name as soon as
    // the labels change.
    model().modifyPersonLabelsByJobID([&](auto& labels) { labels[frame] = {ann}; });
    EXPECT_EQ(entry(2).header().title().kindName, "Ann") << "a name given follows into the header";
}

TEST_F(ComponentListTest, HeadersBrightenUnderThePointerAndNarrowLinesShrinkThenCut)
{
    select(layerOf({componentOf(MaskKind::sky), componentOf(MaskKind::radialGradient, MaskCombineMode::intersect)}));
    ComponentHeaderButton& header = entry(1).header();
    EXPECT_FALSE(header.isEmphasized());
    // Enter and Leave are sent by hand, so the result does not depend on where the real pointer
    // is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&header, &enter);
    EXPECT_TRUE(header.isEmphasized()) << "hovered: the title and mode word turn bright";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&header, &leave);
    EXPECT_FALSE(header.isEmphasized());
    // Holds the button down without clicking it, so the pressed look is checked and the entry does
    // not open.
    header.setDown(true);
    EXPECT_TRUE(header.isEmphasized()) << "pressed";
    header.setDown(false);

    CombineMenuButton& combine = list().combineMenu();
    const int wide = combine.sizeHint().width();
    // The width the button asks for is the reference: there the scale is 1 and nothing is cut.
    combine.setFixedWidth(wide);
    EXPECT_EQ(combine.lineFit(), (ShrunkLabel{1, false}));
    // At 85 % of the width the line fits by shrinking alone, since the scale may go down to 0.75.
    // At half the width that is not enough, so the scale stops at 0.75 and the line is cut.
    combine.setFixedWidth(int(wide * 0.85));
    EXPECT_FALSE(combine.lineFit().elided) << "shrinks first";
    EXPECT_LT(combine.lineFit().scale, 1);
    combine.setFixedWidth(wide / 2);
    EXPECT_EQ(combine.lineFit().scale, 0.75);
    EXPECT_TRUE(combine.lineFit().elided) << "then is cut short";
    // The header has its own limit: its text stops shrinking at 0.8, not at the 0.75 of the menu
    // button.
    header.setFixedWidth(60);
    EXPECT_TRUE(header.titleFit().elided);
    EXPECT_EQ(header.titleFit().scale, 0.8);
}

using test::DrawnText;
using test::TextRecordingSurface;

// The texts a header draws, in order.
std::vector<DrawnText> drawnTexts(ComponentHeaderButton& header)
{
    // The header paints into a surface that records the texts instead of showing them, so the
    // tests can read what was drawn and not only what the widget reports.
    TextRecordingSurface surface(header);
    header.render(&surface);
    return surface.texts();
}

// The whole line a header cuts, and whether `line` is that line cut at its end: the whole of it,
// or a beginning of it and "…", the name always first.
QString headerWholeLine(const ComponentHeaderTitle& title)
{
    QString whole = QString::fromStdString(title.kindName);
    // The separator is UTF-8 and is converted by its length in bytes; the middle dot alone takes
    // two.
    if (title.modeWord)
        whole += QString::fromUtf8(headerModeSeparator.data(), qsizetype(headerModeSeparator.size()))
                 + QString::fromStdString(*title.modeWord);
    return whole;
}

// For "Linear Gradient  ·  Intersect", the title whole with "  ·  Inte…" after it passes. "Li…"
// followed by the mode word fails, because there the name was cut while the mode word was still
// shown.
bool headerLineIsCutAtItsEnd(const ComponentHeaderLine& line, const QString& whole, const QString& title)
{
    const QString shown = line.title + line.mode;
    if (shown == whole)
        return true;
    // Either the mode part has gone completely, or the name before it must be whole.
    const bool nameFirst = line.mode.isEmpty() || line.title == title;
    // The ellipsis is one character, so chopping one leaves the part that must be a true beginning
    // of the whole line. This also rejects a line cut in the middle.
    return nameFirst && shown.endsWith(QChar(0x2026)) && whole.startsWith(shown.chopped(1));
}

// At every text size, a header narrowed from its whole width down to its least cuts its line at
// its end as one text: the mode word gives way first, cut and then gone, while the name stays
// whole; then the name is cut, down to its first letter and "…". It is drawn as the title's run,
// then the mode's.
TEST(ComponentHeader, ANarrowHeaderCutsItsLineAtItsEndSoTheNameIsReadFirst)
{
    struct Row {
        const char* label;
        double scale;
        const char* kind;
        MaskCombineMode mode;
    };
    // Each text size has its own scale, and two long names are used with different mode words, so
    // the cut does not depend on one lucky set of widths.
    for (const Row& row : {Row{"small", 1.15, "Linear Gradient", MaskCombineMode::intersect},
                           Row{"medium", 1.3, "Built Environment", MaskCombineMode::add},
                           Row{"large", 1.5, "Linear Gradient", MaskCombineMode::intersect},
                           Row{"extra large", 1.75, "Built Environment", MaskCombineMode::subtract}}) {
        SCOPED_TRACE(row.label);
        // The header stands alone, without a window or a model; its text size comes from the scale
        // it is built with.
        ComponentHeaderButton header(row.scale);
        header.setTitle(componentHeaderTitle(row.kind, false, row.mode));
        const QString title = row.kind;
        const QString whole = headerWholeLine(header.title());
        const QString ellipsis(QChar(0x2026));
        // Starts at the length of the whole line, so the first width may show everything and later
        // widths may only show less.
        qsizetype previousLength = whole.size();
        bool modeCutBesideTheWholeName = false;
        bool nameCut = false;
        // Goes down in steps of 2 pixels and may therefore skip the least width itself, which is
        // checked separately after the loop.
        for (int width = header.sizeHint().width(); width >= header.minimumSizeHint().width(); width -= 2) {
            SCOPED_TRACE(width);
            header.resize(width, header.sizeHint().height());
            const ComponentHeaderLine line = header.shownLine();
            SCOPED_TRACE((line.title + "|" + line.mode).toStdString());
            EXPECT_TRUE(headerLineIsCutAtItsEnd(line, whole, title)) << "one text cut at its end, the name first";
            ASSERT_TRUE(line.title.startsWith(title.front())) << "the name's first letter always shows";
            const qsizetype length = (line.title + line.mode).size();
            EXPECT_LE(length, previousLength) << "narrower, the cut only moves towards the start";
            previousLength = length;
            // The two flags remember whether each stage was seen at some width. Without them a
            // header that never cut anything would pass the whole loop.
            modeCutBesideTheWholeName =
                modeCutBesideTheWholeName || (line.title == title && line.mode.endsWith(ellipsis));
            nameCut = nameCut || line.title.endsWith(ellipsis);
            const std::vector<DrawnText> texts = drawnTexts(header);
            // An empty mode part is not drawn, so there is one text then and two otherwise. With
            // one text, front and back are the same, which is why the last check falls back to the
            // title.
            ASSERT_EQ(texts.size(), line.mode.isEmpty() ? 1u : 2u);
            EXPECT_EQ(texts.front().text, line.title) << "the title is drawn first";
            EXPECT_EQ(texts.back().text, line.mode.isEmpty() ? line.title : line.mode);
        }
        EXPECT_TRUE(modeCutBesideTheWholeName) << "the mode word gives way first";
        EXPECT_TRUE(nameCut) << "narrower, the name is cut too";
        // Set to the exact least width, where only the first letter and the ellipsis may remain.
        header.resize(header.minimumSizeHint().width(), header.sizeHint().height());
        EXPECT_EQ(header.shownLine().title, title.front() + ellipsis) << "at the least, its first letter and \"…\"";
    }
}

TEST(CombineMenuFace, AtTheLargestTextTheWholeLineShrinksToThreeQuartersBeforeItIsCutShort)
{
    const double s = 1.75;  // extra large text
    // The menu filler does nothing, as only the face is drawn here.
    CombineMenuButton combine(s, [](QMenu&) {});
    const QString whole = QString::fromUtf8("Combine\u2026  Add \u00B7 Intersect \u00B7 Exclude");
    bool shownWholeBelowFourFifths = false;
    bool cutShort = false;
    // Down to half the width it asks for: "Combine…" still fits there, the rest is cut short.
    for (int width = combine.sizeHint().width(); width >= combine.sizeHint().width() / 2; width -= 3) {
        // The width is set directly, and the height stays at the hint so that only the width can
        // make the line shrink.
        combine.resize(width, combine.sizeHint().height());
        TextRecordingSurface surface(combine);
        combine.render(&surface);
        const std::vector<DrawnText>& texts = surface.texts();
        ASSERT_FALSE(texts.empty()) << width;
        // The face draws its line in more than one run, so the runs are joined before they are
        // compared with the whole text.
        QString line;
        for (const DrawnText& drawn : texts)
            line += drawn.text;
        // The full text size is 13 pixels times the scale, here 22.75; three quarters of it is
        // about 17.06. Dividing the drawn size by it gives the shrink factor whatever the text
        // size.
        const double scale = surface.pixelSizeOf(texts.front().font) / (13 * s);
        if (width == combine.sizeHint().width()) {
            EXPECT_DOUBLE_EQ(scale, 1) << "full size where it fits";
        }
        // The whole line must end before the padding on the right, 10 * 1.75 = 17.5 pixels, with
        // half a pixel allowed for rounding.
        if (line == whole) {
            const DrawnText& last = texts.back();
            EXPECT_LE(last.at.x() + QFontMetricsF(last.font).horizontalAdvance(last.text), width - 10 * s + 0.5)
                << "the whole line inside the face at width " << width;
            // Set once the whole line is seen below 0.8. This rules out a face that starts cutting
            // at four fifths, before it reaches its limit.
            shownWholeBelowFourFifths = shownWholeBelowFourFifths || scale < 0.8;
        } else {
            // As soon as anything is cut, the scale must already be at its limit: shrinking is
            // used up before text is lost.
            EXPECT_NEAR(scale, 0.75, 1e-6) << "cut short only at 75 %, at width " << width;
            cutShort = true;
        }
    }
    EXPECT_TRUE(shownWholeBelowFourFifths) << "shrinks nearly to 75 % before it is cut short";
    EXPECT_TRUE(cutShort) << "and narrower still, it is cut short";
}

TEST_F(ComponentListTest, OneEntryOpensByHandAndTheBrushesComponentStaysOpen)
{
    // The brush comes last, so the first two entries can be opened and closed by hand before any
    // tool holds an entry open.
    const MaskLayer layer = select(layerOf({componentOf(MaskKind::sky), componentOf(MaskKind::linearGradient),
                                       componentOf(MaskKind::brush)}));
    // The ids are taken before the clicks and used to activate the brush later, so they do not
    // depend on the state of the list.
    const Uuid layerID = layer.id, brush = layer.components[2].id;
    EXPECT_EQ(openEntries(), (std::vector<bool>{false, false, false}));
    clickHeader(0);
    EXPECT_EQ(openEntries(), (std::vector<bool>{true, false, false}));
    clickHeader(1);
    EXPECT_EQ(openEntries(), (std::vector<bool>{false, true, false})) << "opening B closes A";
    clickHeader(1);
    EXPECT_EQ(openEntries(), (std::vector<bool>{false, false, false})) << "clicking B again closes it";

    // Activating the brush opens its entry without a click on its header; the section reports the
    // component as the tool's.
    model().activateBrushComponent(layerID, brush);
    QCoreApplication::processEvents();
    ASSERT_EQ(section().activeToolComponentID(), brush);
    EXPECT_EQ(openEntries(), (std::vector<bool>{false, false, true})) << "the brush's component is open";
    EXPECT_TRUE(entry(2).header().toolTip().startsWith("In use: Brush, Add"));
    EXPECT_EQ(entry(2).header().accessibleName(), "Brush, Add, in use");
    // The click changes nothing visible, but it makes the brush's entry the one opened by hand as
    // well.
    clickHeader(2);
    EXPECT_EQ(openEntries(), (std::vector<bool>{false, false, true})) << "its header cannot close it";
    clickHeader(0);
    EXPECT_EQ(openEntries(), (std::vector<bool>{true, false, true})) << "another opens beside it";
    // Only one entry can be opened by hand. The click gives that place to the brush's entry, so
    // the first one closes although its own header was not clicked.
    clickHeader(2);
    EXPECT_EQ(openEntries(), (std::vector<bool>{false, false, true})) << "C became the one opened by hand";
}

TEST_F(ComponentListTest, TheCombineMenuAddsAnIntersectingComponentThatOpens)
{
    select(layerOf({componentOf(MaskKind::sky)}));
    CombineMenuButton& combine = list().combineMenu();
    EXPECT_TRUE(combine.toolTip().startsWith("Add a component on top."));
    EXPECT_EQ(combine.accessibleDescription(), "Opens choices for adding another component to this mask");
    // Fills the menu and returns it without popping it up, so its entries can be read and
    // triggered directly.
    QMenu& menu = list().rebuildCombineMenu();
    // Qt counts separators among the actions, so the positions used below are places in the whole
    // list, not numbers of choices.
    ASSERT_EQ(menu.actions().size(), 14);
    EXPECT_EQ(menu.actions()[3]->text(), "Select People…");
    EXPECT_EQ(menu.actions()[3]->toolTip(), "Combine Select People… with this mask");
    QAction* radial = menu.actions()[11];
    // Guards the fixed position: if the order of the menu changes, the test stops here instead of
    // adding another kind.
    ASSERT_EQ(radial->text(), "Radial Gradient");
    // The entry chosen intersects, and the component it adds becomes the opened one, so the sky's
    // entry stays closed.
    radial->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(recipeLayer().components.size(), 2u);
    EXPECT_EQ(recipeLayer().components[1].mode, MaskCombineMode::intersect);
    EXPECT_EQ(section().expandedComponentID(), recipeLayer().components[1].id);
    EXPECT_EQ(openEntries(), (std::vector<bool>{false, true}));

    EXPECT_FALSE(combine.isHovering());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&combine, &enter);
    EXPECT_EQ(combine.faceLook().fill, (SRGBColor{212, 212, 212})) << "the face turns light under the pointer";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&combine, &leave);
    EXPECT_EQ(combine.faceLook().fill, (SRGBColor{74, 74, 74}));

    // An entry chosen away from the face: the menu closes with no Leave sent to the face.
    QApplication::sendEvent(&combine, &enter);
    // Eight heights below the face, so well outside it. The signal alone must make the button look
    // at the real pointer position again.
    QCursor::setPos(combine.mapToGlobal(QPoint(combine.width() / 2, combine.height() * 8)));
    Q_EMIT combine.menu()->aboutToHide();
    EXPECT_FALSE(combine.isHovering()) << "the face is dark again once its menu closes away from it";
    // The same signal with the pointer in the middle of the face must give the opposite result, so
    // closing the menu does not simply switch the hover off.
    QCursor::setPos(combine.mapToGlobal(QPoint(combine.width() / 2, combine.height() / 2)));
    Q_EMIT combine.menu()->aboutToHide();
    EXPECT_TRUE(combine.isHovering()) << "closed with the pointer over it, the face stays light";
}

TEST_F(ComponentListTest, TheBodyOfEachKind)
{
    select(layerOf({componentOf(MaskKind::radialGradient), componentOf(MaskKind::linearGradient),
                    componentOf(MaskKind::brush), componentOf(MaskKind::luminanceRange)}));
    // The entries are opened one after another, and each click closes the one before. A body is
    // therefore read right after its own click and not used after the next.
    clickHeader(0);
    ComponentEditorBody* radial = entry(0).body();
    ASSERT_NE(radial, nullptr);
    EXPECT_FALSE(radial->combineModeRow().isVisible()) << "the first component has no combine-mode row";
    // A row the kind does not have is null, not hidden, so the pointers are checked before the
    // positions are compared.
    ASSERT_NE(radial->featherRow(), nullptr);
    ASSERT_NE(radial->edgeRow(), nullptr);
    EXPECT_LT(radial->featherRow()->y(), radial->edgeRow()->y()) << "Feather above Edge";
    EXPECT_EQ(radial->featherRow()->slider().toolTip(),
              "Set how gradually the radial gradient fades from full effect to no effect");
    // Equal label widths keep the sliders in line although the two labels have different texts.
    EXPECT_EQ(radial->featherRow()->label().width(), radial->edgeRow()->label().width())
        << "the sliders of consecutive rows start at the same x";

    clickHeader(1);
    ComponentEditorBody* linear = entry(1).body();
    ASSERT_NE(linear, nullptr);
    EXPECT_TRUE(linear->combineModeRow().isVisible());
    // The linear gradient has no Feather row of its own, only Edge, while as a later component it
    // does get the combine-mode row.
    EXPECT_EQ(linear->featherRow(), nullptr);
    EXPECT_NE(linear->edgeRow(), nullptr);

    clickHeader(2);
    ASSERT_NE(entry(2).body(), nullptr);
    EXPECT_EQ(entry(2).body()->edgeRow(), nullptr) << "the brush shows its Edge in its own editor";
    clickHeader(3);
    ASSERT_NE(entry(3).body(), nullptr);
    EXPECT_EQ(entry(3).body()->edgeRow(), nullptr);
    EXPECT_EQ(entry(3).body()->featherRow(), nullptr);
}

TEST_F(ComponentListTest, FeatherAndEdgeDraggedOnTheRealPanelWriteTheRecipe)
{
    section();
    // The tool is chosen before the layer is added, with events handled in between so that the
    // panel has followed the change of tool.
    model().setActiveTool(Tool::mask);
    QCoreApplication::processEvents();
    // The layer is added inside the section's call, which opens the component the action has
    // created.
    section().openNewComponentAround([&] { model().addMaskLayer(MaskKind::radialGradient); });
    QCoreApplication::processEvents();
    ASSERT_EQ(list().entries().size(), 1u);
    ComponentEditorBody* body = entry(0).body();
    ASSERT_NE(body, nullptr) << "the new gradient opened";

    TrackSlider& feather = body->featherRow()->slider();
    EXPECT_EQ(feather.value(), 0.5);
    // The press is at the slider's present value of 0.5, so the change comes from the movement to
    // 0.9. The bounds are loose because the exact value depends on the pixels of the track.
    drag(feather, 0.5, 0.9);
    const double dragged = recipeLayer().components[0].feather;
    EXPECT_GT(dragged, 0.8);
    EXPECT_LE(dragged, 1.0);
    EXPECT_EQ(feather.value(), dragged) << "the slider follows the stored value";

    TrackSlider& edge = body->edgeRow()->slider();
    // Edge has its zero in the middle of the track, so a drag to the left stores a negative value.
    drag(edge, 0.5, 0.2);
    EXPECT_LT(recipeLayer().components[0].edgeFeather, -0.4);
    // The end lies just right of the middle, close enough for the dead zone to turn the value into
    // exactly 0. The stored value was clearly negative before, so the 0 must come from this drag.
    drag(edge, 0.3, 0.505);
    EXPECT_EQ(recipeLayer().components[0].edgeFeather, 0.0) << "the dead zone stores the exact boundary";

    // A hidden layer stores the value and asks for no render.
    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers.back().enabled = false; });
    QCoreApplication::processEvents();
    // Taken after the events, so that a render caused by hiding the layer is already counted. An
    // unchanged token after the drag means that no new cycle was started.
    const std::optional<Uuid> cycle = model().renderCycleToken();
    drag(edge, 0.5, 0.9);
    EXPECT_GT(recipeLayer().components[0].edgeFeather, 0.5);
    EXPECT_EQ(model().renderCycleToken(), cycle);

    // A feather stored outside the range shows pinned and is not rewritten.
    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers.back().components[0].feather = 3; });
    QCoreApplication::processEvents();
    // The slider shows the nearest value it can, 1.0, while the recipe keeps 3.0: showing a value
    // must not write it back. The slider taken before the first drag is still in use, so the body
    // was not rebuilt.
    EXPECT_EQ(feather.value(), 1.0);
    EXPECT_EQ(recipeLayer().components[0].feather, 3.0);
}

TEST_F(ComponentListTest, TheModePopupWritesTheModeAndRemovingIsUndone)
{
    const MaskLayer layer = select(layerOf({componentOf(MaskKind::radialGradient), componentOf(MaskKind::sky)}));
    // The id is kept so that the component brought back by Undo can be recognized as the same one
    // and not a new one of the same kind.
    const Uuid second = layer.components[1].id;
    clickHeader(1);
    ASSERT_NE(entry(1).body(), nullptr);
    CombineModeRow& row = entry(1).body()->combineModeRow();
    EXPECT_EQ(row.picker().currentText(), "Add");
    EXPECT_EQ(row.explanation().text(), "Add grows the mask: this component joins everything below it");
    EXPECT_EQ(row.picker().toolTip(), row.explanation().text());
    ASSERT_EQ(row.picker().count(), 3);
    EXPECT_EQ(row.picker().itemText(2), "Exclude");
    // activated is what a combo box emits when the user chooses; it is emitted here directly,
    // without opening the popup. Index 2 is Exclude.
    Q_EMIT row.picker().activated(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(recipeLayer().components[1].mode, MaskCombineMode::subtract);
    EXPECT_EQ(entry(1).header().title(), (ComponentHeaderTitle{"Sky", "Exclude"}));
    // The row refreshes in place after the write, so the reference taken before the choice still
    // shows the new text.
    EXPECT_EQ(row.explanation().text(), "Exclude removes this component from everything below it");

    QTest::mouseClick(&entry(1).removeButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(recipeLayer().components.size(), 1u);
    EXPECT_EQ(list().entries().size(), 1u);
    // One undo takes back only the removal. The mode was changed in an earlier step, so the
    // component returns with Exclude and not with Add.
    model().undoOrRedo(false);
    QCoreApplication::processEvents();
    ASSERT_EQ(recipeLayer().components.size(), 2u);
    EXPECT_EQ(recipeLayer().components[1].id, second);
    EXPECT_EQ(recipeLayer().components[1].mode, MaskCombineMode::subtract);
    EXPECT_EQ(list().entries().size(), 2u);
}

TEST_F(ComponentListTest, TheRangeSliderBracketMakesADragOneStep)
{
    select(layerOf({componentOf(MaskKind::sky)}));
    // true marks the start of a drag and false its end; the gesture exists only between the two.
    // No value is changed, so no edit date may remain afterwards.
    section().rangeSliderEditingChanged(true);
    EXPECT_TRUE(model().rangeMaskSliderGesture().has_value());
    section().rangeSliderEditingChanged(false);
    EXPECT_FALSE(model().rangeMaskSliderGesture().has_value());
    EXPECT_FALSE(model().lastRecipeEditDate().has_value());
}

TEST_F(ComponentListTest, ScreenshotOfALayerOfThreeComponentsWithOneOpen)
{
    select(layerOf({componentOf(MaskKind::sky), componentOf(MaskKind::radialGradient, MaskCombineMode::intersect),
                    componentOf(MaskKind::linearGradient, MaskCombineMode::subtract)}));
    // The middle entry is opened, so the picture shows closed headers both above and below an open
    // body.
    clickHeader(1);
    for (int round = 0; round < 20; ++round)  // the layout settles level by level
        QCoreApplication::processEvents();
    const test::ScreenshotFile picture("mask-component-list.png");
    EXPECT_TRUE(window.grab().save(picture.path()));
}

// In the panel at every text size, a second component's header draws its line cut at its end:
// its name first, whole unless the mode word has gone, and what fits of the mode word after it
// (at large it read "Li…  ·  Intersect", the name cut before the mode word).
TEST_F(ComponentListTest, ASecondComponentsHeaderDrawsItsNameFirstAtEveryTextSize)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    // The header under test belongs to the second component, because the first shows no mode word.
    select(layerOf({componentOf(MaskKind::subject), componentOf(MaskKind::linearGradient, MaskCombineMode::intersect)}));
    for (const TextSizeStep step :
         {TextSizeStep::small, TextSizeStep::medium, TextSizeStep::large, TextSizeStep::extraLarge}) {
        SCOPED_TRACE(int(step));
        // The size is set on both the style and the settings, which are separate objects; the
        // rounds after it let the panel be rebuilt and laid out.
        kept.style()->setTextSize(step);
        bench.settings.setTextSize(step);
        for (int round = 0; round < 20; ++round)
            QCoreApplication::processEvents();
        // Fetched inside the loop, since the header of the previous size is gone once the panel
        // has been made anew.
        ComponentHeaderButton& header = entry(1).header();
        const ComponentHeaderLine line = header.shownLine();
        SCOPED_TRACE((line.title + "|" + line.mode).toStdString());
        EXPECT_TRUE(headerLineIsCutAtItsEnd(line, headerWholeLine(header.title()), "Linear Gradient"));
        const std::vector<DrawnText> texts = drawnTexts(header);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].text, line.title);
        // The mode word may have no room at all, and then only the title is drawn.
        if (texts.size() > 1) {
            EXPECT_EQ(texts[1].text, line.mode);
        }

        // The name's letters in the title's grey, between the chevron and the mode word.
        const QImage picture =
            header.window()->grab(QRect(header.mapTo(header.window(), QPoint(0, 0)), header.size())).toImage();
        // The width of the drawn title limits the sample to the name, so that the dimmer mode word
        // does not affect the colour found.
        const double advance = QFontMetricsF(texts[0].font).horizontalAdvance(texts[0].text);
        const int left = int(texts[0].at.x());
        // Three pixels left of the first letter at mid height there is only background, which the
        // ink is measured against.
        const QColor ground = picture.pixelColor(left - 3, header.height() / 2);
        const QColor ink = test::inkOn(picture, QRect(left, 0, int(advance), header.height()), ground);
        // The tolerance of 40 leaves room for smoothed letter edges, which mix the text colour
        // with the background.
        EXPECT_TRUE(test::isNearColour(ink, Palette::textSecondary, 40)) << test::describeColour(ink);
    }
}

// A change of text size makes the masking panel anew at the new size; it keeps the entry opened
// by hand, the adjustment groups opened, the wheel chosen and the curve's selected point in the
// adjustments.
TEST_F(ComponentListTest, AChangeOfTextSizeKeepsTheOpenEntryTheOpenGroupsAndTheChosenWheel)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    const MaskLayer layer = select(layerOf({componentOf(MaskKind::linearGradient), componentOf(MaskKind::radialGradient)}));
    // Clicked only if needed, as a click on an entry that is already open would close it.
    if (openEntries() != std::vector<bool>{false, true})
        clickHeader(1);
    ASSERT_EQ(openEntries(), (std::vector<bool>{false, true}));
    MaskAdjustmentsPanel* adjustments = section().adjustmentsPanel();
    ASSERT_NE(adjustments, nullptr);
    // Three groups are toggled open and the rest left alone, so the later checks can tell a kept
    // state from one where everything opens.
    adjustments->group(MaskAdjustmentGroup::tone).toggle();
    adjustments->group(MaskAdjustmentGroup::colorGrading).toggle();
    adjustments->group(MaskAdjustmentGroup::toneCurve).toggle();
    adjustments->gradingControls().setGradingFocus(ColorGradingFocus::shadows);
    const std::set<MaskAdjustmentGroup> open{MaskAdjustmentGroup::tone, MaskAdjustmentGroup::toneCurve,
                                             MaskAdjustmentGroup::colorGrading};
    ASSERT_EQ(adjustments->expandedGroups(), open);
    // Opening a group changes the layout, so the events are handled before the curve's position is
    // used for a click.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    ASSERT_NE(adjustments->toneCurveEditor(), nullptr);
    ToneCurveGraph& graph = adjustments->toneCurveEditor()->graph();
    // Screen y grows downwards, so a height of 0.7 is 1 - 0.7 = 0.3 of the side below the top. The
    // point is halfway across and above the diagonal.
    const QPointF point = graph.origin() + QPointF(graph.side() * 0.5, graph.side() * (1 - 0.7));
    QTest::mouseClick(&graph, Qt::LeftButton, Qt::NoModifier, point.toPoint());
    // The new point lies between the two ends of the curve, so its index is 1.
    ASSERT_EQ(adjustments->toneCurveEditor()->logic().selectedPointIndex(), 1) << "a point added and selected";

    // Two changes in a row: the second starts from a panel that was itself rebuilt, so the state
    // must be handed on each time and not only once.
    for (const TextSizeStep step : {TextSizeStep::extraLarge, TextSizeStep::medium}) {
        const std::string size = std::to_string(int(step));
        // Kept only to compare addresses; the old section must not be used after the change of
        // size.
        const MaskingSection* before = &section();
        kept.style()->setTextSize(step);
        bench.settings.setTextSize(step);
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
        ASSERT_NE(&section(), before) << size << ": the panel was made anew";
        EXPECT_EQ(section().expandedComponentID(), layer.components[1].id) << size;
        EXPECT_EQ(openEntries(), (std::vector<bool>{false, true})) << size;
        // Fetched again, because `adjustments` and `graph` belonged to the panel that has been
        // replaced.
        MaskAdjustmentsPanel& shown = *section().adjustmentsPanel();
        EXPECT_EQ(shown.expandedGroups(), open) << size;
        EXPECT_TRUE(shown.group(MaskAdjustmentGroup::tone).isExpanded()) << size;
        // Visible relative to the panel, so the check does not depend on whether the group is
        // scrolled into view.
        EXPECT_TRUE(shown.group(MaskAdjustmentGroup::colorGrading).content().isVisibleTo(&shown)) << size;
        // A group that was never opened must stay closed in the new panel.
        EXPECT_FALSE(shown.group(MaskAdjustmentGroup::presence).isExpanded()) << size;
        EXPECT_EQ(shown.gradingControls().gradingFocus(), ColorGradingFocus::shadows) << size;
        ASSERT_NE(shown.toneCurveEditor(), nullptr) << size;
        EXPECT_EQ(shown.toneCurveEditor()->logic().selectedPointIndex(), 1) << size << ": the curve's selected point";
    }
    // The kept state lasts as long as the tool session: after leaving the tool, selecting the same
    // layer again opens no entry.
    model().exitMaskTool();
    model().selectMaskLayer(layer.id);
    QCoreApplication::processEvents();
    EXPECT_EQ(section().expandedComponentID(), std::nullopt) << "entering the mask tool again starts afresh";
}

}  // namespace
}  // namespace quessel
