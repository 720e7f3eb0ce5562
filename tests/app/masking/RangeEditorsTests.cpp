// The luminance and colour range editors over the real model (fake services) under Qt Test:
// the form each range version gets, the sample rows kept by contribution id, the picking
// button, the sliders' rules and undo steps, Clear Samples with its undo.

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/MaskRangeSemanticsV2.h"
#include "Brisane/model/MaskRangeSemanticsV3.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/HoverIconButton.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/SliderRow.h"
#include "app/viewkit/SliderValueBox.h"
#include "app/viewkit/TrackSlider.h"
#include "app/masking/RangeEditors.h"
#include "app/masking/RangeSampleRows.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/viewkit/QuesselStyle.h"
#include "shell/DrawnSymbol.h"
#include "shell/ShellTestBench.h"
#include "support/PictureColours.h"

namespace quessel {
namespace {

using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using brisane::Uuid;

// Drives the luminance and colour range editors as a user would, with clicks, drags and slider
// callbacks, and then checks both the widgets and the recipe held in the model. The fixture builds
// a workspace with one selected frame, and its show() puts a component into that frame's recipe
// before handing it to an editor. Edits travel from the widget into the model, where stored()
// reads them back and steps() counts the undo entries. An editor must be made before show() is
// called, and stored() is meaningful only after it.
const std::string editorsVersion2(brisane::MaskRangeSemanticsV2::version);
const std::string editorsVersion3(brisane::MaskRangeSemanticsV3::version);

// The bounds are kept exactly as given, even when lower exceeds upper, so a test can check how the
// editor orders them for display. Passing no source gives the contribution that is titled
// "Previous Range".
brisane::MaskLuminanceRangeContribution band(std::optional<brisane::MaskRangeSourceGeometry> source, double lower,
                                            double upper)
{
    brisane::MaskLuminanceRangeContribution contribution;
    contribution.sourceGeometry = source;
    contribution.baseLower = lower;
    contribution.baseUpper = upper;
    return contribution;
}

// The representatives are default-constructed, since the row's detail text needs just their number
// and the radius. A count of zero is allowed and still gives a contribution with its own row.
brisane::MaskColorRangeContribution colours(std::optional<brisane::MaskRangeSourceGeometry> source, std::size_t count,
                                            double radius)
{
    brisane::MaskColorRangeContribution contribution;
    contribution.sourceGeometry = source;
    contribution.representatives.resize(count);
    contribution.baseRadius = radius;
    return contribution;
}

// Titles come back in row order, so one comparison checks text, numbering and order together.
QStringList titles(const RangeEditorBase& editor)
{
    QStringList shown;
    for (RangeSampleRow* row : editor.contributionRows())
        shown << row->title().text();
    return shown;
}

// Returns those of the given labels whose slider both exists and is visible; a slider that a form
// does not build comes back as null and is skipped. The result follows the order of the argument,
// not of the layout, so it says nothing about how the sliders are arranged.
QStringList sliderLabels(std::initializer_list<const char*> labels, const RangeEditorBase& editor)
{
    QStringList present;
    for (const char* label : labels)
        if (editor.slider(label) && editor.slider(label)->isVisible())
            present << label;
    return present;
}

// Shared ground for the editor tests: a model with one colour-negative frame and a window that
// stays open. GoogleTest builds a new fixture for each test, so edits, undo steps and sessions do
// not carry over.
class RangeEditorsTest : public ::testing::Test {
protected:
    // The model has to exist before a frame can be added, and the frame before it can be selected.
    // The window is shown here because Qt reports a child as visible only while its ancestors are
    // shown, and many checks rest on isVisible().
    void SetUp() override
    {
        bench.workspace.makeModel();
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().selectFrames({frame});
        setFilmType(brisane::FilmType::colorNegative);
        window.resize(360, 900);
        window.show();
    }

    WorkspaceModel& model() { return bench.model(); }
    // Changes the job in the model and does not touch an editor, so an editor already open has to
    // notice the new film type by itself.
    void setFilmType(brisane::FilmType type)
    {
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.filmType = type; });
    }
    template <typename Editor>
    Editor& makeEditor()
    {
        // The window is the parent and deletes the editor with its other children, so callers keep
        // a plain reference. The explicit size gives the sliders a width that drag() can work
        // across.
        auto* editor = new Editor(model(), {}, &window);
        editor->resize(340, 700);
        editor->show();
        return *editor;
    }
    // A layer holding `component`, shown in `editor`.
    void show(RangeEditorBase& editor, MaskComponent component)
    {
        // The whole layer list is replaced by this one layer with its one component, which is why
        // stored() can read index 0 of both. Calling show() again in a test therefore starts from
        // a new component.
        MaskLayer layer("Range");
        layer.components = {component};
        // Both ids are remembered so that a test can compare a picking session with the layer and
        // component on display.
        layerID = layer.id;
        componentID = component.id;
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = {layer}; });
        // The recipe is filled first, so the ids passed to the editor already exist in the model
        // when it looks them up or edits them.
        editor.showComponent(layer.id, component);
        // Lets events queued so far, such as layout requests, run before a test reads visibility,
        // sizes or texts.
        QCoreApplication::processEvents();
    }
    // Reads through the active job at every call, so it shows the recipe after the latest edit. It
    // needs a selected frame and a component placed by show(). Don't hold the reference across an
    // edit, which may replace the lists it points into.
    const MaskComponent& stored() { return model().activeJob()->recipe.maskLayers.at(0).components.at(0); }
    // Tests compare this with a count taken just before the action, so steps left by the
    // preparation do not matter.
    std::size_t steps() { return model().undoStack().size(); }
    // Presses just right of the centre, moves right in steps of 15 pixels and releases 10 pixels
    // from the edge. On a slider 300 wide that is a press at 154, nine moves from 160 to 280 and a
    // release at 290. The many moves matter: they give one gesture several changes, which must
    // still end as one undo step.
    void drag(SliderRow& row)
    {
        TrackSlider& slider = row.slider();
        const int y = slider.height() / 2;
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(slider.width() / 2 + 4, y));
        for (int x = slider.width() / 2 + 10; x < slider.width() - 10; x += 15)
            QTest::mouseMove(&slider, QPoint(x, y));
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.width() - 10, y));
    }

    test::ShellTestBench bench;
    // Declared after the bench and so destroyed before it: the editors, being the window's
    // children, go while the model they refer to is still alive.
    QWidget window;
    brisane::Uuid frame;
    Uuid layerID;
    Uuid componentID;
};

TEST_F(RangeEditorsTest, TheLuminanceEditorShowsTheFormOfItsRangeVersion)
{
    LuminanceRangeEditor& editor = makeEditor<LuminanceRangeEditor>();
    // The labels of both forms together, so that each comparison also proves the absence of the
    // other form's sliders.
    const auto all = {"Lower", "Upper", "Low Feather", "High Feather", "Dark Extend", "Light Extend", "Low Fade",
                      "High Fade"};

    // A new component carries no range version here and therefore gets the legacy form, which has
    // neither a sample count nor an empty note.
    show(editor, MaskComponent(MaskKind::luminanceRange));
    EXPECT_EQ(sliderLabels(all, editor), QStringList({"Lower", "Upper", "Low Feather", "High Feather"}));
    EXPECT_TRUE(editor.pickButton().isVisible());
    EXPECT_TRUE(editor.pickButton().toolTip().endsWith("Each sample adds to the range this component already holds."));
    EXPECT_EQ(editor.pickButton().property("symbol").toString(), ":/icons/eyedropper-halffull.svg");
    // A missing resource would still leave a plausible path in the property checked above, but its
    // icon would give a null pixmap.
    EXPECT_FALSE(editor.pickButton().icon().pixmap(16, 16).isNull()) << "the symbol is in the program";
    EXPECT_FALSE(editor.countHeader().isVisible());
    EXPECT_FALSE(editor.emptyNote().isVisible());

    MaskComponent legacy(MaskKind::luminanceRange);
    legacy.rangeLower = 0.2;
    legacy.rangeUpper = 0.5;
    show(editor, legacy);
    // Calls the slider's callback directly, as a user's choice would. The 0.8 asked for is above
    // the upper bound of 0.5, so 0.5 is stored, and the number box must show the stored value and
    // not the requested one.
    editor.slider("Lower")->slider().onValueChosen(0.8);
    EXPECT_EQ(stored().rangeLower, 0.5) << "Lower never passes Upper";
    EXPECT_EQ(editor.slider("Lower")->valueBox().text(), "0.5");

    MaskComponent newer(MaskKind::luminanceRange);
    // An unknown version hides the controls as well as showing the notice, so a component whose
    // rules the editor cannot read is not edited through them.
    newer.rangeSemanticsVersion = "range-mask-contribution-union-lstar-d65-v9";
    show(editor, newer);
    EXPECT_TRUE(editor.newerVersionNotice().isVisible());
    EXPECT_FALSE(editor.pickButton().isVisible());
    EXPECT_TRUE(sliderLabels(all, editor).isEmpty());
    EXPECT_TRUE(editor.contributionRows().empty());

    MaskComponent lightness(MaskKind::luminanceRange);
    lightness.rangeSemanticsVersion = editorsVersion3;
    // Makes the list present but empty, which is different from having no list: the component then
    // has contributions in principle, none sampled yet, and the empty note is due.
    lightness.luminanceRangeContributions.emplace();
    show(editor, lightness);
    EXPECT_FALSE(editor.newerVersionNotice().isVisible());
    EXPECT_TRUE(editor.emptyNote().isVisible());
    EXPECT_EQ(editor.emptyNote().text(), "No tones sampled. This component selects nothing.");
    EXPECT_EQ(sliderLabels(all, editor), QStringList({"Dark Extend", "Light Extend", "Low Fade", "High Fade"}));
    // Bounds and format are in shown units, 100 for a stored extension of 1.
    EXPECT_EQ(editor.slider("Dark Extend")->slider().upperBound(), 100);
    EXPECT_EQ(editor.slider("Dark Extend")->spec().format, "%+.0f");
    EXPECT_TRUE(editor.pickButton().toolTip().endsWith("Every sample adds to this range."));
}

TEST_F(RangeEditorsTest, ContributionRowsAreTitledByPositionAndKeptByIdWhenOneIsRemoved)
{
    LuminanceRangeEditor& editor = makeEditor<LuminanceRangeEditor>();
    MaskComponent component(MaskKind::luminanceRange);
    component.rangeSemanticsVersion = editorsVersion2;
    // One contribution of each title kind, the first with its bounds reversed, so the detail must
    // read 0.20 to 0.60.
    component.luminanceRangeContributions = std::vector{
        band(std::nullopt, 0.6, 0.2), band(brisane::MaskRangeSourcePoint{0.2, 0.2}, 0.3, 0.4),
        band(brisane::MaskRangeSourceRectangle{0.1, 0.1, 0.3, 0.3}, 0.05, 0.5)};
    show(editor, component);
    EXPECT_EQ(editor.countHeader().countText().text(), "3 samples");
    EXPECT_EQ(editor.countHeader().countText().accessibleName(), "3 samples taken");
    EXPECT_EQ(titles(editor), QStringList({"Previous Range", "Point 2", "Rectangle 3"}));
    std::vector<RangeSampleRow*> rows = editor.contributionRows();
    EXPECT_EQ(rows[0]->detail().text(), QString::fromUtf8("0.20\u20130.60"));
    EXPECT_EQ(rows[0]->removeButton().accessibleName(), "Remove previous range luminance contribution");
    EXPECT_EQ(rows[1]->removeButton().toolTip(), "Remove this sampled contribution");

    // Kept to compare addresses later: a rebuilt row could show the same text, but it would not be
    // the same widget.
    RangeSampleRow* rectangle = rows[2];
    const std::size_t before = steps();
    QTest::mouseClick(&rows[0]->removeButton(), Qt::LeftButton);
    // The rows are fetched again because the first removal shifted them; index 0 is now the former
    // "Point 2". After both clicks the rectangle has moved from index 2 to 0, hence its new
    // number.
    QTest::mouseClick(&editor.contributionRows()[0]->removeButton(), Qt::LeftButton);
    EXPECT_EQ(steps(), before + 2) << "each removal is its own step";
    EXPECT_EQ(titles(editor), QStringList({"Rectangle 1"})) << "renumbered";
    EXPECT_EQ(editor.contributionRows()[0], rectangle) << "the row lives on with its contribution";
    EXPECT_EQ(editor.countHeader().countText().text(), "1 sample");

    EXPECT_EQ(buttonLookOf(&editor.countHeader().clearButton()), ButtonLookKind::action) << "Clear Samples";
    QTest::mouseClick(&editor.countHeader().clearButton(), Qt::LeftButton);
    EXPECT_TRUE(editor.contributionRows().empty());
    EXPECT_FALSE(editor.countHeader().isVisible());
    EXPECT_TRUE(editor.emptyNote().isVisible());
    // The argument false asks for undo. Only the clearing is taken back, so the rectangle returns
    // while the two contributions removed earlier stay away.
    model().undoOrRedo(false);
    EXPECT_EQ(titles(editor), QStringList({"Rectangle 1"})) << "one undo brings the cleared samples back";
}

// The count and the details are in the system font, the titles' face (a fully monospaced face is
// not), with digits of equal advance: a detail of ones is as wide as one of eights.
TEST_F(RangeEditorsTest, CountsAndDetailsAreInTheSystemFontWithDigitsOfEqualAdvance)
{
    LuminanceRangeEditor& editor = makeEditor<LuminanceRangeEditor>();
    MaskComponent component(MaskKind::luminanceRange);
    component.rangeSemanticsVersion = editorsVersion2;
    // Both details have the same number of characters and differ only in their digits. In a
    // proportional face a one is usually narrower than an eight, so equal widths later on point to
    // tabular digits.
    component.luminanceRangeContributions = std::vector{band(brisane::MaskRangeSourcePoint{0.2, 0.2}, 0.11, 0.11),
                                                        band(brisane::MaskRangeSourcePoint{0.4, 0.4}, 0.88, 0.88)};
    show(editor, component);
    const std::vector<RangeSampleRow*> rows = editor.contributionRows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[1]->detail().text(), QString::fromUtf8("0.88\u20130.88"));
    // QFontInfo describes the font really in use after matching, whereas QFont would merely repeat
    // what was asked for.
    const QFontInfo title(rows[0]->title().font());
    for (const QLabel* label : {&editor.countHeader().countText(), &rows[0]->detail(), &rows[1]->detail()}) {
        const QFontInfo face(label->font());
        EXPECT_EQ(face.family(), title.family()) << label->text().toStdString();
        EXPECT_FALSE(face.fixedPitch()) << label->text().toStdString();
        // The expected size follows the inspector's scale, so the check holds at other scales too;
        // the tolerance absorbs rounding in the conversion.
        EXPECT_NEAR(logicalSizeOfFont(label->font(), label), 10 * inspectorScale(), 0.01) << label->text().toStdString();
    }
    EXPECT_EQ(rows[0]->detail().sizeHint().width(), rows[1]->detail().sizeHint().width());
}

TEST_F(RangeEditorsTest, ExtendAndFadeFollowTheirRulesAndEachDragIsOneUndoStep)
{
    LuminanceRangeEditor& editor = makeEditor<LuminanceRangeEditor>();
    MaskComponent component(MaskKind::luminanceRange);
    component.rangeSemanticsVersion = editorsVersion3;
    component.luminanceRangeContributions = std::vector{band(brisane::MaskRangeSourcePoint{0.5, 0.5}, 0.2, 0.45)};
    show(editor, component);
    EXPECT_EQ(editor.contributionRows()[0]->detail().text(), QString::fromUtf8("L 20\u201345"));
    // The extension must start absent, otherwise the checks below could not tell a value read as
    // zero from one stored as zero.
    ASSERT_FALSE(stored().luminanceRangeLowExpansion.has_value());
    SliderRow& dark = *editor.slider("Dark Extend");
    EXPECT_EQ(dark.valueBox().text(), "0") << "an absent extension reads as the centre";
    dark.slider().onValueChosen(0.3);
    // 0.3 is less than half a unit on the 0 to 100 scale, so exactly 0 is stored. Choosing a value
    // also turns the absent extension into a present one.
    EXPECT_EQ(stored().luminanceRangeLowExpansion, 0.0) << "inside the dead zone, and now present";
    dark.slider().onValueChosen(37);
    // 37 divided by the scale of 100; the fade below goes the same way, from 40 to 0.4.
    EXPECT_DOUBLE_EQ(stored().luminanceRangeLowExpansion.value(), 0.37);
    editor.slider("High Fade")->slider().onValueChosen(40);
    EXPECT_DOUBLE_EQ(stored().rangeHighFeather, 0.4) << "stored divided by the scale";

    // The callbacks above have just edited the recipe. Clearing the date keeps the drag from being
    // joined to those edits, so the count that follows measures the drag alone.
    model().setLastRecipeEditDate(std::nullopt);
    const std::size_t before = steps();
    drag(*editor.slider("Light Extend"));
    EXPECT_GT(stored().luminanceRangeHighExpansion.value_or(0), 0);
    EXPECT_EQ(steps(), before + 1) << "one drag, one step";
    // No date is cleared before this second drag: the end of the first gesture is itself enough to
    // separate the two steps, however quickly they follow.
    drag(*editor.slider("Low Fade"));
    EXPECT_EQ(steps(), before + 2) << "the next drag starts another";
    // The release has to close the gesture; one left open would let a later change join the
    // finished drag.
    EXPECT_FALSE(model().rangeMaskSliderGesture().has_value());
}

TEST_F(RangeEditorsTest, ThePickingButtonFollowsTheSessionOfItsLayerAndComponentAndReopensIt)
{
    model().setActiveTool(WorkspaceModel::Tool::mask);
    LuminanceRangeEditor& editor = makeEditor<LuminanceRangeEditor>();
    MaskComponent component(MaskKind::luminanceRange);
    component.rangeSemanticsVersion = editorsVersion2;
    component.luminanceRangeContributions.emplace();
    show(editor, component);
    EXPECT_EQ(editor.pickButton().text(), "Pick Luminance");
    EXPECT_EQ(buttonLookOf(&editor.pickButton()), ButtonLookKind::action);
    EXPECT_EQ(restingForegroundOf(&editor.pickButton()), Palette::textPrimary);
    // The symbol as it rests, the pointer away from the button wherever the window opened.
    const auto restingSymbol = [&editor] {
        // Qt sets this attribute while the pointer is over a widget, and a hovered button may be
        // drawn in another colour.
        editor.pickButton().setAttribute(Qt::WA_UnderMouse, false);
        return test::drawnSymbolColour(editor.pickButton());
    };
    EXPECT_TRUE(test::isNearColour(restingSymbol(), Palette::textPrimary, 3)) << "the eyedropper in the label's grey";

    WorkspaceModel::RangeMaskEditingSession other;
    other.jobID = frame;
    other.kind = MaskKind::luminanceRange;
    // The session matches the editor in job, kind and component and differs in the layer alone, so
    // a comparison by component id would wrongly light the button.
    other.layerID = Uuid::random();
    other.componentID = componentID;
    model().setRangeMaskEditing(other);
    EXPECT_EQ(editor.pickButton().text(), "Pick Luminance") << "the same component id under another layer";

    // The click replaces the session of the other layer with one for this editor's own layer and
    // component.
    QTest::mouseClick(&editor.pickButton(), Qt::LeftButton);
    ASSERT_TRUE(model().rangeMaskEditing().has_value());
    EXPECT_EQ(model().rangeMaskEditing()->layerID, layerID);
    EXPECT_EQ(model().rangeMaskEditing()->componentID, componentID);
    EXPECT_EQ(editor.pickButton().text(), QString::fromUtf8("Picking Luminance\u2026"));
    EXPECT_EQ(restingForegroundOf(&editor.pickButton()), (SRGBColor{140, 203, 218})) << "its label light blue";
    EXPECT_TRUE(test::isNearColour(restingSymbol(), Palette::accentLight, 3)) << "and its eyedropper";
    // Copied by value, since the next click replaces the session it is read from. Layer and
    // component stay the same, so the generation is what tells a reopened session from one left
    // untouched.
    const Uuid generation = model().rangeMaskEditing()->generation;
    QTest::mouseClick(&editor.pickButton(), Qt::LeftButton);
    ASSERT_TRUE(model().rangeMaskEditing().has_value()) << "pressed while picking it never ends the sampling";
    EXPECT_NE(model().rangeMaskEditing()->generation, generation) << "it opens afresh";
}

TEST_F(RangeEditorsTest, TheColourEditorAsksForAColourNegativeAndShowsItsFormsOtherwise)
{
    ColorRangeEditor& editor = makeEditor<ColorRangeEditor>();
    MaskComponent newer(MaskKind::colorRange);
    // This version would bring up the newer-version notice for a colour negative, so the
    // black-and-white check shows which of the two reasons wins.
    newer.rangeSemanticsVersion = editorsVersion3;
    setFilmType(brisane::FilmType::blackAndWhite);
    show(editor, newer);
    EXPECT_TRUE(editor.filmTypeSentence().isVisible());
    EXPECT_EQ(editor.filmTypeSentence().text(), "Color Range is unavailable for a B&W conversion. Use Luminance Range.");
    EXPECT_FALSE(editor.newerVersionNotice().isVisible()) << "the film type comes first";
    EXPECT_FALSE(editor.pickButton().isVisible());
    // The slider is not built at all in this state, so code asking for it by label must be ready
    // for null.
    EXPECT_EQ(editor.slider("Feather"), nullptr);

    // The component is not shown again after this change or the next; the open editor follows the
    // model's film type alone.
    setFilmType(brisane::FilmType::automatic);
    EXPECT_EQ(editor.filmTypeSentence().text(), "Color Range needs a Color Negative conversion. Wait for the "
                                                "film-type analysis, or choose Color Negative.");
    setFilmType(brisane::FilmType::colorNegative);
    EXPECT_FALSE(editor.filmTypeSentence().isVisible()) << "the sentence goes as soon as the frame is colour";
    EXPECT_TRUE(editor.newerVersionNotice().isVisible()) << "the third version is unreadable for colour";
    EXPECT_EQ(editor.newerVersionNotice().text(), QString(newerRangeVersionText));

    MaskComponent legacy(MaskKind::colorRange);
    show(editor, legacy);
    EXPECT_EQ(editor.emptyNote().text(), "No color samples. This component selects nothing.");
    EXPECT_TRUE(editor.emptyNote().isVisible());
    EXPECT_TRUE(editor.pickButton().toolTip().endsWith("Each sample adds to the colors this component already holds."));
    EXPECT_EQ(editor.pickButton().text(), "Add Color Samples");
    EXPECT_EQ(editor.pickButton().property("symbol").toString(), ":/icons/eyedropper.svg");
    ASSERT_NE(editor.slider("Tolerance"), nullptr);
    ASSERT_NE(editor.slider("Feather"), nullptr);
    // The list of sliders is in the order they were added, so its last entry tells the position
    // that a lookup by label could not.
    EXPECT_EQ(editor.sliders().back()->spec().label, "Feather") << "Feather comes last";

    brisane::MaskColorSample sample;
    sample.lightness = 52.04;
    sample.a = 3.14;
    sample.b = -7.46;
    legacy.colorSamples = {sample, sample};
    // Both entries are copies of one sample and share its id; the second gets its own so that they
    // can be told apart.
    legacy.colorSamples[1].id = Uuid::random();
    show(editor, legacy);
    std::vector<LegacyColorSampleRow*> rows = editor.legacySampleRows();
    ASSERT_EQ(rows.size(), 2u);
    // Row index 1 is shown as 2, and the values are rounded to one decimal: 52.04 to 52.0, 3.14 to
    // 3.1 and -7.46 to -7.5.
    EXPECT_EQ(rows[1]->text().text(), "2  L 52.0  a +3.1  b -7.5");
    EXPECT_EQ(rows[1]->removeButton().accessibleName(), "Remove color sample 2");
    ASSERT_NE(editor.legacyClearButton(), nullptr);
    QTest::mouseClick(editor.legacyClearButton(), Qt::LeftButton);
    EXPECT_TRUE(stored().colorSamples.empty());
    EXPECT_TRUE(editor.legacySampleRows().empty());
}

TEST_F(RangeEditorsTest, WidenKeepsItsDeadZoneAndClearingKeepsWidenAndFeather)
{
    ColorRangeEditor& editor = makeEditor<ColorRangeEditor>();
    MaskComponent component(MaskKind::colorRange);
    component.rangeSemanticsVersion = editorsVersion2;
    // The second contribution has no representative colours and still gets a row, a number and a
    // detail of "0 colors".
    component.colorRangeContributions = std::vector{colours(brisane::MaskRangeSourcePoint{0.3, 0.3}, 1, 12.4),
                                                    colours(brisane::MaskRangeSourceRectangle{0.1, 0.1, 0.2, 0.2}, 0, 7.6)};
    component.colorFeather = 30;
    show(editor, component);
    EXPECT_EQ(titles(editor), QStringList({"Point 1", "Rectangle 2"}));
    EXPECT_EQ(editor.contributionRows()[0]->detail().text(), QString::fromUtf8("1 color \u00b7 base \u0394E 12"));
    EXPECT_EQ(editor.contributionRows()[1]->detail().text(), QString::fromUtf8("0 colors \u00b7 base \u0394E 8"));
    EXPECT_EQ(editor.contributionRows()[1]->removeButton().accessibleName(), "Remove rectangle 2 color contribution");
    SliderRow& widen = *editor.slider("Widen");
    // 0.4 falls in the dead zone and stores 0, while 299.6 lies inside the limit of 300 and keeps
    // its fraction. It comes last on purpose, as the value the clearing below must leave alone.
    for (auto [shown, expected] : {std::pair{0.4, 0.0}, {-120.0, -120.0}, {299.6, 299.6}}) {
        widen.slider().onValueChosen(shown);
        EXPECT_EQ(stored().colorRangeExpansion, expected) << shown;
    }
    QTest::mouseClick(&editor.countHeader().clearButton(), Qt::LeftButton);
    // The list stays present and becomes empty, so the component keeps its contribution form;
    // value() would throw if the list had been removed instead.
    EXPECT_TRUE(stored().colorRangeContributions.value().empty());
    EXPECT_EQ(stored().colorRangeExpansion, 299.6);
    EXPECT_EQ(stored().colorFeather, 30);
    EXPECT_EQ(editor.emptyNote().text(), "No colors sampled. This component selects nothing.");
}

}  // namespace
}  // namespace quessel
