// Refine with Brush on a layer row (select, then brush on, then every mask tool ended) and the
// paint switch of a brush component's row.

#include <gtest/gtest.h>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using brisane::MaskCombineMode;
using brisane::MaskBrushStroke;
using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using brisane::Uuid;
using Tool = WorkspaceModel::Tool;

// Clicks through the two brush switches of the mask panel and checks which layer is selected,
// which component the canvas tool targets and how many undo steps result. Refinement works on a
// layer: it takes the last component if that is an empty brush and otherwise appends a new one.
// The paint switch works on a component that already exists and leaves the recipe alone. The
// single stroke given to this brush is what makes it count as painted, so refinement will not
// reuse it.
MaskComponent paintedBrush()
{
    MaskComponent brush(MaskKind::brush);
    MaskBrushStroke stroke;
    stroke.points = {{0.5, 0.5}};
    brush.brushStrokes.push_back(stroke);
    return brush;
}

class BrushRefinementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        model().setSelectedJobIDs({frame});
        model().setActiveJobID(frame);
    }

    WorkspaceModel& model() { return bench.model(); }
    // Reads the live layers of the only frame, so each call sees what the last action left.
    const std::vector<MaskLayer>& layers() { return model().jobs()[0].recipe.maskLayers; }
    // Replaces the whole layer list directly in the job. This adds no undo step, which lets the
    // tests count steps from an empty stack.
    void setLayers(std::vector<MaskLayer> layers)
    {
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = std::move(layers); });
    }
    // Gives nullopt both when no canvas tool is active and when the active tool has no component.
    std::optional<Uuid> brushComponent()
    {
        const auto& tool = model().activeMaskCanvasTool();
        return tool ? tool->componentID : std::nullopt;
    }

    test::ModelTestBench bench;
    Uuid frame;
};

TEST_F(BrushRefinementTest, TheFirstClickSelectsTheSecondPutsTheBrushOnTheThirdEndsTheMaskTools)
{
    MaskLayer layer{"Sky"};
    layer.components = {MaskComponent(MaskKind::sky)};
    const MaskLayer other{"Other"};
    setLayers({layer, other});
    // The other layer starts out selected, so the first click has to move the selection to be
    // noticed.
    model().setSelectedMaskLayerID(other.id);

    model().toggleBrushRefine(layer.id);
    EXPECT_EQ(model().selectedMaskLayerID(), layer.id);
    EXPECT_EQ(model().activeTool(), Tool::mask);
    EXPECT_FALSE(model().activeMaskCanvasTool()) << "the first click only selects";
    EXPECT_EQ(layers()[0].components.size(), 1u);

    // Any value other than 1.0 would do; it makes the reset for the newly added empty brush
    // visible.
    model().setMaskBrushIntensity(0.4);
    model().toggleBrushRefine(layer.id);
    ASSERT_EQ(layers()[0].components.size(), 2u);
    const MaskComponent& added = layers()[0].components[1];
    EXPECT_EQ(added.kind, MaskKind::brush);
    EXPECT_EQ(added.mode, MaskCombineMode::add);
    EXPECT_EQ(brushComponent(), added.id);
    EXPECT_TRUE(model().isBrushActive(layer.id));
    EXPECT_EQ(model().maskBrushIntensity(), 1.0);
    // Appending the component is the one recipe edit of the two clicks; selecting the layer adds
    // no step.
    EXPECT_EQ(model().undoStack().size(), 1u);

    model().toggleBrushRefine(layer.id);
    EXPECT_FALSE(model().activeMaskCanvasTool());
    EXPECT_FALSE(model().isBrushActive(layer.id));
    // Ending the tools leaves the still empty brush in the layer, ready to be reused by a later
    // refinement.
    EXPECT_EQ(layers()[0].components.size(), 2u);
    EXPECT_EQ(model().undoStack().size(), 1u);
}

TEST_F(BrushRefinementTest, AnEmptyTrailingBrushIsReusedAndALayerWithoutComponentsGetsNone)
{
    struct Case {
        const char* what;
        std::vector<MaskComponent> components;
        std::size_t componentsAfter;
        bool brushOn;
    };
    const MaskComponent empty(MaskKind::brush);
    // Only a brush that is both empty and last is reused. {sky, empty} stays at 2, {painted} grows
    // to 2, and {empty, sky} grows to 3 because its empty brush is not at the end.
    const Case cases[] = {
        {"an empty trailing brush", {MaskComponent(MaskKind::sky), empty}, 2, true},
        {"a painted trailing brush", {paintedBrush()}, 2, true},
        {"an empty brush not last", {empty, MaskComponent(MaskKind::sky)}, 3, true},
        {"no components", {}, 0, false},
    };
    for (const Case& c : cases) {
        MaskLayer layer{"Layer"};
        layer.components = c.components;
        setLayers({layer});
        model().setSelectedMaskLayerID(layer.id);
        // Switches off the tool of the previous case, so a brush found below was turned on by this
        // one.
        model().setActiveMaskCanvasTool(std::nullopt);

        model().beginBrushRefinement(layer.id);

        EXPECT_EQ(layers()[0].components.size(), c.componentsAfter) << c.what;
        if (!c.brushOn) {
            EXPECT_FALSE(model().activeMaskCanvasTool()) << c.what;
            // The layer has no components here, and `back()` on an empty vector is undefined.
            continue;
        }
        EXPECT_EQ(brushComponent(), layers()[0].components.back().id) << c.what;
        EXPECT_EQ(model().activeBrushComponentID(), layers()[0].components.back().id) << c.what;
    }
    // The last case left no tool active, so these calls must not turn one on.
    model().beginBrushRefinement(Uuid::random());
    model().toggleBrushRefine(Uuid::random());
    EXPECT_FALSE(model().activeMaskCanvasTool()) << "an unknown layer";
}

TEST_F(BrushRefinementTest, ThePaintSwitchTurnsTheBrushOffOnItsTargetAndMovesItElsewhere)
{
    MaskLayer layer{"Brushes"};
    layer.components = {paintedBrush(), paintedBrush()};
    MaskLayer other{"Other"};
    other.components = {paintedBrush()};
    setLayers({layer, other});
    // The model holds copies of these layers with the same ids, so the local objects can go on
    // naming them.
    const Uuid first = layer.components[0].id;
    const Uuid second = layer.components[1].id;

    model().toggleBrushOnComponent(layer.id, first);
    EXPECT_EQ(model().activeBrushTarget(), (WorkspaceModel::BrushTarget{layer.id, first}));
    model().toggleBrushOnComponent(layer.id, second);
    EXPECT_EQ(model().activeBrushTarget(), (WorkspaceModel::BrushTarget{layer.id, second})) << "moved";
    // Here the layer and the component both change, and one click is enough even though the brush
    // is on elsewhere.
    model().toggleBrushOnComponent(other.id, other.components[0].id);
    EXPECT_EQ(model().activeBrushTarget(), (WorkspaceModel::BrushTarget{other.id, other.components[0].id}));
    EXPECT_EQ(model().selectedMaskLayerID(), other.id) << "the other layer is selected with it";
    model().toggleBrushOnComponent(other.id, other.components[0].id);
    EXPECT_FALSE(model().activeBrushTarget()) << "off";
    EXPECT_FALSE(model().activeMaskCanvasTool());
    EXPECT_TRUE(model().undoStack().empty()) << "the switch edits no recipe";
}

}  // namespace
}  // namespace quessel
