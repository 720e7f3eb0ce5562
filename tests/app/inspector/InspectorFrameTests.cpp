// The inspector's frame: the column's states from the model, the collapsible sections and
// their stored and overridden open states, a tool block's outline over its header, what a change
// of text size keeps, the conversion popup rows.

#include <string>

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionRecipe.h"
#include "app/viewkit/CollapsibleSection.h"
#include "app/viewkit/ToneCurveEditor.h"
#include "app/viewkit/ToneCurveGraph.h"
#include "app/inspector/ConversionMenuRow.h"
#include "app/inspector/ToneCurveSection.h"
#include "app/viewkit/InspectorContext.h"
#include "app/inspector/InspectorView.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "shell/ShellTestBench.h"
#include "shell/StyleTextSizeKept.h"
#include "support/PictureColours.h"

namespace quessel {
namespace {

using Tool = WorkspaceModel::Tool;

// Drives a whole inspector by changing the model and reading its widgets. The bench is declared
// first because the view's initialiser uses its model and settings, and so that the view is
// destroyed before them.
class InspectorViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.workspace.makeModel();
        view.resize(320, 700);
        // isVisible() is true only when a widget's parents are shown as well, so without this each
        // visibility check that expects true would fail.
        view.show();
    }

    WorkspaceModel& model() { return bench.model(); }

    test::ShellTestBench bench;
    InspectorView view{bench.model(), bench.settings, makeMaskingPanel};
};

// The invitation and the section column exclude each other. Selecting a frame swaps them within
// the call, with no events processed in between.
TEST_F(InspectorViewTest, WithoutAnActiveFrameOnlyTheInvitationShows)
{
    EXPECT_TRUE(view.emptyText().isVisible());
    EXPECT_EQ(view.emptyText().text(), "Select an image to adjust");
    EXPECT_FALSE(view.sectionColumn().isVisible());
    const brisane::Uuid a = bench.workspace.addFrame("/scans/a.tif");
    model().selectFrames({a});
    EXPECT_FALSE(view.emptyText().isVisible());
    EXPECT_TRUE(view.sectionColumn().isVisible());
    EXPECT_TRUE(view.resetAllEditsButton().isVisible());
}

TEST_F(InspectorViewTest, TheSelectionLineCountsTwoOrMoreFrames)
{
    const brisane::Uuid a = bench.workspace.addFrame("/scans/a.tif");
    const brisane::Uuid b = bench.workspace.addFrame("/scans/b.tif");
    model().selectFrames({a});
    // A single selected frame is the active one, so there is nothing to explain and the line stays
    // hidden.
    EXPECT_FALSE(view.slot(InspectorSlot::selectionLine).isVisible());
    model().selectFrames({a, b});
    EXPECT_TRUE(view.slot(InspectorSlot::selectionLine).isVisible());
    EXPECT_EQ(view.selectionLine().text(), "2 selected. Adjustments apply to the active image only.");
}

// The banner and the hold on the edits have different causes: the banner follows the batch's
// progress, while the edits are held only when the active frame is among the pending ones. The
// state is set by hand, with no batch running.
TEST_F(InspectorViewTest, AFrameAwaitingAFilmBaseDisablesItsEditsAndTheBannerStopsTheBatch)
{
    const brisane::Uuid a = bench.workspace.addFrame("/scans/a.tif");
    const brisane::Uuid b = bench.workspace.addFrame("/scans/b.tif");
    model().selectFrames({a});
    EXPECT_FALSE(view.filmBaseBanner().isVisible());

    model().setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{0, 2});
    // Only b is pending while a is active: the banner shows, but its waiting line stays hidden and
    // a can still be edited.
    model().setFilmBaseApplyPendingIDs({b});
    EXPECT_TRUE(view.filmBaseBanner().isVisible()) << "a running batch, even without this frame";
    EXPECT_FALSE(view.bannerWaitingLine().isVisible());
    EXPECT_TRUE(view.resetAllEditsButton().isEnabled());

    // Now the active frame is pending too, which adds the waiting line and disables the sections
    // and the reset button.
    model().setFilmBaseApplyPendingIDs({a, b});
    EXPECT_TRUE(view.bannerWaitingLine().isVisible());
    for (InspectorSlot place : {InspectorSlot::tone, InspectorSlot::toneCurve, InspectorSlot::presence,
                                InspectorSlot::colorGrading, InspectorSlot::toolButtonRow})
        EXPECT_FALSE(view.slot(place).isEnabled()) << int(place);
    EXPECT_FALSE(view.resetAllEditsButton().isEnabled());
    EXPECT_EQ(view.resetAllEditsButton().toolTip(), "Edits to this frame resume when the film base reaches it.");
    EXPECT_EQ(view.slot(InspectorSlot::toolButtonRow).toolTip(), InspectorView::awaitingFilmBaseText);

    // Frame a is still pending here, so the row's hold depends on both the pending frames and the
    // absence of a tool.
    model().setActiveTool(Tool::crop);
    EXPECT_TRUE(view.slot(InspectorSlot::toolButtonRow).isEnabled()) << "with a tool active the row is not held";

    QTest::mouseClick(&view.stopApplyingButton(), Qt::LeftButton);
    // The button only raises the flag that a batch is to look at. That is why the flag is the
    // thing checked and not the batch's end.
    EXPECT_TRUE(model().filmBaseApplyCancelled()) << "the running batch is asked to stop";
}

TEST_F(InspectorViewTest, ResetAllEditsAsksThroughTheModel)
{
    const brisane::Uuid a = bench.workspace.addFrame("/scans/a.tif");
    model().selectFrames({a});
    EXPECT_EQ(view.resetAllEditsButton().toolTip(),
              "Returns this image to its original automatic conversion after confirmation. Undo (Ctrl+Z) brings your "
              "edits back.");
    QTest::mouseClick(&view.resetAllEditsButton(), Qt::LeftButton);
    // The click hands the question to the scheduler, and the fake host records the alert only once
    // that work has run.
    bench.workspace.scheduler.runUntilIdle();
    ASSERT_EQ(bench.workspace.host->alerts.size(), 1u);
    EXPECT_EQ(bench.workspace.host->alerts[0].message, "Reconvert and Start Fresh?");
}

TEST_F(InspectorViewTest, MaskingShowsItsHeaderInAFreshScrollViewAndDoneLeavesIt)
{
    const brisane::Uuid a = bench.workspace.addFrame("/scans/a.tif");
    model().selectFrames({a});
    // Kept to compare addresses after the switch, not to read the old scroll view again.
    QScrollArea* before = &view.scrollArea();
    EXPECT_EQ(before->objectName(), "global-inspector");
    model().setActiveTool(Tool::mask);
    EXPECT_NE(&view.scrollArea(), before);
    EXPECT_EQ(view.scrollArea().objectName(), "mask-inspector");
    EXPECT_TRUE(view.maskingHeader().isVisible());
    // The button is found by its text. If none matched, no click would happen and the check for no
    // active tool below would fail.
    for (QPushButton* button : view.maskingHeader().findChildren<QPushButton*>())
        if (button->text() == "Done")
            QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(model().activeTool().has_value());
    EXPECT_EQ(view.scrollArea().objectName(), "global-inspector");
    EXPECT_FALSE(view.maskingHeader().isVisible());
}

// The inspector turns the model's active tool into overrides in its context, which the sections
// follow: either one section's key to open, or a flag that closes them all.
TEST_F(InspectorViewTest, ToolsSetTheSectionsOverridesAndTheScopeFollowsTheFrame)
{
    const brisane::Uuid a = bench.workspace.addFrame("/scans/a.tif");
    model().selectFrames({a});
    EXPECT_EQ(view.context().valueBoxScope()->jobID, a);
    model().setActiveTool(Tool::whiteBalance);
    EXPECT_EQ(view.context().sessionOpenSectionKey(), "color");
    model().setActiveTool(Tool::filmBase);
    EXPECT_EQ(view.context().sessionOpenSectionKey(), "conversion");
    // The tool changes directly from the film base to the detail tool, so the earlier key has to
    // be cleared as the collapse flag is set. Otherwise "conversion" would stay open among closed
    // sections.
    model().setActiveTool(Tool::detail);
    EXPECT_TRUE(view.context().detailSessionCollapse());
    EXPECT_FALSE(view.context().sessionOpenSectionKey());
}

TEST_F(InspectorViewTest, AlwaysVisibleScrollBarsNarrowTheColumnNeverBelowZero)
{
    view.setUsesLegacyScrollers(true);
    // So narrow a scroll column leaves no room once the scroll bar's share is taken off. The
    // result must stop at 0, as a negative width makes no sense for a widget.
    view.setScrollColumnWidth(4);
    ASSERT_TRUE(view.contentColumnWidth());
    EXPECT_EQ(*view.contentColumnWidth(), 0);
    EXPECT_EQ(view.sectionColumn().width(), 0);
    view.setUsesLegacyScrollers(false);
    // No value is different from 0: it means that no width is imposed on the column.
    EXPECT_FALSE(view.contentColumnWidth());
}

// The inspector at `step`, as the main window sets it: the style first, then the setting, which
// makes the sections anew.
void changeTextSize(test::ShellTestBench& bench, test::StyleTextSizeKept& kept, TextSizeStep step)
{
    kept.style()->setTextSize(step);
    bench.settings.setTextSize(step);
    // Several passes, because handling one round of events can queue more, such as layout requests
    // and timers. The sizes and the scroll position must have settled before a test reads them.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
}

// Where `part` begins in the scroll view's page.
int topInPage(const InspectorView& view, const QWidget& part)
{
    // Mapping to the page and not to the viewport makes the result independent of the scrolling.
    // It is also the scroll bar value that would put the part at the top of the view.
    return part.mapTo(view.scrollArea().widget(), QPoint(0, 0)).y();
}

// The sections are made anew in the same scroll view, which stays at the same place in them: the
// same part of the TONE CURVE section at the top of the view, whatever its new height.
TEST_F(InspectorViewTest, AChangeOfTextSizeStaysAtTheSamePlaceInTheSections)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    const brisane::Uuid a = bench.workspace.addFrame("/scans/a.tif");
    model().selectFrames({a});
    // A low view over a column with all sections open leaves plenty to scroll, so the bar's range
    // does not limit the test.
    view.resize(320, 420);
    for (CollapsibleSection* section : view.sectionColumn().findChildren<CollapsibleSection*>())
        if (!section->isExpanded())
            section->toggle();  // every section open: a long column
    QCoreApplication::processEvents();
    const QWidget* curve = &view.slot(InspectorSlot::toneCurve);
    QScrollBar& bar = *view.scrollArea().verticalScrollBar();
    // A quarter of the way into the section, so the test also notices if only the section's top
    // were kept and not the place within it.
    bar.setValue(topInPage(view, *curve) + curve->height() / 4);
    // The place must be off both ends of the bar's range, because the bar cuts values off there
    // and could hide or fake a shift.
    ASSERT_GT(bar.value(), 0);
    ASSERT_LT(bar.value(), bar.maximum());

    for (const TextSizeStep step : {TextSizeStep::extraLarge, TextSizeStep::medium, TextSizeStep::small}) {
        const std::string size = std::to_string(int(step));
        const QScrollArea* scrollView = &view.scrollArea();
        const int before = bar.value();
        // Taken as a number now, since the section is made anew and the old widget must not be
        // read after the change.
        const int curveHeight = curve->height();
        changeTextSize(bench, kept, step);
        EXPECT_EQ(&view.scrollArea(), scrollView) << size << ": the same scroll view";
        EXPECT_EQ(view.scrollArea().verticalScrollBar(), &bar) << size;
        // The pointer is fetched again because it still refers to the section from before the
        // change. The bar may be kept, as the scroll view stays the same.
        curve = &view.slot(InspectorSlot::toneCurve);
        EXPECT_NE(curve->height(), curveHeight) << size << ": the section was made at the new size";
        // The place is a share of the section's height, not a fixed distance. A section at 1000
        // and 400 high, scrolled to 1100, that moves to 1200 and grows to 480 must end at 1320.
        // The 1.5 allows for whole-pixel bar values and the integer division used when the place
        // was set.
        EXPECT_NEAR(bar.value(), topInPage(view, *curve) + curve->height() / 4.0, 1.5) << size;
        EXPECT_NE(bar.value(), before) << size << ": its place moved with the new sizes";
        EXPECT_LT(bar.value(), bar.maximum()) << size;
    }
}

// Unscrolled, the view stays at its top.
TEST_F(InspectorViewTest, AChangeOfTextSizeAtTheTopStaysAtTheTop)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    const brisane::Uuid a = bench.workspace.addFrame("/scans/a.tif");
    model().selectFrames({a});
    view.resize(320, 300);
    changeTextSize(bench, kept, TextSizeStep::large);
    // The top is a case of its own: a place kept by its distance into some section could leave the
    // view a little below 0 scroll once the sizes above it change.
    EXPECT_EQ(view.scrollArea().verticalScrollBar()->value(), 0);
}

// A section opened or closed for a tool's session (the detail tool's closed sections, the
// white-balance tool's open COLOR) stays as the person left it when the sections are made anew
// during that session; the stored states stay untouched.
TEST_F(InspectorViewTest, AChangeOfTextSizeKeepsTheSectionsOpenedOrClosedDuringAToolsSession)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    const brisane::Uuid a = bench.workspace.addFrame("/scans/a.tif");
    model().selectFrames({a});
    brisane::NegativeConversionRecipe colour = model().job(a)->recipe;
    // The COLOR section is for colour film only, so the film type is set explicitly for the
    // white-balance case to have its section.
    colour.filmType = brisane::FilmType::colorNegative;
    ASSERT_TRUE(model().updateActiveRecipe(colour, true));
    // Looks the section up by key on each call, because a change of text size replaces the widgets
    // and an earlier pointer would be stale.
    const auto section = [this](const char* key) {
        for (CollapsibleSection* shown : view.sectionColumn().findChildren<CollapsibleSection*>())
            if (shown->key() == key)
                return shown;
        ADD_FAILURE() << key;
        return static_cast<CollapsibleSection*>(nullptr);
    };
    struct Case {
        Tool tool;
        const char* key;
        // True where the tool opens the section, false where it closes it. The press in the test
        // always turns this round, and the turned state is what must last.
        bool sessionStart;  // the section's state as the session begins
    };
    const Case cases[] = {
        {Tool::whiteBalance, "color", true},
        {Tool::detail, "tone", false},
        {Tool::detail, "toneCurve", false},
    };
    for (const Case& c : cases) {
        // Leaving the tool first makes each case a new session. Without it the second detail case
        // would set the tool already active, and the sections would not start closed again.
        model().setActiveTool(std::nullopt);
        model().setActiveTool(c.tool);
        ASSERT_EQ(section(c.key)->isExpanded(), c.sessionStart) << c.key;
        // A press on the header, as a person would do it. During a tool's session it changes the
        // override alone.
        QTest::mouseClick(&section(c.key)->headerButton(), Qt::LeftButton);
        ASSERT_EQ(section(c.key)->isExpanded(), !c.sessionStart) << c.key;
        // Two changes in a row: the state has to pass from the rebuilt sections to the next ones
        // as well, not only from the first.
        for (const TextSizeStep step : {TextSizeStep::extraLarge, TextSizeStep::small}) {
            const CollapsibleSection* before = section(c.key);
            changeTextSize(bench, kept, step);
            EXPECT_NE(section(c.key), before) << c.key << ": made anew";
            EXPECT_EQ(section(c.key)->isExpanded(), !c.sessionStart) << c.key << " " << int(step);
            EXPECT_EQ(section(c.key)->content().isVisible(), !c.sessionStart) << c.key << " " << int(step);
        }
        // In the two detail cases the press opened the section, so a press that also wrote its
        // state would leave true under this key, for example inspectorSectionExpanded_tone.
        EXPECT_FALSE(bench.preferences.flag(std::string("inspectorSectionExpanded_") + c.key)) << c.key;
    }
    model().setActiveTool(std::nullopt);
    EXPECT_FALSE(section("color")->isExpanded()) << "the stored state once the session ends";
}

// The TONE CURVE editor is made anew with the sections; the point the person selected stays
// selected, its readout shown.
TEST_F(InspectorViewTest, AChangeOfTextSizeKeepsTheCurvesSelectedPoint)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    const brisane::Uuid a = bench.workspace.addFrame("/scans/a.tif");
    model().selectFrames({a});
    view.resize(360, 1400);
    ToneCurveSection* section = view.toneCurveSection();
    ASSERT_NE(section, nullptr);
    if (!section->isExpanded())
        section->toggle();
    QCoreApplication::processEvents();
    ToneCurveGraph& graph = section->editor().graph();
    // The screen's y grows downwards while the curve's output grows upwards, hence 1 - 0.7. On a
    // graph 200 wide this is 100 right and 60 down from the origin, which stands for input 0.5 and
    // output 0.7.
    const QPointF at = graph.origin() + QPointF(graph.side() * 0.5, graph.side() * (1 - 0.7));
    QTest::mouseClick(&graph, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    ASSERT_EQ(section->editor().logic().selectedPointIndex(), 1);
    const QString readout = section->editor().readout().text();
    // Only the start is compared, since toPoint() rounds the click to whole pixels and the
    // remaining digits depend on the graph's size.
    ASSERT_TRUE(readout.startsWith("Input 0.5")) << readout.toStdString();

    for (const TextSizeStep step : {TextSizeStep::extraLarge, TextSizeStep::medium}) {
        const ToneCurveEditor* before = &view.toneCurveSection()->editor();
        changeTextSize(bench, kept, step);
        // Read through the view again: `section` and `graph` belong to the sections from before
        // the change and must not be used after it.
        const ToneCurveEditor& editor = view.toneCurveSection()->editor();
        EXPECT_NE(&editor, before) << int(step) << ": made anew";
        EXPECT_EQ(editor.logic().selectedPointIndex(), 1) << int(step);
        // The whole text must match, so the point keeps its exact values and is not worked out
        // again from a pixel position at the new size.
        EXPECT_EQ(editor.readout().text(), readout) << int(step);
    }
}

// Tests sections on their own with a hand-driven context. The holder is the parent and so owns
// them; being declared last, it deletes them before the context and preferences they were given.
class CollapsibleSectionTest : public ::testing::Test {
protected:
    CollapsibleSection* section(const char* title, const char* key)
    {
        return new CollapsibleSection(title, key, new QLabel("content"), bench.preferences, &context, nullptr, &holder);
    }

    test::ShellTestBench bench;
    InspectorContext context;
    QWidget holder;
};

TEST_F(CollapsibleSectionTest, OnlyTheHistogramStartsOpenAndAPressIsStored)
{
    CollapsibleSection* histogram = section("HISTOGRAM", "histogram");
    CollapsibleSection* tone = section("TONE", "tone");
    // Shown only after the sections exist, because Qt shows the children a parent has at that
    // moment, while those added later stay hidden.
    holder.show();
    EXPECT_TRUE(histogram->isExpanded());
    EXPECT_FALSE(tone->isExpanded());
    EXPECT_FALSE(tone->content().isVisible());
    // Both the tool tip and the accessible name tell what a press will do, so a closed section
    // says "Expand". They must change with each press, as checked again below.
    EXPECT_EQ(tone->headerButton().toolTip(), "Expand the TONE controls");
    QAccessibleInterface* header = QAccessible::queryAccessibleInterface(&tone->headerButton());
    EXPECT_EQ(header->text(QAccessible::Name), "Expand TONE");

    QTest::mouseClick(&tone->headerButton(), Qt::LeftButton);
    EXPECT_TRUE(tone->isExpanded());
    EXPECT_TRUE(tone->content().isVisible());
    // The stored key is a fixed prefix followed by the section's own key, not by its title.
    EXPECT_EQ(bench.preferences.flag("inspectorSectionExpanded_tone"), true);
    EXPECT_EQ(tone->headerButton().toolTip(), "Collapse the TONE controls");
    EXPECT_EQ(header->text(QAccessible::Name), "Collapse TONE");
}

// A section's open state has a stored layer and an override for a tool's session. These steps
// switch the overrides on and off and press the section in between, to show that a press during a
// session dies with it.
TEST_F(CollapsibleSectionTest, ToolOverridesStartFreshAndNeverTouchTheStoredState)
{
    CollapsibleSection* color = section("COLOR", "color");
    CollapsibleSection* tone = section("TONE", "tone");
    bench.preferences.set("inspectorSectionExpanded_tone", true);
    // The preference was written directly, past the section, so follow() is called to make it take
    // up the stored state.
    tone->follow();
    EXPECT_TRUE(tone->isExpanded());

    context.setDetailSessionCollapse(true);
    EXPECT_FALSE(tone->isExpanded()) << "every section starts closed while the detail tool is active";
    tone->toggle();
    EXPECT_TRUE(tone->isExpanded());
    // Off and on again is a new session: the section opened by hand in the previous one starts
    // closed once more.
    context.setDetailSessionCollapse(false);
    context.setDetailSessionCollapse(true);
    EXPECT_FALSE(tone->isExpanded()) << "closed again at the next change of the flag";
    context.setDetailSessionCollapse(false);
    EXPECT_EQ(bench.preferences.flag("inspectorSectionExpanded_tone"), true);
    EXPECT_TRUE(tone->isExpanded());

    context.setSessionOpenSectionKey("color");
    EXPECT_TRUE(color->isExpanded()) << "the white-balance tool opens the colour section";
    color->toggle();
    EXPECT_FALSE(color->isExpanded());
    // The section was opened by the override and closed by hand, and neither step may store it as
    // open. This is why it is closed again at the end, when the key is cleared.
    EXPECT_FALSE(bench.preferences.flag("inspectorSectionExpanded_color"));
    context.setSessionOpenSectionKey(std::nullopt);
    context.setSessionOpenSectionKey("color");
    EXPECT_TRUE(color->isExpanded());
    context.setSessionOpenSectionKey(std::nullopt);
    EXPECT_FALSE(color->isExpanded()) << "the stored state again";
}

TEST(InlineToolBlock, TheHelpButtonOnlyWithATopic)
{
    InlineToolBlock withHelp("CROP", QString("crop-tool"), new QLabel("x"));
    InlineToolBlock without("HEAL", std::nullopt, new QLabel("y"));
    ASSERT_NE(withHelp.helpButton(), nullptr);
    // The name is made from the block's title in lower case: "CROP" gives "Help with crop".
    EXPECT_EQ(withHelp.helpButton()->accessibleName(), "Help with crop");
    // Without a topic the button is not created at all, so a caller must expect a null pointer
    // here.
    EXPECT_EQ(without.helpButton(), nullptr);
}

// The block's rounded outline shows over its header's band as along its content: the band is
// filled inside the outline, and outside the rounded top the ground shows through.
TEST(InlineToolBlock, TheOutlineAndTheRoundedTopShowOverTheHeadersBand)
{
    // A strong red, easily told from the block's own surfaces, so a pixel where the ground shows
    // through cannot be taken for part of the block.
    constexpr SRGBColor ground{120, 0, 0};
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    for (const TextSizeStep step : {TextSizeStep::medium, TextSizeStep::extraLarge}) {
        SCOPED_TRACE(std::string(toString(step)));
        kept.style()->setTextSize(step);
        QWidget holder;
        // Without this the holder would not paint its own palette's window colour, and the ground
        // behind the rounded corners would be unknown.
        holder.setAutoFillBackground(true);
        QPalette colours = holder.palette();
        colours.setColor(QPalette::Window, toQColor(ground));
        holder.setPalette(colours);
        auto* block = new InlineToolBlock("CROP", QString("straighten-crop-dock"), new QLabel("x"), &holder);
        block->resize(300, block->sizeHint().height());
        // Holder and block have the same size and origin, so positions in the block are also
        // positions in the picture of the holder.
        holder.resize(block->size());
        holder.show();
        QCoreApplication::processEvents();
        const auto* header = block->findChild<QWidget*>("inlineToolBlockHeader");
        ASSERT_NE(header, nullptr);
        // Measured after the layout at this text size, so the sample points below move with the
        // header as it grows.
        const int band = header->height();
        const QImage picture = holder.grab().toImage();

        // Along an edge the 1-point outline (90 at half opacity) lies over the fill's half pixel.
        const auto edgeOver = [&](SRGBColor fill) {
            // Two layers are worked out from the bottom up. For one channel with ground 120 and a
            // fill of 40, say, half the fill gives 80, and the outline's 90 at half opacity over
            // that gives 85. An outline hidden behind the header's band would miss this value.
            return test::paintedOver(Palette::outline, 0.5, test::paintedOver(fill, 0.5, ground));
        };
        const struct {
            const char* what;
            QPoint at;
            SRGBColor colour;
        } samples[] = {
            {"outside the rounded top", {0, 0}, ground},
            {"the outline along the top", {block->width() / 2, 0}, edgeOver(Palette::panelSurface)},
            {"the outline beside the header", {0, band / 2}, edgeOver(Palette::panelSurface)},
            {"the outline beside the content", {0, band + 6}, edgeOver(Palette::raisedBackground)},
            {"the header's band", {4, band / 2}, Palette::panelSurface},
            {"the content's ground", {4, band + 6}, Palette::raisedBackground},
        };
        for (const auto& sample : samples) {
            const QColor seen = picture.pixelColor(sample.at);
            // The tolerance of 3 in each channel leaves room for rounding when half-transparent
            // layers are blended.
            EXPECT_TRUE(test::isNearColour(seen, sample.colour, 3))
                << sample.what << ": " << test::describeColour(seen);
        }
    }
}

TEST(ConversionMenuRow, CheckmarksAlsoOnDisabledItemsAndChoosingCallsTheOwner)
{
    ConversionMenuRow row("Film type", "The kind of film.");
    int chosen = 0;
    std::vector<ConversionMenuOption<int>> options{{1, "Automatic", true, "Detect"},
                                                   {2, "Color negative", false, "Not now"},
                                                   {3, "Black and white", true, "B&W"}};
    // The first function decides which option carries the checkmark, the second receives the
    // chosen value. Option 2 is both current and disabled, so the mark must not depend on the item
    // being enabled.
    setConversionMenuOptions<int>(row, options, [](const int& v) { return v == 2; }, [&](const int& v) { chosen = v; });
    // Made without a parent, so the test owns the menu and the pointer deletes it.
    std::unique_ptr<QMenu> menu(row.makeMenu(nullptr));
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_FALSE(actions[0]->isChecked());
    EXPECT_EQ(actions[2]->toolTip(), "B&W");
    actions[2]->trigger();
    // 3 is the option's value, not its place in the menu, which is 2.
    EXPECT_EQ(chosen, 3);

    row.setValueText("Automatic");
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&row.face());
    // The name stays the row's title even though the face shows the value "Automatic", so
    // assistive tools still say which setting this is.
    EXPECT_EQ(face->text(QAccessible::Name), "Film type");
    EXPECT_EQ(row.face().toolTip(), "The kind of film.");
}

TEST(ConversionMenuRow, ADisabledRowDoesNotOpen)
{
    QWidget holder;
    auto* row = new ConversionMenuRow("Profile", "help", &holder);
    holder.resize(300, 40);
    holder.show();
    row->setEnabled(false);
    QTest::mouseClick(&row->face(), Qt::LeftButton);
    // An opened menu becomes a child of the row, so counting the row's menus tells whether a click
    // opened one.
    EXPECT_TRUE(row->findChildren<QMenu*>().isEmpty());
    row->setEnabled(true);
    // The same click on the enabled row proves that the first one failed because of the disabled
    // state and not because it missed. The call returns with the menu still open, so the menu must
    // not block.
    QTest::mouseClick(&row->face(), Qt::LeftButton);
    EXPECT_EQ(row->findChildren<QMenu*>().size(), 1);
}

TEST(ConversionMenuRow, ALongValueShrinksThenElides)
{
    QFont font;
    font.setPointSizeF(12);
    const QString text = "Colour negative (detected)";
    // The widths below are shares of the text's measured width, so the test holds for any font on
    // the machine.
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    // One point to spare keeps rounding in the measurement from causing a needless shrink.
    const PopupFaceText fits = fitPopupFaceText(text, font, natural + 1);
    EXPECT_EQ(fits.fontScale, 1.0);
    const PopupFaceText shrunk = fitPopupFaceText(text, font, natural * 0.9);
    // At nine tenths of the width, shrinking alone is enough: the scale stays between 0.8 and 1
    // and the text is kept whole.
    EXPECT_LT(shrunk.fontScale, 1.0);
    EXPECT_GE(shrunk.fontScale, 0.8);
    EXPECT_EQ(shrunk.text, text);
    const PopupFaceText elided = fitPopupFaceText(text, font, natural * 0.4);
    // 0.8 is the smallest scale. At four tenths of the width the text would still be about twice
    // too long, so it is also cut and ends in an ellipsis, the character 0x2026.
    EXPECT_EQ(elided.fontScale, 0.8);
    EXPECT_TRUE(elided.text.endsWith(QChar(0x2026)));
}

}  // namespace
}  // namespace quessel
