// The Conversion section's film-base group over the model: the readout without and with a sample
// (three decimals, two blanks between the channels), Pick Film Base entering the tool and
// showing Done, Clear Sample restoring automatic estimation, the busy reasons disabling Pick and
// Clear with their tooltips, and the model's message line, whole at every text size.

#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/viewkit/CollapsibleSection.h"
#include "app/viewkit/ControlFonts.h"
#include "app/inspector/ConversionSection.h"
#include "app/inspector/FilmBaseControls.h"
#include "app/inspector/InspectorView.h"
#include "app/viewkit/Palette.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "app/viewkit/QuesselStyle.h"
#include "shell/ShellTestBench.h"
#include "shell/StyleTextSizeKept.h"

namespace quessel {
namespace {

using Tool = WorkspaceModel::Tool;

// The fixture behind these tests: one frame is added and made active, and a shown InspectorView
// looks at the same model. A test changes the model or clicks a button, then reads the group's
// labels and buttons back. Most of the checks read the widgets straight after the change, so the
// controls have to follow the model without a turn of the event loop; the text-size test is the
// exception, because layout has to catch up there.
class FilmBaseControlsTest : public ::testing::Test {
protected:
    FilmBaseControlsTest()
    {
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().selectFrames({frame});
        view.resize(340, 1600);
        view.show();
        // toggle() flips the state, so it is called only on a folded section. Qt's isVisible() is
        // false for a child of a hidden widget, so the visibility checks below would fail in a
        // folded one.
        if (!view.conversionFrame()->isExpanded())
            view.conversionFrame()->toggle();
    }

    WorkspaceModel& model() { return bench.model(); }
    // Looked up on each call: a change of text size makes the sections anew, and a reference kept
    // from before it would point at a group that is gone.
    FilmBaseControls& controls() { return view.conversionSection()->filmBaseGroup(); }
    // Copies the recipe of the frame, changes just the sample and hands the whole recipe back for
    // the active frame, which is the one selected in the constructor. An ASSERT in a helper like
    // this leaves the helper but not the test that called it.
    void setSample(std::optional<brisane::FilmBaseSample> sample)
    {
        brisane::NegativeConversionRecipe recipe = model().job(frame)->recipe;
        recipe.filmBaseSample = sample;
        ASSERT_TRUE(model().updateActiveRecipe(recipe, true));
    }

    // Declared before the view, which takes references to its model and settings; members are
    // destroyed in reverse, so the view goes first.
    test::ShellTestBench bench;
    InspectorView view{bench.model(), bench.settings, makeMaskingPanel};
    brisane::Uuid frame;
};

TEST_F(FilmBaseControlsTest, TheReadoutShowsAutomaticOrTheSampleInTheNegativeColourSpace)
{
    EXPECT_EQ(controls().readoutTitle().text(), "Film base: Automatic");
    EXPECT_FALSE(controls().readoutValues().isVisible());
    EXPECT_EQ(controls().pickButton().text(), "Pick Film Base");
    EXPECT_FALSE(controls().clearButton().isEnabled());

    // A grey base reads the same in the negative colour space.
    setSample(brisane::FilmBaseSample{{0.1, 0.8, 0.3, 0.1}, 0.41234, 0.41234, 0.41234, "display-p3"});
    EXPECT_EQ(controls().readoutTitle().text(), "Film base: Manual, Auto-anchored");
    EXPECT_TRUE(controls().readoutValues().isVisible());
    // Each 0.41234 is shown to three decimals as 0.412, with two blanks before G and B.
    EXPECT_EQ(controls().readoutValues().text(), "R 0.412  G 0.412  B 0.412");
    EXPECT_EQ(controls().pickButton().text(), "Pick Again");
    EXPECT_TRUE(controls().clearButton().isEnabled());
}

// The values are in the system font, not a monospaced face, with digits of equal width: the
// line keeps its width from one sample to the next.
TEST_F(FilmBaseControlsTest, TheSampleValuesAreInTheSystemFontWithDigitsOfEqualWidth)
{
    // The reference is kept across the samples set below, so the group has to update this label
    // and not replace it.
    const QLabel& values = controls().readoutValues();
    const QFontInfo shown(values.font());
    EXPECT_EQ(shown.family(), QFontInfo(QGuiApplication::font()).family());
    EXPECT_FALSE(shown.fixedPitch());
    EXPECT_NEAR(logicalSizeOfFont(values.font(), &values), logicalSizeOfFont(controls().readoutTitle().font()), 0.01)
        << "the size of the group's other lines";
    // Gives the three channels one level, so a line differs from the next just in its digits, and
    // returns the width the label asks for.
    const auto widthFor = [&](double level) {
        setSample(brisane::FilmBaseSample{{0.1, 0.8, 0.3, 0.1}, level, level, level, "display-p3"});
        return values.sizeHint().width();
    };
    // A 1 is narrower than an 8 in many proportional fonts. With nine changing digits in the line,
    // 0.111 against 0.888 would show a difference if the digits were not of equal width.
    const int ones = widthFor(0.111);
    // The text is checked beside the width, because a label that had not taken the new sample
    // would pass the comparison of widths as well.
    EXPECT_EQ(values.text(), "R 0.111  G 0.111  B 0.111");
    EXPECT_EQ(widthFor(0.888), ones);
    EXPECT_EQ(values.text(), "R 0.888  G 0.888  B 0.888");
}

TEST_F(FilmBaseControlsTest, PickEntersTheToolDoneLeavesItAndClearRestoresAutomatic)
{
    EXPECT_FALSE(controls().doneButton().isVisible());
    controls().pickButton().click();
    EXPECT_EQ(model().activeTool(), Tool::filmBase);
    EXPECT_TRUE(controls().doneButton().isVisible());
    EXPECT_EQ(controls().doneButton().toolTip(), "Leave film-base sampling (Esc)");
    // Sets the measuring state by hand, without a measurement behind it, and takes it back before
    // the next steps.
    model().setFilmBaseSampling(true);
    EXPECT_TRUE(controls().pickButton().isEnabled()) << "picking again stays possible while measuring";
    model().setFilmBaseSampling(false);

    // Clear is disabled while the frame has no sample, and click() does nothing on a disabled
    // button, so a sample has to be there first.
    setSample(brisane::FilmBaseSample{{0.1, 0.8, 0.3, 0.1}, 0.8, 0.4, 0.2, "display-p3"});
    controls().clearButton().click();
    EXPECT_FALSE(model().job(frame)->recipe.filmBaseSample);
    EXPECT_EQ(controls().readoutTitle().text(), "Film base: Automatic");
    EXPECT_TRUE(controls().messageLine().isVisible());
    EXPECT_EQ(controls().messageLine().text(), "Automatic film-base estimation restored.");
    EXPECT_EQ(controls().messageLine().palette().color(QPalette::WindowText), toQColor(Palette::labelText));

    // Clearing the sample has not left the tool: it is this click that ends it.
    controls().doneButton().click();
    EXPECT_FALSE(model().activeTool());
    EXPECT_FALSE(controls().doneButton().isVisible());
}

TEST_F(FilmBaseControlsTest, BusyReasonsDisablePickAndClearAndBecomeTheirTooltips)
{
    // Without a sample Clear would be disabled for that reason alone, and the checks that it is
    // enabled again after the busy state could not hold.
    setSample(brisane::FilmBaseSample{{0.1, 0.8, 0.3, 0.1}, 0.8, 0.4, 0.2, "display-p3"});
    struct Case {
        const char* name;
        // Switches one busy state on or off, so each case undoes itself and the next one starts
        // from an idle model.
        std::function<void(WorkspaceModel&, bool)> set;
        QString reason;
    } const cases[] = {
        {"export", [](WorkspaceModel& m, bool on) { m.setActiveExportOperationCount(on ? 1 : 0); },
         "Export work is in progress"},
        {"quit after exports", [](WorkspaceModel& m, bool on) { m.setDeferredTerminationRequested(on); },
         "The app is quitting when the export finishes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(model(), true);
        EXPECT_FALSE(controls().pickButton().isEnabled());
        EXPECT_FALSE(controls().clearButton().isEnabled());
        EXPECT_EQ(controls().pickButton().toolTip(), c.reason);
        EXPECT_EQ(controls().clearButton().toolTip(), c.reason);
        c.set(model(), false);
        EXPECT_TRUE(controls().pickButton().isEnabled());
        EXPECT_TRUE(controls().clearButton().isEnabled());
        EXPECT_EQ(controls().pickButton().toolTip(),
                  "Draw over clear unexposed film to refine the automatic film-base estimate");
        EXPECT_EQ(controls().clearButton().toolTip(),
                  "Remove the manual film-base sample and restore automatic estimation");
    }
}

TEST_F(FilmBaseControlsTest, AnErrorMessageShowsInTheCautionColour)
{
    EXPECT_FALSE(controls().messageLine().isVisible());
    // Whether the message is an error is kept apart from its text. The same line shows a plain
    // notice in labelText, as after Clear Sample.
    model().setFilmBaseSampleMessageIsError(true);
    model().setFilmBaseSampleMessage("Drag over a larger patch of clear, unexposed film.");
    EXPECT_TRUE(controls().messageLine().isVisible());
    EXPECT_EQ(controls().messageLine().text(), "Drag over a larger patch of clear, unexposed film.");
    EXPECT_EQ(controls().messageLine().palette().color(QPalette::WindowText), toQColor(Palette::caution));
}

// The refusal of a patch wraps onto as many lines as it needs, also under the row of Pick, Clear
// and Done, which at the larger sizes asks more width than the inspector has: the text size is
// changed from small while the inspector shows, as in Settings.
TEST_F(FilmBaseControlsTest, TheRefusalOfAPatchIsWholeAtEveryTextSize)
{
    const QString refusal = QString::fromUtf8(
        "That patch varies too much to be film base. Choose a clean, even area without picture detail, dust, or a "
        "frame edge.");
    for (const TextSizeStep step : {TextSizeStep::medium, TextSizeStep::extraLarge}) {
        test::StyleTextSizeKept kept;
        ASSERT_NE(kept.style(), nullptr);
        kept.style()->setTextSize(step);  // what the main window does first
        bench.settings.setTextSize(step);
        QCoreApplication::processEvents();
        model().setActiveTool(Tool::filmBase);
        model().setFilmBaseSampleMessageIsError(true);
        model().setFilmBaseSampleMessage(refusal.toStdString());
        // Layout requests are posted events, and handling one can post another when a wrapped
        // label changes its height, so a single turn may be too few.
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();

        // Fetched after the change of size, since the label from before it went with the old
        // section.
        const QLabel& message = controls().messageLine();
        ASSERT_TRUE(message.isVisible());
        EXPECT_EQ(message.text(), refusal);
        // At least three lines are asked for, so the height check that follows is made on text
        // that really wraps.
        EXPECT_GE(message.heightForWidth(message.width()), 3 * message.fontMetrics().lineSpacing())
            << "it wraps at this width";
        // heightForWidth gives the height the text needs at the label's present width; a label
        // lower than that would cut off the last lines.
        EXPECT_GE(message.height(), message.heightForWidth(message.width())) << int(step);

        // Puts the tool, the message and the size back, so the second step also starts from small
        // text with the message line empty.
        model().setActiveTool(std::nullopt);
        model().setFilmBaseSampleMessage(std::nullopt);
        kept.style()->setTextSize(TextSizeStep::small);
        bench.settings.setTextSize(TextSizeStep::small);
        QCoreApplication::processEvents();
    }
}

}  // namespace
}  // namespace quessel
