// Adding mask layers (the add menu) and mask components (a layer's Add to, Intersect and Exclude
// From submenus): the new component of each kind, the tool state afterwards, the sessions that
// people, objects and colour ranges open instead, and what a missing frame or layer does.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/FilmType.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/MaskRangeSemanticsV3.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "app/scene/RVSemanticMask.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/SemanticSessionFixture.h"

namespace quessel {
namespace {

using brisane::ConversionPreviewState;
using brisane::MaskCombineMode;
using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using brisane::Uuid;
using Strings = std::vector<std::string>;
using Tool = WorkspaceModel::Tool;

// What a kind leaves behind once added.
enum class After { maskTool, placement, brush, rangeSession, peopleSession, colorSession };

// One row of the table that drives both the layer test and the component test. For each kind the
// tests first put the model into a state the add must change, then add the kind and compare the
// result with the row. Kinds that edit the recipe at once are checked for the new component, one
// more undo step and the tool state in `after`. Kinds that open a session must leave the layers
// and the undo stack as they were.
struct KindCase {
    MaskKind kind;
    const char* layerName;  // empty: made by a session
    After after;
};

// The names are what a new layer is expected to be called; `buildings` is the one whose name
// differs from its kind. Person, object and colour range have no name because adding them makes no
// layer yet.
const KindCase kindCases[] = {
    {MaskKind::subject, "Subject", After::maskTool},
    {MaskKind::background, "Background", After::maskTool},
    {MaskKind::sky, "Sky", After::maskTool},
    {MaskKind::person, "", After::peopleSession},
    {MaskKind::object, "", After::peopleSession},
    {MaskKind::linearGradient, "Linear Gradient", After::placement},
    {MaskKind::radialGradient, "Radial Gradient", After::maskTool},
    {MaskKind::brush, "Brush", After::brush},
    {MaskKind::luminanceRange, "Luminance Range", After::rangeSession},
    {MaskKind::colorRange, "", After::colorSession},
    {MaskKind::land, "Land", After::maskTool},
    {MaskKind::water, "Water", After::maskTool},
    {MaskKind::vegetation, "Vegetation", After::maskTool},
    {MaskKind::buildings, "Built Environment", After::maskTool},
};

// The fields a new component of the kind sets beyond the defaults.
void expectKindOverrides(const MaskComponent& component, MaskKind kind)
{
    // A fresh component of the same kind supplies the defaults to compare with.
    const MaskComponent plain(kind);
    if (kind == MaskKind::linearGradient) {
        // Start and end coincide at the centre of the image, so the gradient has no length until
        // it is placed.
        EXPECT_EQ(component.startX, 0.5);
        EXPECT_EQ(component.startY, 0.5);
        EXPECT_EQ(component.endX, 0.5);
        EXPECT_EQ(component.endY, 0.5);
    } else if (kind == MaskKind::luminanceRange) {
        EXPECT_EQ(component.rangeSemanticsVersion, "range-mask-contribution-union-lstar-d65-v3");
        // Present but empty is not the same as absent: the luminance list must exist with nothing
        // in it, while the colour list must not exist at all.
        ASSERT_TRUE(component.luminanceRangeContributions);
        EXPECT_TRUE(component.luminanceRangeContributions->empty());
        EXPECT_FALSE(component.colorRangeContributions);
        EXPECT_EQ(component.luminanceRangeLowExpansion, 0.0);
        EXPECT_EQ(component.luminanceRangeHighExpansion, 0.0);
        EXPECT_FALSE(component.colorRangeExpansion);
        EXPECT_EQ(component.rangeLowFeather, 0.05);
        EXPECT_EQ(component.rangeHighFeather, 0.05);
    } else if (brisane::isSceneElement(kind)) {
        // Checked separately because two empty lists would compare equal in the next line and hide
        // a kind without tokens.
        EXPECT_FALSE(component.semanticClassTokens.empty());
        EXPECT_EQ(component.semanticClassTokens, RVSemanticMask::allTokens(kind));
    } else {
        MaskComponent same = component;
        // Every component has an id of its own, and the mode is chosen by the caller, so both are
        // levelled before the comparison.
        same.id = plain.id;
        same.mode = plain.mode;
        EXPECT_EQ(same, plain) << "defaults only";
    }
    EXPECT_EQ(component.kind, kind);
    EXPECT_FALSE(component.inverted);
}

// Provides one active frame that accepts every kind of mask, plus helpers that open sessions
// directly without going through the add calls.
class MaskAddingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        model().setSelectedJobIDs({frame});
        model().setActiveJobID(frame);
        model().modifyJobs([](auto& jobs) {
            // A colour range is refused for black-and-white and automatic film, so the default
            // here is a film that takes it.
            jobs[0].recipe.filmType = brisane::FilmType::colorNegative;
            // Starts as converted so that the change to adjusted, made when a layer is added, can
            // be told from the initial state.
            jobs[0].previewState = ConversionPreviewState::converted();
        });
    }

    WorkspaceModel& model() { return bench.model(); }
    const std::vector<MaskLayer>& layers() { return model().jobs()[0].recipe.maskLayers; }
    void setLayers(std::vector<MaskLayer> layers)
    {
        // Writes straight into the job, with no undo step and no change of selection or tool.
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = std::move(layers); });
    }
    void openPeopleSession()
    {
        model().setSemanticMaskEditing(test::peopleSessionOn(frame));
    }
    // Pass a layer id to tie the session to that layer, or nullopt for a session that belongs to
    // none.
    void openRangeSession(std::optional<Uuid> layer)
    {
        WorkspaceModel::RangeMaskEditingSession session;
        session.jobID = frame;
        session.layerID = layer;
        model().setRangeMaskEditing(session);
    }
    // A people or object session opened on the frame for `kind`.
    bool peopleSessionOpened(MaskKind kind)
    {
        return model().semanticMaskEditing() && model().semanticMaskEditing()->kind == kind;
    }
    // What the people and object sessions analyse.
    void giveTheFrameAProxy()
    {
        model().modifyProxySources([&](auto& images) {
            // Eight grey bytes for an image 4 wide and 2 high; the content does not matter here,
            // only that the frame has a proxy.
            images[frame] = brisane::SegmentationService::grayMaskImage(std::vector<std::uint8_t>(8, 100), 4, 2);
        });
    }
    // The state a kind leaves behind; `layer` and `component` are the new ones, if any.
    void expectAfter(After after, const Uuid& layer, const Uuid& component, const char* what)
    {
        const auto& tool = model().activeMaskCanvasTool();
        switch (after) {
        case After::maskTool:
        // Both groups leave the canvas free of a brush and of a pending placement; what sets a
        // range session apart is checked after the switch.
        case After::rangeSession:
            EXPECT_FALSE(tool) << what << ": the brush ended";
            EXPECT_FALSE(model().pendingLinearPlacement()) << what;
            break;
        case After::placement:
            // The placement has to name exactly the new layer and component, which also proves
            // that a stale one left by the test was replaced.
            EXPECT_EQ(model().pendingLinearPlacement(), (WorkspaceModel::LinearPlacement{layer, component, std::nullopt}))
                << what;
            EXPECT_FALSE(tool) << what << ": the brush ended";
            break;
        case After::brush:
            EXPECT_EQ(tool, (EditorMaskCanvasTool{EditorMaskCanvasTool::Kind::brush, layer, component})) << what;
            EXPECT_EQ(model().activeBrushComponentID(), component) << what;
            // The callers set 0.3 beforehand, so 1.0 can only come from a reset.
            EXPECT_EQ(model().maskBrushIntensity(), 1.0) << what << ": reset for the empty component";
            EXPECT_FALSE(model().pendingLinearPlacement()) << what;
            break;
        // Session kinds do not reach this switch, because both callers go on to the next case
        // before calling here.
        default: break;
        }
        // Checked in both directions: a luminance range must have a session on the new component,
        // and after any other kind no range session may be open.
        if (after == After::rangeSession) {
            ASSERT_TRUE(model().rangeMaskEditing()) << what;
            EXPECT_EQ(model().rangeMaskEditing()->kind, MaskKind::luminanceRange) << what;
            EXPECT_EQ(model().rangeMaskEditing()->layerID, layer) << what;
            EXPECT_EQ(model().rangeMaskEditing()->componentID, component) << what;
        } else {
            EXPECT_FALSE(model().rangeMaskEditing()) << what;
        }
    }

    test::ModelTestBench bench;
    Uuid frame;
};

// --- Adding a layer ---

TEST_F(MaskAddingTest, EachKindAddsItsLayerOrOpensItsSession)
{
    // Without a proxy the person and object rows would have nothing to open their session on.
    giveTheFrameAProxy();
    for (const KindCase& c : kindCases) {
        const char* what = brisane::toString(c.kind).data();
        const MaskLayer earlier{"Earlier"};
        setLayers({earlier});
        // From here on the state is set to the opposite of what an add should leave: another tool,
        // a hidden overlay, a low intensity, and a placement and a brush that point at the earlier
        // layer. A value the add fails to touch then shows up below.
        model().setActiveTool(Tool::crop);
        model().setMaskOverlayVisible(false);
        model().setMaskBrushIntensity(0.3);
        model().setPendingLinearPlacement(WorkspaceModel::LinearPlacement{earlier.id, Uuid::random(), std::nullopt});
        model().setActiveMaskCanvasTool(EditorMaskCanvasTool{EditorMaskCanvasTool::Kind::brush, earlier.id, Uuid::random()});
        model().setRangeMaskEditing(std::nullopt);
        model().setSemanticMaskEditing(std::nullopt);
        model().clearNotYetBuiltCalls();
        // The undo stack grows from case to case, so each one counts from its own start.
        const std::size_t steps = model().undoStack().size();

        model().addMaskLayer(c.kind);

        if (c.after == After::peopleSession || c.after == After::colorSession) {
            EXPECT_EQ(layers().size(), 1u) << what << ": no layer until the session commits";
            EXPECT_EQ(model().undoStack().size(), steps) << what;
            // Compares two booleans, so it demands a session for person and object and also
            // forbids one for the colour range.
            EXPECT_EQ(peopleSessionOpened(c.kind), c.after == After::peopleSession) << what;
            if (c.after == After::peopleSession) {
                // The intent records what the commit will do; from the add menu that is a new
                // layer, while the component test expects an addition to an existing one.
                EXPECT_TRUE(std::holds_alternative<WorkspaceModel::SemanticMaskEditIntent::CreateLayer>(
                    model().semanticMaskEditing()->intent.value))
                    << what;
            }
            if (c.after == After::colorSession) {
                ASSERT_TRUE(model().rangeMaskEditing()) << what;
                EXPECT_TRUE(model().rangeMaskEditing()->createsLayer) << what;
                // No layer exists yet to point at, which is why the session carries `createsLayer`
                // instead.
                EXPECT_FALSE(model().rangeMaskEditing()->layerID) << what;
                EXPECT_EQ(model().rangeMaskEditing()->pendingMode, MaskCombineMode::add) << what;
            }
            continue;
        }
        // The new layer goes after the earlier one, so it is found at index 1.
        ASSERT_EQ(layers().size(), 2u) << what;
        const MaskLayer& added = layers()[1];
        EXPECT_EQ(added.name, c.layerName);
        ASSERT_EQ(added.components.size(), 1u) << what;
        expectKindOverrides(added.components[0], c.kind);
        // A layer's first component has nothing before it to subtract from or intersect with, so
        // its mode is add.
        EXPECT_EQ(added.components[0].mode, MaskCombineMode::add) << what;
        EXPECT_TRUE(added.enabled) << what;
        EXPECT_FALSE(added.inverted) << what;
        EXPECT_EQ(model().undoStack().size(), steps + 1) << what;
        EXPECT_EQ(model().selectedMaskLayerID(), added.id) << what;
        EXPECT_TRUE(model().maskOverlayVisible()) << what;
        EXPECT_EQ(model().activeTool(), Tool::mask) << what;
        EXPECT_EQ(model().jobs()[0].previewState, ConversionPreviewState::adjusted()) << what;
        EXPECT_TRUE(model().persistTask()) << what;
        expectAfter(c.after, added.id, added.components[0].id, what);
        // Puts the state back to converted, otherwise the next case would find adjusted already
        // there and prove nothing.
        model().modifyJobs([](auto& jobs) { jobs[0].previewState = ConversionPreviewState::converted(); });
    }
}

TEST_F(MaskAddingTest, AddingAnyKindEndsAnOpenPeopleSessionFirst)
{
    // One kind that edits the recipe at once and two that open sessions. The frame has no proxy
    // here, so adding a person opens no new people session that would hide the end of the old one.
    for (MaskKind kind : {MaskKind::radialGradient, MaskKind::person, MaskKind::colorRange}) {
        openPeopleSession();
        model().clearNotYetBuiltCalls();
        model().addMaskLayer(kind);
        EXPECT_FALSE(model().semanticMaskEditing()) << brisane::toString(kind);
    }
}

TEST_F(MaskAddingTest, AColourRangeTheFrameCannotTakeDoesNothingAtAll)
{
    // Both film types that refuse a colour range are tried.
    for (brisane::FilmType film : {brisane::FilmType::blackAndWhite, brisane::FilmType::automatic}) {
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.filmType = film; });
        openPeopleSession();
        // A copy, not a reference, so the comparison at the end is with the recipe as it was
        // before the calls.
        const brisane::NegativeConversionRecipe before = model().jobs()[0].recipe;
        model().addMaskLayer(MaskKind::colorRange);
        // An unknown layer would normally end the people session. That it stays open shows the
        // film type is checked before the layer is looked up.
        model().addMaskComponent(Uuid::random(), MaskKind::colorRange, MaskCombineMode::add);
        EXPECT_TRUE(model().semanticMaskEditing()) << "the people session stays open";
        EXPECT_FALSE(model().rangeMaskEditing()) << "no colour session";
        EXPECT_EQ(model().jobs()[0].recipe, before);
    }
}

TEST_F(MaskAddingTest, WithoutAnActiveFrameOnlyAnOpenPeopleSessionEnds)
{
    // The frame stays in the list and is merely not active, so `layers()` can still be read to
    // show that nothing was added to it.
    model().setActiveJobID(std::nullopt);
    for (MaskKind kind : {MaskKind::subject, MaskKind::brush, MaskKind::linearGradient, MaskKind::land}) {
        // Opened anew for each kind, since the calls below end it.
        openPeopleSession();
        model().addMaskLayer(kind);
        model().addMaskComponent(Uuid::random(), kind, MaskCombineMode::add);
        EXPECT_FALSE(model().semanticMaskEditing()) << brisane::toString(kind);
        EXPECT_TRUE(layers().empty()) << brisane::toString(kind);
        EXPECT_TRUE(model().undoStack().empty()) << brisane::toString(kind);
        EXPECT_FALSE(model().pendingLinearPlacement()) << brisane::toString(kind);
        EXPECT_FALSE(model().activeMaskCanvasTool()) << brisane::toString(kind);
    }
}

TEST_F(MaskAddingTest, AWaitingFrameRefusesLayersComponentsAndSessions)
{
    setLayers({MaskLayer{"Earlier"}});
    // Marks the frame as waiting for its film base, which blocks all mask additions until it is
    // lifted.
    model().setFilmBaseApplyPendingIDs({frame});
    openPeopleSession();
    model().clearNotYetBuiltCalls();
    // Covers a plain kind, both kinds of session and the brush, each through the layer call and
    // the component call.
    for (MaskKind kind : {MaskKind::subject, MaskKind::person, MaskKind::colorRange, MaskKind::brush}) {
        model().addMaskLayer(kind);
        model().addMaskComponent(layers()[0].id, kind, MaskCombineMode::add);
    }
    EXPECT_EQ(layers().size(), 1u);
    EXPECT_TRUE(layers()[0].components.empty());
    // In the other refusals without an active frame or layer the session ends; here the waiting
    // check comes first, so it survives.
    EXPECT_TRUE(model().semanticMaskEditing()) << "refused before anything ends";
    EXPECT_FALSE(model().rangeMaskEditing()) << "no colour session";
    EXPECT_EQ(model().filmBaseApplyNotice(), "This frame is waiting for the film base");
}

// --- Adding a component ---

TEST_F(MaskAddingTest, EachKindAddsItsComponentAtTheEndOrOpensItsSession)
{
    giveTheFrameAProxy();
    for (const KindCase& c : kindCases) {
        const char* what = brisane::toString(c.kind).data();
        MaskLayer layer{"Layer"};
        // The layer already has a component, because the first one of a layer is always given the
        // mode add and the requested subtract would be lost.
        layer.components.push_back(MaskComponent(MaskKind::radialGradient));
        const MaskLayer other{"Other"};
        setLayers({layer, other});
        // Another layer is selected, so the add has to move the selection to the layer it changes.
        model().setSelectedMaskLayerID(other.id);
        model().setActiveTool(std::nullopt);
        model().setMaskOverlayVisible(false);
        model().setMaskBrushIntensity(0.3);
        model().setRangeMaskEditing(std::nullopt);
        // Cleared, not seeded with stale values as in the layer test, because adding a component
        // leaves an unrelated brush or placement in place.
        model().setActiveMaskCanvasTool(std::nullopt);
        model().setPendingLinearPlacement(std::nullopt);
        model().setSemanticMaskEditing(std::nullopt);
        model().clearNotYetBuiltCalls();
        const std::size_t steps = model().undoStack().size();

        model().addMaskComponent(layer.id, c.kind, MaskCombineMode::subtract);

        if (c.after == After::peopleSession || c.after == After::colorSession) {
            EXPECT_EQ(layers()[0].components.size(), 1u) << what;
            EXPECT_EQ(model().undoStack().size(), steps) << what;
            EXPECT_EQ(peopleSessionOpened(c.kind), c.after == After::peopleSession) << what;
            if (c.after == After::peopleSession) {
                // `std::get_if` gives null when the intent holds another alternative, so the
                // pointer is asserted before its fields are read.
                const auto* adding = std::get_if<WorkspaceModel::SemanticMaskEditIntent::AddComponent>(
                    &model().semanticMaskEditing()->intent.value);
                ASSERT_TRUE(adding) << what;
                EXPECT_EQ(adding->layerID, layer.id) << what;
                EXPECT_EQ(adding->mode, MaskCombineMode::subtract) << what;
            }
            if (c.after == After::colorSession) {
                ASSERT_TRUE(model().rangeMaskEditing()) << what;
                // Unlike a session from the add menu, this one knows its layer from the start and
                // keeps the requested mode for the component it will add.
                EXPECT_EQ(model().rangeMaskEditing()->layerID, layer.id) << what;
                EXPECT_EQ(model().rangeMaskEditing()->pendingMode, MaskCombineMode::subtract) << what;
                EXPECT_FALSE(model().rangeMaskEditing()->createsLayer) << what;
            }
            continue;
        }
        ASSERT_EQ(layers()[0].components.size(), 2u) << what;
        // New components go to the end, after the radial gradient the layer began with.
        const MaskComponent& added = layers()[0].components[1];
        expectKindOverrides(added, c.kind);
        EXPECT_EQ(added.mode, MaskCombineMode::subtract) << what;
        EXPECT_EQ(model().undoStack().size(), steps + 1) << what;
        EXPECT_EQ(model().selectedMaskLayerID(), layer.id) << what;
        EXPECT_TRUE(model().maskOverlayVisible()) << what;
        EXPECT_EQ(model().activeTool(), Tool::mask) << what;
        EXPECT_EQ(model().jobs()[0].previewState, ConversionPreviewState::converted()) << what << ": left alone";
        EXPECT_TRUE(model().persistTask()) << what;
        expectAfter(c.after, layer.id, added.id, what);
    }
}

TEST_F(MaskAddingTest, TheFirstComponentOfALayerAlwaysAdds)
{
    setLayers({MaskLayer{"Empty"}});
    // The same request twice: the first component is turned into add because there is nothing to
    // intersect with, and the second keeps intersect.
    model().addMaskComponent(layers()[0].id, MaskKind::sky, MaskCombineMode::intersect);
    model().addMaskComponent(layers()[0].id, MaskKind::sky, MaskCombineMode::intersect);
    ASSERT_EQ(layers()[0].components.size(), 2u);
    EXPECT_EQ(layers()[0].components[0].mode, MaskCombineMode::add);
    EXPECT_EQ(layers()[0].components[1].mode, MaskCombineMode::intersect);
}

TEST_F(MaskAddingTest, AComponentLeavesWhatItDoesNotReplace)
{
    MaskLayer layer{"Layer"};
    layer.components = {MaskComponent(MaskKind::brush), MaskComponent(MaskKind::linearGradient)};
    setLayers({layer});
    model().setSelectedMaskLayerID(layer.id);
    // Brush, placement and range session all point into the same layer, so the add below has the
    // chance to disturb each of them.
    const EditorMaskCanvasTool brush{EditorMaskCanvasTool::Kind::brush, layer.id, layer.components[0].id};
    model().setActiveMaskCanvasTool(brush);
    const WorkspaceModel::LinearPlacement placement{layer.id, layer.components[1].id, std::nullopt};
    model().setPendingLinearPlacement(placement);
    openRangeSession(layer.id);

    // A subject needs neither brush, placement nor range session, so it has nothing to put in
    // their place. Adding a whole layer would have ended the brush and the placement.
    model().addMaskComponent(layer.id, MaskKind::subject, MaskCombineMode::add);

    EXPECT_EQ(model().activeMaskCanvasTool(), brush) << "the brush stays active";
    EXPECT_EQ(model().pendingLinearPlacement(), placement) << "the placement stays pending";
    EXPECT_TRUE(model().rangeMaskEditing()) << "a session on this layer stays";

    const MaskLayer other{"Other"};
    // Keeps the first layer as it now stands, with the subject in it, and puts a second one after
    // it for the session to belong to.
    setLayers({layers()[0], other});
    openRangeSession(other.id);
    // The add selects `layer`, and the session on the other layer does not outlive that change.
    model().addMaskComponent(layer.id, MaskKind::sky, MaskCombineMode::add);
    EXPECT_FALSE(model().rangeMaskEditing()) << "a session on another layer ends";
}

TEST_F(MaskAddingTest, AMissingLayerOnlyEndsAnOpenPeopleSession)
{
    setLayers({MaskLayer{"Layer"}});
    openPeopleSession();
    // The brush is the telling kind here: had the layer been found, there would be a new
    // component, an undo step and an active canvas tool.
    model().addMaskComponent(Uuid::random(), MaskKind::brush, MaskCombineMode::add);
    EXPECT_FALSE(model().semanticMaskEditing());
    EXPECT_TRUE(layers()[0].components.empty());
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_FALSE(model().activeMaskCanvasTool());
}

}  // namespace
}  // namespace quessel
