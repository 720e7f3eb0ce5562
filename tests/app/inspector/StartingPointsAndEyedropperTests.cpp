// The starting-point menus of the TONE and COLOR sections, the white-balance eyedropper and the
// colour section's white-balance rows, in the inspector over the real model with fakes: the
// menus' labels, entries, tooltips and checkmarks, a preset as an undo step of its own, the
// eyedropper's selected state for its scope, and what the colour section shows while sampling,
// while the eyedropper works for a mask and while the frame waits for a film base.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/viewkit/BorderlessMenuButton.h"
#include "app/inspector/ColorSectionControls.h"
#include "app/inspector/ColorStartingPointMenu.h"
#include "app/inspector/InspectorView.h"
#include "app/viewkit/ProgressSpinner.h"
#include "app/inspector/SliderSection.h"
#include "app/viewkit/SliderValueBox.h"
#include "app/inspector/ToneStartingPointRow.h"
#include "app/viewkit/TrackSlider.h"
#include "app/viewkit/WhiteBalancePickerButton.h"
#include "app/workspace/WhiteBalanceEditScope.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/ToneStartingPoints.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "shell/ShellTestBench.h"
#include "shell/StyleTextSizeKept.h"
#include "support/PictureColours.h"
#include "app/viewkit/ControlMetrics.h"

namespace quessel {
namespace {

using brisane::NegativeConversionRecipe;
using Tool = WorkspaceModel::Tool;

// An entry of a menu as the user sees it: "—" for a divider, "✓ " before a checked title,
// "(off) " before a disabled one.
QStringList entries(QMenu& menu)
{
    QStringList seen;
    for (QAction* action : menu.actions()) {
        // A divider is written as a dash and skipped here, so it takes up one place when entries
        // are counted.
        if (action->isSeparator()) {
            seen << "—";
            continue;
        }
        // The two marks can combine; a checked and disabled entry would read "✓ (off) Title".
        seen << QString(action->isChecked() ? "✓ " : "") + (action->isEnabled() ? "" : "(off) ") + action->text();
    }
    return seen;
}

// Finds an entry by its exact text, including the "…" of "Pick Neutral…", and returns the first
// match or null. Callers use the result directly, so the title they pass must be in the menu.
QAction* entry(QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

class StartingPointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.workspace.makeModel();
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().selectFrames({frame});
        NegativeConversionRecipe colour = recipe();
        // The COLOR section shows only for colour film, and most of these tests read its menu,
        // eyedropper or rows.
        colour.filmType = brisane::FilmType::colorNegative;
        ASSERT_TRUE(model().updateActiveRecipe(colour, true));
        view.resize(340, 2600);
        view.show();
        for (SliderSection* section : {view.toneSection(), view.colorSection()})
            if (!section->isExpanded())
                section->toggle();
    }

    WorkspaceModel& model() { return bench.model(); }
    const NegativeConversionRecipe& recipe() { return model().job(frame)->recipe; }
    // Applies a change to a copy of the current recipe and commits the copy through the model, so
    // the view hears of it as of any other edit. Fields that the change leaves alone keep their
    // values from earlier edits in the same test.
    void edit(const std::function<void(NegativeConversionRecipe&)>& change)
    {
        NegativeConversionRecipe edited = recipe();
        change(edited);
        ASSERT_TRUE(model().updateActiveRecipe(edited, true));
    }
    // This and the two accessors below ask the view again on each call. A new text size makes the
    // sections anew, so a reference taken before it must not be used after it.
    BorderlessMenuButton& toneMenu() { return view.toneStartingPointRow()->menuButton(); }
    ColorSectionControls& colour() { return *view.colorSectionControls(); }
    BorderlessMenuButton& colourMenu() { return colour().startingPointMenu().menuButton(); }
    // Adds a mask layer named `name` to the frame's recipe; returns its id.
    brisane::Uuid addMask(const std::string& name)
    {
        brisane::MaskLayer layer;
        layer.name = name;
        edit([&](NegativeConversionRecipe& r) { r.maskLayers.push_back(layer); });
        // The recipe got a copy of the layer with the same id, so this id finds the layer in the
        // recipe.
        return layer.id;
    }

    test::ShellTestBench bench;
    InspectorView view{bench.model(), bench.settings, makeMaskingPanel};
    brisane::Uuid frame;
};

// Both Starting Point menus read as menus: the label whole, then a chevron beside it, within
// the face, as tall as half the lower-case letters at least; a longer label widens the face.
TEST_F(StartingPointsTest, TheStartingPointMenusShowAChevronBesideTheirLabel)
{
    for (BorderlessMenuButton* menu : {&toneMenu(), &colourMenu()}) {
        SCOPED_TRACE(menu->toolTip().toStdString());
        // Gives the face its own preferred size, so the checks do not depend on the room the
        // inspector's layout left it.
        menu->resize(menu->sizeHint());
        const QFontMetricsF metrics(menu->font());
        const QRectF chevron = menu->chevronRect();
        EXPECT_TRUE(QRectF(menu->rect()).contains(chevron));
        // The advance is the width of the text measured from 0, without any padding, so this is
        // the least distance at which the chevron clears the label.
        EXPECT_GE(chevron.left(), metrics.horizontalAdvance(menu->text())) << "right of the whole label";
        EXPECT_GE(chevron.height(), metrics.xHeight() * 0.5);
        EXPECT_GE(chevron.width(), chevron.height());
        // With a minimum no smaller than the preferred width, a layout cannot squeeze the button
        // below its label.
        EXPECT_GE(menu->minimumSizeHint().width(), menu->sizeHint().width()) << "the label is never cut";
        menu->grab();  // painting does not fail
    }
    // Taken while the label is "Standard". The longer "Linear + Print Gamma" must ask for more,
    // which shows that the hint follows the text of the moment.
    const int standard = toneMenu().sizeHint().width();
    edit([](NegativeConversionRecipe& r) { r.qsToneStartingPointID = "linear-print-gamma"; });
    EXPECT_GT(toneMenu().sizeHint().width(), standard);
}

TEST_F(StartingPointsTest, TheToneMenuShowsTheCurrentPointAndOffersTheNinePresets)
{
    EXPECT_EQ(toneMenu().toolTip(), "Choose an expanded Tone and Tone Curve starting point");
    EXPECT_TRUE(toneMenu().autoRaise()) << "borderless";
    EXPECT_EQ(toneMenu().popupMode(), QToolButton::InstantPopup);
    EXPECT_TRUE(toneMenu().menu()->toolTipsVisible());
    EXPECT_EQ(toneMenu().text(), "Standard");
    // The menu is rebuilt before it is read, so its entries and checkmark come from the recipe as
    // it is now.
    EXPECT_EQ(entries(toneMenu().rebuildMenu()),
              QStringList({"✓ Standard", "Linear", "Linear + Print Gamma", "Deep", "Flat", "Highlight Soft",
                           "Highlight Hard", "Shadow Soft", "Shadow Hard"}));

    edit([](NegativeConversionRecipe& r) { r.qsToneStartingPointID = "shadow-soft"; });
    EXPECT_EQ(toneMenu().text(), "Shadow Soft");
    // The filter keeps only checked entries, so a mark left on Standard would show up as a second
    // one.
    EXPECT_EQ(entries(toneMenu().rebuildMenu()).filter("✓"), QStringList({"✓ Shadow Soft"}));

    // An ID that matches none of the presets is treated like "custom": the label says Custom and
    // no preset is checked.
    for (const char* stored : {"custom", "film-look-2"}) {
        edit([&](NegativeConversionRecipe& r) { r.qsToneStartingPointID = stored; });
        EXPECT_EQ(toneMenu().text(), "Custom") << stored;
        const QStringList seen = entries(toneMenu().rebuildMenu());
        // Nine presets, a divider and the Custom entry make 11, so the two extra ones start at
        // index 9. Custom is disabled because it describes a state and cannot be chosen.
        EXPECT_EQ(seen.size(), 11) << stored;
        EXPECT_EQ(seen.mid(9), QStringList({"—", "(off) Custom"})) << stored;
        EXPECT_TRUE(seen.filter("✓").isEmpty()) << stored;
    }
}

TEST_F(StartingPointsTest, APresetIsAnUndoStepOfItsOwnAndASliderEditAfterItTurnsTheLabelToCustom)
{
    TrackSlider& exposure = view.toneSection()->row("Exposure")->slider();
    exposure.onValueChosen(0.5);
    // Later counts are relative to this one, because the setup has already edited the recipe.
    const std::size_t afterDrag = model().undoStack().size();

    entry(toneMenu().rebuildMenu(), "Deep")->trigger();  // well within the pause that joins slider edits
    EXPECT_EQ(model().undoStack().size(), afterDrag + 1);
    // The preset sets its own exposure in place of the slider's 0.5; it is not added to it, which
    // would give 0.4.
    EXPECT_EQ(recipe().exposure, -0.1);
    EXPECT_EQ(recipe().qsToneStartingPointID, "deep");
    EXPECT_EQ(toneMenu().text(), "Deep");
    EXPECT_EQ(view.toneSection()->row("Exposure")->valueBox().text(), "-0.1");

    // Choosing the point already in effect must leave no empty undo step behind.
    entry(toneMenu().rebuildMenu(), "Deep")->trigger();
    EXPECT_EQ(model().undoStack().size(), afterDrag + 1) << "the preset in effect changes nothing";

    // One changed value is enough to leave the preset: the ID becomes "custom" and the version is
    // cleared with it, so no version of a preset stays beside values that are no longer its own.
    exposure.onValueChosen(0.2);
    EXPECT_EQ(model().undoStack().size(), afterDrag + 2) << "the next slider edit starts its own step";
    EXPECT_EQ(toneMenu().text(), "Custom");
    EXPECT_EQ(recipe().qsToneStartingPointID, "custom");
    EXPECT_EQ(recipe().qsToneStartingPointVersion, std::nullopt);

    // Passing false undoes. One step takes back the slider edit only, and the ID returns with the
    // values, so the label reads "Deep" again.
    model().undoOrRedo(false);
    EXPECT_EQ(toneMenu().text(), "Deep");
}

TEST_F(StartingPointsTest, TheColourMenuOffersItsEntriesInTheirOrderWithTheirTooltips)
{
    EXPECT_EQ(colourMenu().toolTip(), "Choose an expanded Color starting point");
    EXPECT_TRUE(colourMenu().autoRaise());
    EXPECT_EQ(colourMenu().popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(colourMenu().text(), "As Converted");
    // The same menu serves the checks of the entries and of the tooltips, so it is not rebuilt
    // between them.
    QMenu& menu = colourMenu().rebuildMenu();
    EXPECT_TRUE(menu.toolTipsVisible());
    // Six titles and two dividers make 8 entries, which is why the Custom pair below is looked for
    // from index 8.
    EXPECT_EQ(entries(menu), QStringList({"As Converted", "—", "Auto Neutral", "Auto Warm", "Auto Cool",
                                          "Average Neutral", "—", "Pick Neutral…"}))
        << "no checkmarks; the automatic points in their fixed order";
    struct Tip {
        const char* title;
        const char* tooltip;
    };
    for (const Tip& tip : {Tip{"As Converted", "Reset Temperature, Tint, and RGB balance to the converted result"},
                           Tip{"Auto Neutral", "Apply the Auto Neutral color starting point"},
                           Tip{"Auto Warm", "Apply the Auto Warm color starting point"},
                           Tip{"Auto Cool", "Apply the Auto Cool color starting point"},
                           Tip{"Average Neutral", "Apply the Average Neutral color starting point"},
                           Tip{"Pick Neutral…", "Sample a neutral gray or white area in the photograph"}})
        EXPECT_EQ(entry(menu, tip.title)->toolTip(), tip.tooltip) << tip.title;

    // No starting point is stored here; the tint alone makes the label Custom.
    edit([](NegativeConversionRecipe& r) { r.tint = 0.5; });
    EXPECT_EQ(colourMenu().text(), "Custom");
    EXPECT_EQ(entries(colourMenu().rebuildMenu()).mid(8), QStringList({"—", "(off) Custom"}));

    // The tint is still 0.5 from the edit above, yet the label is Auto Warm: a stored ID goes
    // before the look at the values.
    edit([](NegativeConversionRecipe& r) { r.qsColorStartingPointID = "auto-warm"; });
    EXPECT_EQ(colourMenu().text(), "Auto Warm");
    EXPECT_EQ(entries(colourMenu().rebuildMenu()).size(), 8) << "no Custom entry";
}

TEST_F(StartingPointsTest, TheColourMenuAppliesAsConvertedArmsTheEyedropperAndIsHeldWhileSampling)
{
    // Gives the reset something to undo. With all values at rest, As Converted would have nothing
    // to change and could not show its undo step.
    edit([](NegativeConversionRecipe& r) {
        r.temperature = 20;
        r.blueBalance = -4;
    });
    const std::size_t before = model().undoStack().size();
    entry(colourMenu().rebuildMenu(), "As Converted")->trigger();
    // Temperature and blue balance go back together in a single step.
    EXPECT_EQ(model().undoStack().size(), before + 1);
    EXPECT_EQ(recipe().temperature, 0);
    EXPECT_EQ(colourMenu().text(), "As Converted");
    EXPECT_EQ(colour().messageLine().text(), "As Converted applied.");

    entry(colourMenu().rebuildMenu(), "Pick Neutral…")->trigger();
    EXPECT_EQ(model().activeTool(), Tool::whiteBalance);
    // Picked from this menu, the eyedropper works for the whole frame and not for a mask.
    EXPECT_EQ(model().whiteBalanceTarget(), WhiteBalanceEditScope::global());

    // Sampling is a state of its own beside the active tool; setting it holds the menu and
    // clearing it frees the menu again.
    model().setWhiteBalanceSampling(true);
    EXPECT_FALSE(colourMenu().isEnabled()) << "the whole menu, label included";
    model().setWhiteBalanceSampling(false);
    EXPECT_TRUE(colourMenu().isEnabled());
}

TEST_F(StartingPointsTest, TheEyedropperIsSelectedExactlyForItsOwnScope)
{
    const brisane::Uuid sky = addMask("Sky");
    WhiteBalancePickerButton& frameButton = colour().eyedropper();
    // A second button on the same model, outside the inspector, bound to the mask's scope. Both
    // read the model's one target, so at most one of them can be selected.
    WhiteBalancePickerButton maskButton(model(), WhiteBalanceEditScope::mask(sky), "Pick neutral white balance for this mask");
    EXPECT_EQ(frameButton.accessibleName(), "White Balance Eyedropper");
    EXPECT_EQ(frameButton.toolTip(), "Pick a neutral gray or white area");

    struct Step {
        const char* what;
        // The steps build on each other: each starts from the state the one before left, so their
        // order matters.
        std::function<void()> act;
        bool frameSelected, maskSelected;
    };
    // A click arms and never toggles, so a second click on the armed button changes nothing.
    // Clicking the other button moves the target over without ending the tool first.
    const Step steps[] = {
        {"nothing armed", [] {}, false, false},
        {"the frame's button clicked", [&] { QTest::mouseClick(&frameButton, Qt::LeftButton); }, true, false},
        {"clicked again: still armed", [&] { QTest::mouseClick(&frameButton, Qt::LeftButton); }, true, false},
        {"the mask's button takes the selection", [&] { QTest::mouseClick(&maskButton, Qt::LeftButton); }, false, true},
        {"and the frame's takes it back", [&] { QTest::mouseClick(&frameButton, Qt::LeftButton); }, true, false},
        {"another tool", [&] { model().setActiveTool(Tool::crop); }, false, false},
        {"the tool ended", [&] { model().setActiveTool(std::nullopt); }, false, false},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(frameButton.isSelected(), step.frameSelected) << step.what;
        EXPECT_EQ(maskButton.isSelected(), step.maskSelected) << step.what;
        EXPECT_EQ(frameButton.isChecked(), step.frameSelected) << step.what;
        EXPECT_EQ(frameButton.accessibleValue(), step.frameSelected ? "Selected" : "Not selected") << step.what;
        EXPECT_EQ(maskButton.accessibleValue(), step.maskSelected ? "Selected" : "Not selected") << step.what;
    }
    // Ending the tool clears the target as well, so no scope is left over for the next time it is
    // armed.
    EXPECT_EQ(model().whiteBalanceTarget(), std::nullopt);

    // While sampling both are disabled and keep their look.
    QTest::mouseClick(&frameButton, Qt::LeftButton);
    model().setWhiteBalanceSampling(true);
    EXPECT_FALSE(frameButton.isEnabled());
    EXPECT_FALSE(maskButton.isEnabled());
    // The selected look comes from the target, which sampling leaves alone; being disabled does
    // not clear it.
    EXPECT_TRUE(frameButton.isSelected());
    QTest::mouseClick(&maskButton, Qt::LeftButton);
    EXPECT_EQ(model().whiteBalanceTarget(), WhiteBalanceEditScope::global()) << "a disabled button arms nothing";
    model().setWhiteBalanceSampling(false);
    EXPECT_TRUE(frameButton.isEnabled());

    // A mask button whose layer is gone arms nothing.
    model().setActiveTool(std::nullopt);
    // The mask button still carries the ID of the layer removed here, so its click has nothing to
    // aim at and must not start the tool.
    edit([](NegativeConversionRecipe& r) { r.maskLayers.clear(); });
    QTest::mouseClick(&maskButton, Qt::LeftButton);
    EXPECT_EQ(model().activeTool(), std::nullopt);
    EXPECT_FALSE(maskButton.isSelected());
}

TEST(WhiteBalancePickerMetrics, TheSideFollowsTheTextSizeAndTheRadiiAndInsetStay)
{
    struct Case {
        double scale, side;
    };
    // The side is 28 × scale, not rounded: 28 × 1.15 = 32.2 and 28 × 1.75 = 49. Rounding to whole
    // pixels comes later, in the button's own size.
    for (const Case& c : {Case{1.15, 32.2}, Case{1.3, 36.4}, Case{1.5, 42}, Case{1.75, 49}}) {
        const WhiteBalancePickerMetrics metrics = whiteBalancePickerMetrics(c.scale);
        EXPECT_NEAR(metrics.side, c.side, 1e-9) << c.scale;
        EXPECT_EQ(metrics.outerRadius, 5) << c.scale;
        EXPECT_EQ(metrics.innerRadius, 3) << c.scale;
        EXPECT_EQ(metrics.inset, 3) << c.scale;
    }
}

// The eyedropper is a chip of whole pixels at every text size: as large as its square rounded
// to the nearest pixel, its button border (96) drawn whole along all four edges.
TEST_F(StartingPointsTest, TheEyedropperChipShowsItsWholeBorderAtEveryTextSize)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    for (const TextSizeStep step : {TextSizeStep::small, TextSizeStep::medium, TextSizeStep::extraLarge}) {
        SCOPED_TRACE(std::string(toString(step)));
        kept.style()->setTextSize(step);
        bench.settings.setTextSize(step);
        // Lets the view rebuild itself at the new size; the button is fetched only after this,
        // since the one from the last round may be gone.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        WhiteBalancePickerButton& button = colour().eyedropper();
        // A scale of 1.15 gives 32.2 and so a chip of 32 pixels. A fractional side would put the
        // far edges between two pixels and blur the border there.
        const int side = int(std::lround(28 * textSizeScale(step)));
        EXPECT_EQ(button.size(), QSize(side, side));
        const QImage picture = button.grab().toImage();
        const double ratio = picture.devicePixelRatio();
        // The picture is in device pixels while the side is in logical ones. A side of 32 at a
        // ratio of 2 is 64 pixels wide, so the last index is 63.
        const int far = int(std::lround(side * ratio)) - 1;
        const int middle = far / 2;
        // Takes the middle of each edge, away from the rounded corners, where the border does not
        // reach the picture's outermost pixels.
        for (const QPoint edge : {QPoint(middle, 0), QPoint(middle, far), QPoint(0, middle), QPoint(far, middle)}) {
            const QColor seen = picture.pixelColor(edge);
            EXPECT_TRUE(test::isNearColour(seen, Palette::buttonBorder, 2))
                << "at (" << edge.x() << ", " << edge.y() << "): " << test::describeColour(seen);
        }
    }
}

TEST_F(StartingPointsTest, TheWhiteBalanceRowsFollowTheToolTheTargetAndTheSampling)
{
    const brisane::Uuid sky = addMask("Sky");
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // What each of the three must show. The spinner goes with sampling, Done with an armed
        // tool, and the eyedropper is hidden only while the tool works for a mask.
        bool spinner, eyedropper, done;
        const char* maskLine;  // nullptr: absent
    };
    const Case cases[] = {
        {"resting", [] {}, false, true, false, nullptr},
        {"sampling", [&] { model().setWhiteBalanceSampling(true); }, true, true, false, nullptr},
        {"armed for the frame", [&] { model().beginWhiteBalancePick(WhiteBalanceEditScope::global()); }, false, true,
         true, nullptr},
        {"armed for the mask", [&] { model().beginWhiteBalancePick(WhiteBalanceEditScope::mask(sky)); }, false, false,
         true, "Sampling white balance for mask “Sky”"},
        {"armed for the mask, whose layer is then gone",
         [&] {
             // The order matters: the pick is armed while the layer exists, then the layer goes.
             // The tool stays armed, so Done still shows, but there is no name left to put in the
             // mask line.
             model().beginWhiteBalancePick(WhiteBalanceEditScope::mask(sky));
             edit([](NegativeConversionRecipe& r) { r.maskLayers.clear(); });
         },
         false, false, true, nullptr},
    };
    for (const Case& c : cases) {
        // Ends the tool and the sampling of the case before, so that each case starts at rest.
        model().setActiveTool(std::nullopt);
        model().setWhiteBalanceSampling(false);
        // Puts the layer back if an earlier case removed it, so such a case may stand anywhere in
        // the table.
        if (recipe().maskLayers.empty()) {
            edit([&](NegativeConversionRecipe& r) {
                brisane::MaskLayer layer;
                // The old ID is used again because the cases captured it; a new one would leave
                // their scope without a layer.
                layer.id = sky;
                layer.name = "Sky";
                r.maskLayers.push_back(layer);
            });
        }
        c.arrange();
        EXPECT_EQ(colour().spinner().isVisible(), c.spinner) << c.what;
        EXPECT_EQ(colour().eyedropper().isVisible(), c.eyedropper) << c.what;
        EXPECT_EQ(colour().doneButton().isVisible(), c.done) << c.what;
        EXPECT_EQ(colour().maskLine().isVisible(), c.maskLine != nullptr) << c.what;
        if (c.maskLine) {
            EXPECT_EQ(colour().maskLine().text(), QString(c.maskLine)) << c.what;
        }
    }

    // "Done" ends the tool.
    EXPECT_EQ(colour().doneButton().toolTip(), "Finish white-balance sampling (Esc)");
    // The last case left the tool armed, so the button is on screen to be clicked.
    QTest::mouseClick(&colour().doneButton(), Qt::LeftButton);
    EXPECT_EQ(model().activeTool(), std::nullopt);
    EXPECT_FALSE(colour().doneButton().isVisible());
}

TEST_F(StartingPointsTest, AMaskNameIsShownAsPlainText)
{
    // The name holds markup and an ampersand. A label left to detect its format could take the
    // tags for rich text and show a bold "Sky"; as plain text each character appears as typed.
    const brisane::Uuid layer = addMask("<b>Sky</b> & sea");
    model().beginWhiteBalancePick(WhiteBalanceEditScope::mask(layer));
    EXPECT_EQ(colour().maskLine().textFormat(), Qt::PlainText);
    EXPECT_EQ(colour().maskLine().text(), "Sampling white balance for mask “<b>Sky</b> & sea”");
}

TEST_F(StartingPointsTest, TheMessageLineIsAmberForAFailureAndGreyOtherwise)
{
    struct Case {
        std::optional<std::string> message;
        bool isError;
        // Left invalid for the case without a message, where the loop goes on before any colour is
        // compared.
        QColor colour;
    };
    const Case cases[] = {
        {"Auto Neutral applied.", false, QColor(172, 172, 172)},
        {"No neutral area was found.", true, QColor(217, 168, 92)},
        {std::nullopt, false, QColor()},
    };
    for (const Case& c : cases) {
        // The flag is set before the message, so it already holds when the message arrives.
        model().setWhiteBalanceMessageIsError(c.isError);
        model().setWhiteBalanceMessage(c.message);
        QLabel& line = colour().messageLine();
        // With no message the line is hidden and not just left empty.
        EXPECT_EQ(line.isVisible(), c.message.has_value());
        if (!c.message)
            continue;
        EXPECT_EQ(line.text(), QString::fromStdString(*c.message));
        // WindowText is the palette role in which a label draws its text.
        EXPECT_EQ(line.palette().color(QPalette::WindowText), c.colour) << *c.message;
    }
}

TEST_F(StartingPointsTest, WhileTheFrameAwaitsAFilmBaseOnlyDoneAndTheTextsStayUsable)
{
    // The tool is armed and a message set before the hold begins, so that Done and the message
    // line are both showing when it does.
    model().beginWhiteBalancePick(WhiteBalanceEditScope::global());
    model().setWhiteBalanceMessage("Measuring neutral patch…");
    model().setFilmBaseApplyPendingIDs({frame});
    EXPECT_FALSE(colourMenu().isEnabled());
    EXPECT_FALSE(colour().eyedropper().isEnabled());
    // While held, the tooltip gives the reason in place of the usual hint, which comes back when
    // the hold ends.
    EXPECT_EQ(colour().eyedropper().toolTip(), "Edits to this frame resume when the film base reaches it.");
    EXPECT_FALSE(view.colorSection()->row("Temperature")->isEnabled());
    EXPECT_FALSE(view.colorSection()->row("Blue")->isEnabled());
    // Done changes no recipe, so it stays enabled: the user can leave the tool without waiting for
    // the film base. The click below proves that it works during the hold.
    EXPECT_TRUE(colour().doneButton().isEnabled());
    EXPECT_TRUE(colour().messageLine().isEnabled());
    EXPECT_FALSE(toneMenu().isEnabled()) << "the whole TONE section is held";

    QTest::mouseClick(&colour().doneButton(), Qt::LeftButton);
    EXPECT_EQ(model().activeTool(), std::nullopt);

    // An empty set ends the hold, and the controls come back without a new selection.
    model().setFilmBaseApplyPendingIDs({});
    EXPECT_TRUE(colourMenu().isEnabled());
    EXPECT_TRUE(colour().eyedropper().isEnabled());
    EXPECT_EQ(colour().eyedropper().toolTip(), "Pick a neutral gray or white area");
    EXPECT_TRUE(toneMenu().isEnabled());
}

}  // namespace
}  // namespace quessel
