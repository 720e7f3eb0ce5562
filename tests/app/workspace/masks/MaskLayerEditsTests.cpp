// The layer edits of the masking panel (show or hide, Invert, Reset Adjustments, Duplicate,
// Duplicate and Invert, Rename) and removing every mask: one undo step each, the film-base
// guard, the follow-ups and the adjusted mark, render, overlay and save.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::ConversionPreviewState;
using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using brisane::Uuid;
using Tool = WorkspaceModel::Tool;

// The tests apply whole-layer edits to a model with one frame and compare its state before and
// after. setLayers puts the layers in and marks the frame as converted, a test then arranges
// selection, overlay, tool and range session, and after the edit it checks the recipe, the undo
// stack, the tokens and the scheduled save. The edits in editCases() serve twice: once to show
// what they do, and once to show that a waiting frame refuses them. Layers made here have an
// exposure of 0.5, so they affect the image and have an adjustment to reset.
MaskLayer layerNamed(std::string name, MaskKind kind = MaskKind::radialGradient)
{
    MaskLayer layer{std::move(name)};
    layer.exposure = 0.5;
    layer.components.push_back(MaskComponent(kind));
    return layer;
}

class MaskLayerEditsTest : public ::testing::Test {
protected:
    // The frame is made active because the layer edits look for their layer in the active frame;
    // the test without one shows them doing nothing.
    void SetUp() override
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        model().setSelectedJobIDs({frame});
        model().setActiveJobID(frame);
    }

    WorkspaceModel& model() { return bench.model(); }
    const std::vector<MaskLayer>& layers() { return model().jobs()[0].recipe.maskLayers; }
    // Replaces the layers outside the undo stack and sets the preview back to converted, so that
    // an adjusted mark seen later can come only from the edit under test.
    void setLayers(std::vector<MaskLayer> layers)
    {
        model().modifyJobs([&](auto& jobs) {
            jobs[0].recipe.maskLayers = std::move(layers);
            jobs[0].previewState = ConversionPreviewState::converted();
        });
    }
    // Forgets the save scheduled so far, so that the next one shows.
    void forgetSave()
    {
        // There may be no save scheduled. If there is one, it is cancelled first, because the next
        // line drops the handle to it.
        if (model().persistTask())
            model().persistTask()->cancel();
        model().setPersistTask(std::nullopt);
    }
    // Opens a session on the given layer of the fixture's frame. Used with another layer, it shows
    // whether an edit that moves the focus ends it.
    void openRangeSession(std::optional<Uuid> layer)
    {
        WorkspaceModel::RangeMaskEditingSession session;
        session.jobID = frame;
        session.layerID = layer;
        model().setRangeMaskEditing(session);
    }

    test::ModelTestBench bench;
    Uuid frame;
};

// Holds an edit along with the checks that belong to it. The checks take the original layer, so
// they can compare with it instead of with fixed values.
struct EditCase {
    const char* what;
    std::function<void(WorkspaceModel&, const Uuid& layer)> edit;
    std::function<void(const std::vector<MaskLayer>& after, const MaskLayer& original)> changed;
    std::optional<bool> overlayAfter;  // none: the layer is not focused
};

// Built on the first call and then shared. The edits take the layer id as an argument, which lets
// the same list run against any layers.
const std::vector<EditCase>& editCases()
{
    static const std::vector<EditCase> cases = {
        {"hide", [](auto& m, auto& l) { m.setMaskLayerEnabled(l, false); },
         [](auto& after, auto&) { EXPECT_FALSE(after[0].enabled); }, std::nullopt},
        {"invert", [](auto& m, auto& l) { m.toggleMaskLayerInverted(l); },
         [](auto& after, auto&) { EXPECT_TRUE(after[0].inverted); }, true},
        {"reset adjustments", [](auto& m, auto& l) { m.resetMaskLayerAdjustments(l); },
         [](auto& after, auto& original) {
             EXPECT_EQ(after[0].exposure, 0);
             EXPECT_EQ(after[0].id, original.id);
             // A reset touches the adjustments only: the layer keeps its id and its mask shape.
             EXPECT_EQ(after[0].components, original.components);
         },
         false},
        {"duplicate", [](auto& m, auto& l) { m.duplicateMaskLayer(l, false); },
         [](auto& after, auto& original) {
             // A failing ASSERT leaves only this lambda, not the test. It is here to keep after[1]
             // from being read when no copy was made.
             ASSERT_EQ(after.size(), 3u);
             EXPECT_EQ(after[1].name, original.name + " Copy");
             EXPECT_EQ(after[1].inverted, original.inverted);
         },
         true},
        {"duplicate and invert", [](auto& m, auto& l) { m.duplicateMaskLayer(l, true); },
         [](auto& after, auto& original) {
             ASSERT_EQ(after.size(), 3u);
             EXPECT_NE(after[1].inverted, original.inverted);
         },
         true},
    };
    return cases;
}

// All edits run one after another in the same model, so the undo stack keeps growing and the
// checks compare with the count and the tokens taken just before each edit.
TEST_F(MaskLayerEditsTest, EachEditIsOneStepWithItsFollowUpsTheAdjustedMarkARenderTheOverlayAndASave)
{
    for (const EditCase& c : editCases()) {
        const MaskLayer edited = layerNamed("Sky");
        const MaskLayer other = layerNamed("Other");
        setLayers({edited, other});
        // The other layer is selected, no tool is active and a range session is open on the other
        // layer. Each of these differs from what a focusing edit must leave, so a missing
        // follow-up shows.
        model().setSelectedMaskLayerID(other.id);
        model().setMaskOverlayVisible(true);
        model().setActiveTool(std::nullopt);
        // Makes it look as if a slider had just been moved. An edit that could be merged would
        // join that step, and the count would not rise by one.
        model().setLastRecipeEditDate(std::chrono::system_clock::now());
        openRangeSession(other.id);
        const std::size_t steps = model().undoStack().size();
        const std::optional<Uuid> cycle = model().renderCycleToken();
        const int overlayRun = model().maskOverlayRunToken();
        // Comes last in the preparation, so that a save found afterwards was scheduled by the
        // edit.
        forgetSave();

        c.edit(model(), edited.id);

        c.changed(layers(), edited);
        EXPECT_EQ(model().undoStack().size(), steps + 1) << c.what;
        EXPECT_FALSE(model().lastRecipeEditDate()) << c.what << ": a following slider edit starts its own step";
        EXPECT_EQ(model().jobs()[0].previewState, ConversionPreviewState::adjusted()) << c.what;
        EXPECT_NE(model().renderCycleToken(), cycle) << c.what;
        EXPECT_NE(model().maskOverlayRunToken(), overlayRun) << c.what;
        EXPECT_TRUE(model().persistTask()) << c.what;
        // Showing or hiding a layer does not focus it, so selection, range session and tool must
        // be just as they were arranged above.
        if (!c.overlayAfter) {
            EXPECT_EQ(model().selectedMaskLayerID(), other.id) << c.what;
            EXPECT_TRUE(model().rangeMaskEditing()) << c.what;
            EXPECT_FALSE(model().activeTool()) << c.what;
            continue;
        }
        // Two layers went in, so three mean that a copy was made. It stands at index 1, right
        // after the edited layer, and it takes the focus in place of the original.
        const Uuid focused = layers().size() == 3 ? layers()[1].id : edited.id;
        EXPECT_EQ(model().selectedMaskLayerID(), focused) << c.what;
        // Resetting the adjustments switches the overlay off, while inverting and duplicating
        // leave it on.
        EXPECT_EQ(model().maskOverlayVisible(), *c.overlayAfter) << c.what;
        EXPECT_EQ(model().activeTool(), Tool::mask) << c.what;
        EXPECT_FALSE(model().rangeMaskEditing()) << c.what << ": the session on another layer ended";
    }
}

TEST_F(MaskLayerEditsTest, AFocusedLayerKeepsItsOwnRangeSession)
{
    const MaskLayer layer = layerNamed("Sky");
    setLayers({layer});
    // The session is on the very layer that the edit focuses, so it must stay open; only a session
    // on another layer ends.
    openRangeSession(layer.id);
    model().toggleMaskLayerInverted(layer.id);
    EXPECT_TRUE(model().rangeMaskEditing());
}

// Covers the two ways to have nothing to do: the value is already there, or the layer cannot be
// found. Names are compared after trimming, and a name of blanks alone is ignored rather than
// stored as empty.
TEST_F(MaskLayerEditsTest, AnEditThatChangesNothingRecordsNothing)
{
    struct Case {
        const char* what;
        std::function<void(WorkspaceModel&, const MaskLayer& plain, const MaskLayer& hidden)> edit;
    };
    const Case cases[] = {
        {"showing a shown layer", [](auto& m, auto& plain, auto&) { m.setMaskLayerEnabled(plain.id, true); }},
        {"hiding a hidden layer", [](auto& m, auto&, auto& hidden) { m.setMaskLayerEnabled(hidden.id, false); }},
        {"resetting a layer without adjustments",
         [](auto& m, auto&, auto& hidden) { m.resetMaskLayerAdjustments(hidden.id); }},
        {"renaming to the same name", [](auto& m, auto& plain, auto&) { m.renameMaskLayer(plain.id, "Sky"); }},
        {"renaming to the same name with spaces",
         [](auto& m, auto& plain, auto&) { m.renameMaskLayer(plain.id, "  Sky\n"); }},
        {"renaming to blanks only", [](auto& m, auto& plain, auto&) { m.renameMaskLayer(plain.id, " \t\n "); }},
        {"inverting an unknown layer", [](auto& m, auto&, auto&) { m.toggleMaskLayerInverted(Uuid::random()); }},
        {"duplicating an unknown layer", [](auto& m, auto&, auto&) { m.duplicateMaskLayer(Uuid::random(), true); }},
        {"renaming an unknown layer", [](auto& m, auto&, auto&) { m.renameMaskLayer(Uuid::random(), "New"); }},
    };
    for (const Case& c : cases) {
        const MaskLayer plain = layerNamed("Sky");
        MaskLayer hidden = layerNamed("Hidden");
        hidden.enabled = false;
        // Without an exposure this layer has nothing to reset.
        hidden.exposure = 0;
        setLayers({plain, hidden});
        // A reset that does change something hides the overlay, so it starts visible here to show
        // that an idle reset leaves even that alone.
        model().setMaskOverlayVisible(true);
        const brisane::NegativeConversionRecipe before = model().jobs()[0].recipe;
        const std::size_t steps = model().undoStack().size();
        const std::optional<Uuid> cycle = model().renderCycleToken();

        c.edit(model(), plain, hidden);

        EXPECT_EQ(model().jobs()[0].recipe, before) << c.what;
        EXPECT_EQ(model().undoStack().size(), steps) << c.what;
        EXPECT_EQ(model().renderCycleToken(), cycle) << c.what;
        EXPECT_TRUE(model().maskOverlayVisible()) << c.what << ": not even the overlay is hidden";
        EXPECT_EQ(model().jobs()[0].previewState, ConversionPreviewState::converted()) << c.what;
    }
    setLayers({});
    model().removeAllMaskLayers();
    // An empty stack also confirms that none of the rows above recorded a step.
    EXPECT_TRUE(model().undoStack().empty()) << "removing the masks of a frame that has none";

    setLayers({layerNamed("Sky")});
    // setLayers writes to jobs[0] whether or not a frame is active, so the layer is there and only
    // the missing active frame stops the two edits.
    model().setActiveJobID(std::nullopt);
    model().toggleMaskLayerInverted(layers()[0].id);
    model().removeAllMaskLayers();
    EXPECT_FALSE(layers()[0].inverted) << "no active frame";
    EXPECT_EQ(layers().size(), 1u) << "no active frame";
}

TEST_F(MaskLayerEditsTest, AWaitingFrameRefusesEveryEditWithItsNotice)
{
    const MaskLayer layer = layerNamed("Sky");
    setLayers({layer});
    model().setFilmBaseApplyPendingIDs({frame});
    const brisane::NegativeConversionRecipe before = model().jobs()[0].recipe;
    // Only the edits are run. Their own checks are skipped, as they expect a change and here there
    // must be none.
    for (const EditCase& c : editCases())
        c.edit(model(), layer.id);
    // Renaming and removing every mask are not in the shared list, so they are tried separately.
    model().renameMaskLayer(layer.id, "Land");
    model().removeAllMaskLayers();
    EXPECT_EQ(model().jobs()[0].recipe, before);
    // The waiting frame has to be noticed before anything is recorded, or a refused edit would
    // leave an empty undo step.
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_EQ(model().filmBaseApplyNotice(), "This frame is waiting for the film base");
}

TEST_F(MaskLayerEditsTest, ALayerEditIsNeverMergedWithTheSliderEditsAroundIt)
{
    const MaskLayer layer = layerNamed("Sky");
    setLayers({layer});
    const Uuid component = layer.components[0].id;
    // The clock does not move between the three edits, so the two feather changes would fall into
    // one step if the inversion did not separate them.
    ASSERT_TRUE(model().setMaskComponentFeather(layer.id, component, 0.1));
    model().toggleMaskLayerInverted(layer.id);
    ASSERT_TRUE(model().setMaskComponentFeather(layer.id, component, 0.2));
    EXPECT_EQ(model().undoStack().size(), 3u);
    // False means undo. It takes back only the last feather change, from 0.2 to 0.1.
    model().undoOrRedo(false);
    EXPECT_TRUE(layers()[0].inverted) << "undoing the slider edit keeps the inversion";
    EXPECT_EQ(layers()[0].components[0].feather, 0.1);
}

TEST_F(MaskLayerEditsTest, RenameTrimsComparesExactlyAndOnlySaves)
{
    struct Case {
        const char* typed;
        const char* stored;
    };
    // Line breaks and tabs are trimmed at both ends, but spaces inside the name stay.
    const Case cases[] = {
        {"  Sky line \n", "Sky line"},
        {"sky", "sky"},      // case counts
        {"Sky ", "Sky"},     // the same once trimmed: see the no-change test
        {"\tBlue\r\n", "Blue"},
    };
    for (const Case& c : cases) {
        const MaskLayer layer = layerNamed("Sky");
        setLayers({layer});
        // With nothing selected, a rename that focused its layer would show up below.
        model().setSelectedMaskLayerID(std::nullopt);
        const std::optional<Uuid> cycle = model().renderCycleToken();
        const int overlayRun = model().maskOverlayRunToken();
        const std::size_t steps = model().undoStack().size();
        forgetSave();

        model().renameMaskLayer(layer.id, c.typed);

        EXPECT_EQ(layers()[0].name, c.stored) << c.typed;
        // Whether a step and a save are due depends on the stored name, not on what was typed:
        // "Sky " trims to the present name and must record nothing. The std::string makes this a
        // comparison of the text and not of two pointers.
        const bool changed = std::string(c.stored) != "Sky";
        EXPECT_EQ(model().undoStack().size(), steps + (changed ? 1 : 0)) << c.typed;
        EXPECT_EQ(model().persistTask().has_value(), changed) << c.typed;
        EXPECT_EQ(model().renderCycleToken(), cycle) << c.typed << ": no render";
        EXPECT_EQ(model().maskOverlayRunToken(), overlayRun) << c.typed << ": no overlay refresh";
        EXPECT_EQ(model().jobs()[0].previewState, ConversionPreviewState::converted()) << c.typed;
        EXPECT_FALSE(model().selectedMaskLayerID()) << c.typed << ": nothing focused";
    }
}

TEST_F(MaskLayerEditsTest, ADuplicateLandsRightAfterItsOriginalWithNewIdsAndTheNextFreeName)
{
    struct Case {
        std::vector<std::string> names;
        // The index of the layer to duplicate; its copy is expected at the index after it.
        std::size_t copied;
        std::string copyName;
    };
    // The name is the original's plus " Copy", then numbered from 2 until it is free. With "Sky
    // Copy" and "Sky Copy 2" taken it becomes "Sky Copy 3", which "sky copy 3" does not block. An
    // existing suffix is not parsed, so a copy of "Sky Copy" is called "Sky Copy Copy".
    const Case cases[] = {
        {{"Sky"}, 0, "Sky Copy"},
        {{"Sky", "Sky Copy"}, 0, "Sky Copy 2"},
        {{"Sky", "Sky Copy", "Sky Copy 2", "sky copy 3"}, 0, "Sky Copy 3"},  // exact comparison
        {{"Sky", "Sky Copy"}, 1, "Sky Copy Copy"},
        {{"Sky", "Sky  Copy"}, 0, "Sky Copy"},  // spaces count
    };
    for (const Case& c : cases) {
        std::vector<MaskLayer> original;
        for (const std::string& name : c.names)
            original.push_back(layerNamed(name));
        // Gives the layer a second component of another kind, so that the order of the copied
        // components can be checked too.
        original[c.copied].components.push_back(MaskComponent(MaskKind::brush));
        // Passes a copy, so original keeps the layers as they were for the comparisons below.
        setLayers(original);

        model().duplicateMaskLayer(original[c.copied].id, false);

        ASSERT_EQ(layers().size(), original.size() + 1) << c.copyName;
        const MaskLayer& copy = layers()[c.copied + 1];
        EXPECT_EQ(copy.name, c.copyName);
        EXPECT_NE(copy.id, original[c.copied].id) << c.copyName;
        ASSERT_EQ(copy.components.size(), 2u) << c.copyName;
        // The components need new ids as well as the layer, otherwise an id would stand for two
        // components in the same recipe.
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_NE(copy.components[i].id, original[c.copied].components[i].id) << c.copyName;
            EXPECT_EQ(copy.components[i].kind, original[c.copied].components[i].kind) << c.copyName;
        }
        EXPECT_EQ(copy.exposure, original[c.copied].exposure) << c.copyName;
        // Layers up to the duplicated one keep their index and later ones move up by one to make
        // room. With the first of two layers copied, original[1] is found at index 2.
        for (std::size_t i = 0; i < original.size(); ++i)
            EXPECT_EQ(layers()[i < c.copied + 1 ? i : i + 1].id, original[i].id) << c.copyName << ": the others stay";
    }
}

TEST_F(MaskLayerEditsTest, DuplicateAndInvertOfAnInvertedLayerGivesAnUninvertedCopy)
{
    MaskLayer layer = layerNamed("Sky");
    layer.inverted = true;
    setLayers({layer});
    // The flag flips the inversion of the copy rather than setting it, so an inverted original
    // gives a plain copy and itself stays inverted.
    model().duplicateMaskLayer(layer.id, true);
    ASSERT_EQ(layers().size(), 2u);
    EXPECT_TRUE(layers()[0].inverted);
    EXPECT_FALSE(layers()[1].inverted);
}

TEST_F(MaskLayerEditsTest, DuplicatingDropsThePlacementAndKeepsTheBrushOnItsLayer)
{
    const MaskLayer painted = layerNamed("Brush", MaskKind::brush);
    const MaskLayer gradient = layerNamed("Gradient", MaskKind::linearGradient);
    setLayers({painted, gradient});
    model().setSelectedMaskLayerID(painted.id);
    model().setActiveMaskCanvasTool(
        EditorMaskCanvasTool{EditorMaskCanvasTool::Kind::brush, painted.id, painted.components[0].id});
    // The placement waits on the gradient layer, not on the one being duplicated, and is still
    // dropped.
    model().setPendingLinearPlacement(
        WorkspaceModel::LinearPlacement{gradient.id, gradient.components[0].id, std::nullopt});

    model().duplicateMaskLayer(painted.id, false);

    EXPECT_FALSE(model().pendingLinearPlacement());
    // Stops the test here if the tool is gone, since the next line reads through the optional.
    // Focus and brush part ways after duplicating: the copy is selected, while strokes still
    // belong to the original.
    ASSERT_TRUE(model().activeMaskCanvasTool()) << "the brush stays on the original layer";
    EXPECT_EQ(model().activeMaskCanvasTool()->layerID, painted.id);
    EXPECT_EQ(model().selectedMaskLayerID(), layers()[1].id) << "the copy is focused";
}

TEST_F(MaskLayerEditsTest, RemovingEveryMaskIsOneStepThatUndoBringsBackWhole)
{
    // Each layer gets its own piece of editing state: the brush tool on A, a pending placement on
    // B and a range session on C. Removing the layers has to drop all of them, as well as the
    // selection, or they would point at layers that no longer exist.
    const std::vector<MaskLayer> original = {layerNamed("A", MaskKind::brush), layerNamed("B", MaskKind::linearGradient),
                                             layerNamed("C")};
    setLayers(original);
    model().setSelectedMaskLayerID(original[0].id);
    model().setActiveMaskCanvasTool(
        EditorMaskCanvasTool{EditorMaskCanvasTool::Kind::brush, original[0].id, original[0].components[0].id});
    model().setPendingLinearPlacement(
        WorkspaceModel::LinearPlacement{original[1].id, original[1].components[0].id, std::nullopt});
    openRangeSession(original[2].id);
    const std::optional<Uuid> cycle = model().renderCycleToken();

    model().removeAllMaskLayers();

    EXPECT_TRUE(layers().empty());
    // One step for all three layers, so that a single undo is enough.
    EXPECT_EQ(model().undoStack().size(), 1u);
    EXPECT_FALSE(model().selectedMaskLayerID());
    EXPECT_FALSE(model().pendingLinearPlacement());
    EXPECT_FALSE(model().rangeMaskEditing());
    EXPECT_FALSE(model().activeMaskCanvasTool());
    EXPECT_EQ(model().jobs()[0].previewState, ConversionPreviewState::adjusted());
    EXPECT_NE(model().renderCycleToken(), cycle);
    EXPECT_TRUE(model().persistTask());

    model().undoOrRedo(false);
    // Compares whole layers, so their order, ids, components and adjustments must all come back as
    // they were.
    EXPECT_EQ(layers(), original);
}

}  // namespace
}  // namespace quessel
