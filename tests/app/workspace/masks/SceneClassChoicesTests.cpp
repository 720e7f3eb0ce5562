// The scene-class picker of a scene-element component (All and one tick per class) and the
// segmentation outcomes the masking panel states for a component and for a kind.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/scene/RVSemanticMask.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using brisane::ConversionPreviewState;
using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using brisane::Uuid;
using Strings = std::vector<std::string>;

// Drives a workspace model holding one frame through scene-class edits and segmentation queries,
// then checks tokens, undo steps, the render cycle and messages. The fixture writes its mask layer
// straight into the job's recipe, which records no undo step, so the steps counted afterwards come
// from the call under test. Outcomes are planted per frame and key in the same direct way. SetUp
// makes the frame active because the edits and queries work on the active frame, and several tests
// clear it to show that nothing then happens.
class SceneClassChoicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        model().setSelectedJobIDs({frame});
        model().setActiveJobID(frame);
        table = RVSemanticMask::allTokens(MaskKind::water);
        // The case tables index table[0] to table[2]. A fatal failure here makes GoogleTest skip
        // the test body, so a shorter table cannot be read past its end.
        ASSERT_GE(table.size(), 3u) << "the water table has several classes";
    }

    WorkspaceModel& model() { return bench.model(); }
    // Looks the component up on each call. setTokens replaces the whole layer list, so a reference
    // should not be held across it.
    const MaskComponent& component() { return model().jobs()[0].recipe.maskLayers[0].components[0]; }
    // One layer with one water component holding `tokens`.
    void setTokens(Strings tokens, MaskKind kind = MaskKind::water)
    {
        MaskLayer layer{"Water"};
        MaskComponent water(kind);
        water.semanticClassTokens = std::move(tokens);
        layer.components = {water};
        // The edit methods address a layer and a component by ID, and each call here builds new
        // ones, so both IDs are refreshed every time.
        layerID = layer.id;
        componentID = water.id;
        model().modifyJobs([&](auto& jobs) {
            jobs[0].recipe.maskLayers = {layer};
            // Gives the preview a known state, so a test can tell whether an edit changed it.
            jobs[0].previewState = ConversionPreviewState::converted();
        });
    }
    void setOutcome(const EditorSegmentationKey& key, EditorSegmentationOutcome outcome)
    {
        // A second outcome for the same key replaces the first; the kind test relies on this when
        // it turns the first water component from present to unavailable.
        model().modifySegmentationOutcomes([&](auto& outcomes) { outcomes[frame].insert_or_assign(key, outcome); });
    }

    test::ModelTestBench bench;
    Uuid frame;
    Strings table;
    Uuid layerID;
    Uuid componentID;
};

TEST_F(SceneClassChoicesTest, SelectAllKeepsTheTableOrderAndRecordsNothingWhenAlreadySo)
{
    const std::string foreign = "not-a-class";
    struct Case {
        const char* what;
        Strings before;
        Strings given;
        Strings after;
        bool step;
    };
    // The result holds the given tokens that the table knows, once each and in table order: {1,
    // foreign, 1, 0} becomes {0, 1}. A step is expected where that result differs from the tokens
    // before, so an empty list clears a ticked class and counts as a step.
    const std::vector<Case> cases = {
        {"every token already in order", table, table, table, false},
        {"every token in another order", {table[2], table[0], table[1]}, table, table, true},
        {"from none", {}, table, table, true},
        {"repeats and a foreign token dropped", {}, {table[1], foreign, table[1], table[0]}, {table[0], table[1]}, true},
        {"an empty list given", {table[0]}, {}, {}, true},
    };
    for (const Case& c : cases) {
        setTokens(c.before);
        // Both baselines are read after setTokens and before the edit. The model is shared by all
        // cases and its undo stack grows, so the difference is compared, not the size.
        const std::optional<Uuid> cycle = model().renderCycleToken();
        const std::size_t steps = model().undoStack().size();
        model().selectAllSceneClasses(layerID, componentID, c.given);
        EXPECT_EQ(component().semanticClassTokens, c.after) << c.what;
        EXPECT_EQ(model().undoStack().size(), steps + (c.step ? 1 : 0)) << c.what;
        // The render cycle token must change exactly when a step is recorded; a call that changes
        // nothing must not start a new cycle.
        EXPECT_EQ(model().renderCycleToken() != cycle, c.step) << c.what;
        EXPECT_EQ(model().jobs()[0].previewState, ConversionPreviewState::converted()) << c.what << ": left alone";
    }
}

TEST_F(SceneClassChoicesTest, TickingAClassTogglesItInTableOrderAndDropsTokensTheTableDoesNotKnow)
{
    struct Case {
        const char* what;
        Strings before;
        std::string token;
        Strings after;
        bool step;
    };
    // A valid toggle rebuilds the list in table order: {2, 0} with class 1 ticked becomes {0, 1,
    // 2}, and a stored token outside the table disappears on the way. A toggled token that the
    // water table lacks leaves the list as it was, without a step.
    const std::vector<Case> cases = {
        {"unticking the middle class", table, table[1], {table[0], table[2]}, true},
        {"ticking a class back into its place", {table[2], table[0]}, table[1], {table[0], table[1], table[2]}, true},
        {"unticking the only class", {table[0]}, table[0], {}, true},
        {"a stale token dropped on the way", {"retired-class", table[0]}, table[1], {table[0], table[1]}, true},
        {"a foreign token changes nothing", {table[0]}, "retired-class", {table[0]}, false},
        {"a token of another kind's table", {table[0]}, RVSemanticMask::allTokens(MaskKind::land)[0], {table[0]}, false},
    };
    for (const Case& c : cases) {
        setTokens(c.before);
        const std::size_t steps = model().undoStack().size();
        model().toggleSceneClass(layerID, componentID, c.token);
        EXPECT_EQ(component().semanticClassTokens, c.after) << c.what;
        EXPECT_EQ(model().undoStack().size(), steps + (c.step ? 1 : 0)) << c.what;
    }
}

TEST_F(SceneClassChoicesTest, TickingTwiceRestoresTheTokensWithTwoUndoSteps)
{
    // Starts with a gap at the middle class, so the first toggle must insert between two tokens
    // and the second must take the same one out again.
    setTokens({table[0], table[2]});
    model().toggleSceneClass(layerID, componentID, table[1]);
    model().toggleSceneClass(layerID, componentID, table[1]);
    EXPECT_EQ(component().semanticClassTokens, (Strings{table[0], table[2]}));
    EXPECT_EQ(model().undoStack().size(), 2u);
    // Undoes the second toggle alone, so the middle class is back: {0, 2} returns to {0, 1, 2}.
    model().undoOrRedo(false);
    EXPECT_EQ(component().semanticClassTokens, (Strings{table[0], table[1], table[2]}));
}

TEST_F(SceneClassChoicesTest, OnlyAScenePickerComponentOfTheActiveFrameIsEdited)
{
    setTokens({}, MaskKind::sky);
    model().selectAllSceneClasses(layerID, componentID, table);
    model().toggleSceneClass(layerID, componentID, table[0]);
    EXPECT_TRUE(component().semanticClassTokens.empty()) << "a sky component has no classes";

    // Back to a water component, whose classes can be edited, so the refusals below come from the
    // IDs and the active frame and not from the kind.
    setTokens({});
    // Each of these two calls has one wrong ID beside a right one; both must match for an edit.
    model().selectAllSceneClasses(Uuid::random(), componentID, table);
    model().selectAllSceneClasses(layerID, Uuid::random(), table);
    model().setActiveJobID(std::nullopt);
    model().toggleSceneClass(layerID, componentID, table[0]);
    EXPECT_TRUE(component().semanticClassTokens.empty());
    // Covers the whole test, the sky calls included: a refused edit leaves no undo step.
    EXPECT_TRUE(model().undoStack().empty());
}

TEST_F(SceneClassChoicesTest, AWaitingFrameRefusesWithItsNotice)
{
    setTokens({table[0]});
    // Both edits below would change the tokens of a frame that is not waiting, so the unchanged
    // list shows that each was refused.
    model().setFilmBaseApplyPendingIDs({frame});
    model().selectAllSceneClasses(layerID, componentID, table);
    model().toggleSceneClass(layerID, componentID, table[1]);
    EXPECT_EQ(component().semanticClassTokens, (Strings{table[0]}));
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_EQ(model().filmBaseApplyNotice(), "This frame is waiting for the film base");
}

TEST_F(SceneClassChoicesTest, TheQueriesReadTheComponentsOutcomeWithBackgroundFoldedIntoSubject)
{
    struct Case {
        const char* what;
        MaskKind kind;
        Strings tokens;
        EditorSegmentationKey recordedUnder;
        std::optional<EditorSegmentationOutcome> outcome;
        std::optional<std::string> message;
        bool absent;
    };
    // An outcome key holds its tokens in string order, which may differ from the table's order,
    // hence the sort here.
    const Strings sorted = [&] {
        Strings tokens = {table[0], table[1]};
        std::sort(tokens.begin(), tokens.end());
        return tokens;
    }();
    const EditorSegmentationKey subject{MaskKind::subject, {}};
    const EditorSegmentationOutcome unavailable = EditorSegmentationOutcome::unavailable("No scene model.");
    // A message comes from an unavailable outcome and the absent flag from an absent one; the
    // other states give neither. A component with {1, 0, 1} finds the key recorded for the sorted
    // pair, while one with class 2 makes a different key and finds nothing.
    const std::vector<Case> cases = {
        {"unavailable", MaskKind::subject, {}, subject, unavailable, "No scene model.", false},
        {"background reads the subject", MaskKind::background, {}, subject, unavailable, "No scene model.", false},
        {"absent", MaskKind::sky, {}, {MaskKind::sky, {}}, EditorSegmentationOutcome::absent(), std::nullopt, true},
        {"present", MaskKind::sky, {}, {MaskKind::sky, {}}, EditorSegmentationOutcome::present(), std::nullopt, false},
        {"cleared", MaskKind::sky, {}, {MaskKind::sky, {}}, EditorSegmentationOutcome::cleared(), std::nullopt, false},
        {"no outcome", MaskKind::sky, {}, {MaskKind::subject, {}}, std::nullopt, std::nullopt, false},
        {"tokens sorted without repeats", MaskKind::water, {table[1], table[0], table[1]},
         {MaskKind::water, sorted}, EditorSegmentationOutcome::absent(), std::nullopt, true},
        {"other tokens, another key", MaskKind::water, {table[2]}, {MaskKind::water, sorted},
         EditorSegmentationOutcome::absent(), std::nullopt, false},
    };
    for (const Case& c : cases) {
        // Empties the outcomes, so one case's record cannot answer for the next; several cases
        // share the sky key.
        model().setSegmentationOutcomes({});
        if (c.outcome)
            setOutcome(c.recordedUnder, *c.outcome);
        // This component is never added to a layer: the queries need just its kind and tokens, and
        // take the outcomes from the active frame.
        MaskComponent component(c.kind);
        component.semanticClassTokens = c.tokens;
        EXPECT_EQ(model().segmentationUnavailableMessage(component), c.message) << c.what;
        EXPECT_EQ(model().segmentationIsAbsent(component), c.absent) << c.what;
    }
    // Records an outcome that would give a message, so the missing active frame is the one reason
    // for getting none.
    setOutcome(subject, unavailable);
    model().setActiveJobID(std::nullopt);
    EXPECT_FALSE(model().segmentationUnavailableMessage(MaskComponent(MaskKind::subject))) << "no active frame";
}

TEST_F(SceneClassChoicesTest, TheKindsMessageIsTheFirstUnavailableComponentsHiddenLayersIncluded)
{
    MaskLayer hidden{"Hidden"};
    hidden.enabled = false;
    MaskComponent firstWater(MaskKind::water);
    firstWater.semanticClassTokens = {table[0]};
    // The gradient ahead of the water component checks that the search passes over components of
    // other kinds.
    hidden.components = {MaskComponent(MaskKind::radialGradient), firstWater};
    MaskLayer shown{"Shown"};
    MaskComponent secondWater(MaskKind::water);
    secondWater.semanticClassTokens = {table[1]};
    shown.components = {secondWater, MaskComponent(MaskKind::background)};
    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = {hidden, shown}; });

    EXPECT_FALSE(model().maskKindUnavailableMessage(MaskKind::water)) << "no outcome yet";
    // The later component is unavailable and the earlier one present: the search must go on past
    // the present one and return "second".
    setOutcome(EditorSegmentationKey::forComponent(secondWater), EditorSegmentationOutcome::unavailable("second"));
    setOutcome(EditorSegmentationKey::forComponent(firstWater), EditorSegmentationOutcome::present());
    EXPECT_EQ(model().maskKindUnavailableMessage(MaskKind::water), "second");
    // Both are unavailable now, so layer order decides, and the disabled layer still counts.
    setOutcome(EditorSegmentationKey::forComponent(firstWater), EditorSegmentationOutcome::unavailable("first"));
    EXPECT_EQ(model().maskKindUnavailableMessage(MaskKind::water), "first") << "the hidden layer comes first";

    // The recipe has a background component but no subject. The subject's outcome therefore
    // answers for background, while asking for subject finds no component to report on.
    setOutcome({MaskKind::subject, {}}, EditorSegmentationOutcome::unavailable("No subject model."));
    EXPECT_EQ(model().maskKindUnavailableMessage(MaskKind::background), "No subject model.");
    EXPECT_FALSE(model().maskKindUnavailableMessage(MaskKind::subject)) << "no subject component";
    model().setActiveJobID(std::nullopt);
    EXPECT_FALSE(model().maskKindUnavailableMessage(MaskKind::water));
}

}  // namespace
}  // namespace quessel
