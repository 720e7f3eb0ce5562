// The mask tool's row of the canvas's hint bar: a people or object session's guidance (its error
// once it failed), the range session's hint with its message (red
// for an error), the brush and no-brush texts, and the two texts of a pending linear placement,
// read as stored.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QLabel>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/canvas/CanvasHintBar.h"
#include "app/canvas/CanvasHints.h"
#include "app/canvas/PreviewView.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "support/workspace/SemanticSessionFixture.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/masks/PersonAndObjectChoices.h"
#include "app/workspace/masks/RangeMaskSession.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "app/shell/CanvasToolLayers.h"
#include "shell/ShellTestBench.h"

namespace quessel {
namespace {

using brisane::Uuid;

// Walks one canvas through the states of the mask tool and after each compares the hint bar's
// labels, text and tone, with what that state should show. The steps share one model and depend on
// their order: the brush chosen early stays chosen, so its text is what must come back whenever a
// placement or session laid over it ends. Each such state is therefore cleared before the next is
// set.
struct Shown {
    std::string text;
    CanvasHint::Tone tone;
};

// Reads the labels in the bar's order. The tone is kept on each label as an integer property, and
// a label without it would read as 0 rather than fail.
std::vector<Shown> shown(const CanvasHintBar& bar)
{
    std::vector<Shown> texts;
    for (QLabel* label : bar.labels())
        texts.push_back({label->text().toStdString(), static_cast<CanvasHint::Tone>(label->property("hintTone").toInt())});
    return texts;
}

TEST(MaskHintRow, FollowsTheRangeSessionTheBrushAndThePlacement)
{
    test::ShellTestBench bench;
    WorkspaceModel& model = bench.model();
    PreviewView view{model, makeCanvasToolLayers};
    view.resize(900, 600);
    view.show();
    const Uuid frame = bench.workspace.addFrame("/scans/a.tif");
    model.selectFrames({frame});
    brisane::MaskLayer layer{"Brush"};
    layer.components = {brisane::MaskComponent(brisane::MaskKind::brush)};
    // The recipe gets a copy, and the local layer stays in use below for its identifiers, which
    // must match the stored ones.
    model.modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[*model.jobIndex(frame)].recipe.maskLayers = {layer}; });
    model.setActiveTool(WorkspaceModel::Tool::mask);
    model.setSelectedMaskLayerID(layer.id);
    const CanvasHintBar& bar = view.hintBar();
    using Tone = CanvasHint::Tone;

    const auto only = [](const char* text) { return std::vector<Shown>{{text, Tone::hint}}; };
    // The size assertion leaves only this lambda, which keeps the loop from indexing past the
    // shorter list; the test then goes on with its next step. The label passed in names the step
    // in a failure.
    const auto expectShown = [&](const std::vector<Shown>& expected, const char* what) {
        const std::vector<Shown> texts = shown(bar);
        ASSERT_EQ(texts.size(), expected.size()) << what;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].text, expected[i].text) << what;
            EXPECT_EQ(texts[i].tone, expected[i].tone) << what;
        }
    };

    // A mask layer is selected but no canvas tool is set, and that alone does not bring up the
    // brush text.
    expectShown(only("Select a mask in the inspector. Drag the handles to place gradients"), "no brush");
    model.setActiveMaskCanvasTool(EditorMaskCanvasTool{EditorMaskCanvasTool::Kind::brush, layer.id, layer.components[0].id});
    expectShown(only("Paint on the image to build the mask"), "the brush");

    // A placement read as stored: its layer need not exist.
    model.setPendingLinearPlacement(WorkspaceModel::LinearPlacement{Uuid::random(), Uuid::random(), std::nullopt});
    expectShown(only("Click where the effect is at full strength"), "a placement waiting for its first point");
    // Only the point differs from the placement before: without one the row asks for the first
    // click, with one it asks for the second.
    model.setPendingLinearPlacement(
        WorkspaceModel::LinearPlacement{Uuid::random(), Uuid::random(), brisane::Point{0.2, 0.3}});
    expectShown(only("The gradient follows the mouse. Click where it fades to nothing"), "a placement under way");
    model.setPendingLinearPlacement(std::nullopt);

    WorkspaceModel::RangeMaskEditingSession session;
    session.jobID = frame;
    session.layerID = layer.id;
    model.setRangeMaskEditing(session);
    // The expected text comes from the function itself, so rewording it does not break the test.
    // The check for empty text catches a session that offers no hint at all.
    const std::string hint = rangeSamplingHint(model).value_or("");
    EXPECT_FALSE(hint.empty());
    expectShown({{hint, Tone::hint}}, "a range session");
    model.setRangeMaskMessage("The sample could not be measured.");
    // The message and its error flag are set separately, so the bar is read only after both. The
    // error adds a second label in its own tone and leaves the hint's tone alone.
    model.setRangeMaskMessageIsError(true);
    expectShown({{hint, Tone::hint}, {"The sample could not be measured.", Tone::error}}, "with an error");
    model.setRangeMaskMessage("Sample added.");
    model.setRangeMaskMessageIsError(false);
    expectShown({{hint, Tone::hint}, {"Sample added.", Tone::hint}}, "with a message");
    // The last message is not cleared here, so this also checks that its label goes away with the
    // session.
    model.setRangeMaskEditing(std::nullopt);
    expectShown(only("Paint on the image to build the mask"), "the session ended");

    // A people session shows its guidance, the same text as its chooser, before everything else.
    WorkspaceModel::SemanticMaskEditingSession people =
        test::semanticSessionWith({WorkspaceModel::SemanticMaskEditIntent::CreateLayer{}});
    people.id = Uuid::random();
    people.jobID = frame;
    people.kind = brisane::MaskKind::person;
    model.setSemanticMaskEditing(people);
    // The guidance is checked at its source and then in the bar, so a failure tells whether the
    // text or its display is wrong.
    EXPECT_EQ(semanticMaskGuidance(model), "Analyzing the converted positive…");
    expectShown(only("Analyzing the converted positive…"), "a people session");
    // Once its analysis failed the session says so, in red, instead of still analysing.
    model.modifySemanticMaskEditing([](std::optional<WorkspaceModel::SemanticMaskEditingSession>& open) {
        // The session was set just above, so the optional holds a value here. Unlike the range
        // session's message, this one replaces the guidance, leaving a single label.
        open->message = "Instance analysis failed: no detector";
        open->messageIsError = true;
    });
    expectShown({{"Instance analysis failed: no detector", Tone::error}}, "a failed people session");
    model.setSemanticMaskEditing(std::nullopt);
    expectShown(only("Paint on the image to build the mask"), "the people session ended");

    model.setActiveTool(std::nullopt);
    // Without a tool the bar itself is hidden; isHidden reads the widget's own state, not whether
    // its window happens to be on screen.
    EXPECT_TRUE(bar.isHidden());
}

}  // namespace
}  // namespace quessel
