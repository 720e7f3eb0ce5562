// Committing the people and object chooser on a model over fakes: the layers and components
// written for each intent and kind, their names, the select-everybody rule, the cache entries
// seeded from the session's selection mask, the stops that keep the chooser open, and the commit
// as one undo step that selects its layer, shows the overlay, renders and saves.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/PersonRegionSemantics.h"
#include "Brisane/model/SemanticMaskReplayKey.h"
#include "Brisane/model/SemanticMaskSemantics.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/masks/MaskNaming.h"
#include "app/workspace/persistence/PersistedPersonLabel.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/SemanticSessionFixture.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/RenderRequestCounter.h"
#include "SegmentationPassFixtures.h"

namespace quessel::test {
namespace {

using brisane::MaskKind;
using brisane::PersonRegion;
using M = WorkspaceModel;
using P = WorkspaceProperty;
using Session = M::SemanticMaskEditingSession;
using Intent = M::SemanticMaskEditIntent;

// Googletest builds a fresh fixture for each test, so every test starts with one selected frame,
// two layers and an empty undo stack. The usual path is sessionOf, then commit, then reading the
// result back through recipe, seeded and titleOf.
class SemanticMaskCommitTest : public testing::Test {
public:
    SemanticMaskCommitTest()
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        model().selectFrames({frame});
        // The selection's first render has to finish before the recipe is set up; otherwise its
        // late results could mix with what a test counts or compares.
        EXPECT_TRUE(bench.scheduler.runUntil([&] { return !model().renderInFlight(); }));
        bench.scheduler.runUntilIdle();
        existing.name = "Existing";
        // This person component carries subtract, inversion and a hair region on purpose: an
        // update has to keep the first two and replace the third, which default values could not
        // show.
        existing.components = {brisane::MaskComponent(MaskKind::person)};
        existing.components[0].mode = brisane::MaskCombineMode::subtract;
        existing.components[0].inverted = true;
        existing.components[0].personRegions = {PersonRegion::hair};
        empty.name = "Empty";
        // The layers go straight into the frame's recipe at indexes 0 and 1, so a layer made by a
        // commit is expected at index 2. This setup leaves no undo step, which the tests that
        // expect an empty stack rely on.
        model().modifyJobs([&](M::FrameList& jobs) { jobs[0].recipe.maskLayers = {existing, empty}; });
        // Titles are worked out from these labels. Without them the lookup by frame in titleOf
        // would throw.
        model().updatePersonLabels(frame, analysisOfColumns({0, 1, 2}).instances);
    }
    // Drains the work a commit left in the scheduler while the bench and its model still exist,
    // since members are destroyed only after this body has run.
    ~SemanticMaskCommitTest() override { bench.scheduler.runUntilIdle(); }

    M& model() { return bench.model(); }
    // Reads the live recipe and needs the frame to exist. Take layer and component references from
    // it after a commit, as a commit may grow the layer vector and leave older ones dangling.
    const brisane::NegativeConversionRecipe& recipe() { return model().job(frame)->recipe; }
    // A session over three people (columns 0, 1 and 2 of a 4 × 1 frame).
    Session sessionOf(MaskKind kind, Intent intent, std::set<int> offsets)
    {
        // Builds a session as the chooser would leave it: whole person chosen, analysis present,
        // target frame set. Tests then spoil or extend one field. The offsets form a set, so {2,
        // 0} is walked as 0, 2 whatever order the test wrote.
        Session session = semanticSessionWith(std::move(intent));
        session.id = brisane::Uuid::random();
        session.jobID = frame;
        session.kind = kind;
        session.analysis = analysisOfColumns({0, 1, 2});
        session.selectedOffsets = std::move(offsets);
        session.selectedPersonRegions = {PersonRegion::entirePerson};
        // Only an object session has a click, and an object commit writes nothing without one.
        if (kind == MaskKind::object)
            session.guidancePoint = brisane::Point{0.6, 0.5};
        return session;
    }
    void commit(Session session, bool separate = false)
    {
        // The commit takes no session argument; it works on the one the model holds, so the
        // session has to be installed first.
        model().setSemanticMaskEditing(std::move(session));
        model().commitSemanticMaskSession(separate);
    }
    const M::SemanticMaskCacheEntry* seeded(const brisane::Uuid& component)
    {
        // Returns null both when the frame has no cache entries and when the component is not
        // among them. The pointer reaches into the model's cache, so read it before the next
        // commit.
        const auto entries = model().semanticMaskCache().find(frame);
        if (entries == model().semanticMaskCache().end() || !entries->second.contains(component))
            return nullptr;
        return &entries->second.at(component);
    }
    std::string titleOf(const brisane::MaskComponent& component)
    {
        return peopleMaskTitle(component, model().personLabelsByJobID().at(frame), false);
    }

    ModelTestBench bench;
    brisane::Uuid frame;
    // Fixture copies of the two layers put in the recipe. Their IDs match the model's and serve as
    // update targets, but commits do not change these copies.
    brisane::MaskLayer existing;
    brisane::MaskLayer empty;
};

TEST_F(SemanticMaskCommitTest, ANewPeopleLayerHoldsTheChosenPeopleAndItsSeededMask)
{
    commit(sessionOf(MaskKind::person, {Intent::CreateLayer{}}, {2, 0}));

    // Two fixture layers plus the new one. The size is asserted, not just expected, because the
    // next line indexes the third layer.
    ASSERT_EQ(recipe().maskLayers.size(), 3u);
    const brisane::MaskLayer& layer = recipe().maskLayers[2];
    ASSERT_EQ(layer.components.size(), 1u);
    const brisane::MaskComponent& component = layer.components[0];
    EXPECT_EQ(component.kind, MaskKind::person);
    // Column n has its anchor at n × 0.25, so offsets 0 and 2 give 0 and 0.5.
    EXPECT_EQ(component.semanticAnchors, (std::vector{anchorAt(0), anchorAt(0.5)})) << "in ascending offsets";
    EXPECT_FALSE(component.selectsAllDetectedPeople);
    EXPECT_EQ(component.semanticMaskVersion, std::string(brisane::SemanticMaskSemantics::personVersion));
    // The session did choose a region, the entire person, but that is stored as an empty list and
    // therefore without a region model version.
    EXPECT_TRUE(component.personRegions.empty());
    EXPECT_FALSE(component.personModelVersion);
    EXPECT_EQ(component.mode, brisane::MaskCombineMode::add);
    EXPECT_EQ(layer.name, titleOf(component));
    EXPECT_EQ(model().selectedMaskLayerID(), layer.id);
    EXPECT_FALSE(model().semanticMaskEditing());

    const M::SemanticMaskCacheEntry* entry = seeded(component.id);
    ASSERT_TRUE(entry);
    // The entry's key has to equal the one derived from the component as stored, so the seeded
    // mask belongs to exactly these settings.
    EXPECT_EQ(entry->key, brisane::SemanticMaskReplayKey(component));
    // A rotation is recorded only for region masks; the update test with hair and lips expects 0
    // here instead of no value.
    EXPECT_FALSE(entry->personRegionRotationDegrees);
    // One byte per column: people 0 and 2 are joined, and columns 1 and 3 stay clear.
    EXPECT_EQ(bytesOf(entry->mask), (Bytes{255, 0, 255, 0}));
    EXPECT_EQ(entry->status, SemanticReplayStatus::resolved);
    EXPECT_FALSE(entry->couldNotRun);
}

TEST_F(SemanticMaskCommitTest, SeparateMasksGiveOneLayerPerPersonEachWithItsEntry)
{
    commit(sessionOf(MaskKind::person, {Intent::CreateLayer{}}, {0, 1, 2}), true);

    // Two fixture layers plus one for each of the three people.
    ASSERT_EQ(recipe().maskLayers.size(), 5u);
    const std::vector<Bytes> masks{{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const brisane::MaskLayer& layer = recipe().maskLayers[std::size_t(2 + k)];
        ASSERT_EQ(layer.components.size(), 1u);
        const brisane::MaskComponent& component = layer.components[0];
        EXPECT_EQ(component.semanticAnchors, std::vector{anchorAt(0.25 * k)});
        // All three people were chosen, yet each layer stands for one person, so the flag that
        // follows everybody must stay off.
        EXPECT_FALSE(component.selectsAllDetectedPeople);
        EXPECT_EQ(layer.name, titleOf(component));
        ASSERT_TRUE(seeded(component.id));
        EXPECT_EQ(bytesOf(seeded(component.id)->mask), masks[std::size_t(k)]);
    }
    // With several new layers, the first one becomes the selection.
    EXPECT_EQ(model().selectedMaskLayerID(), recipe().maskLayers[2].id);
}

TEST_F(SemanticMaskCommitTest, EverybodyChosenOnAFreshLayerFollowsFutureDetections)
{
    commit(sessionOf(MaskKind::person, {Intent::CreateLayer{}}, {0, 1, 2}));
    const brisane::MaskComponent& component = recipe().maskLayers[2].components[0];
    // Three of three detected people are chosen on a new layer, and that alone sets the flag;
    // sessionOf does not mark the selection as touched by hand.
    EXPECT_TRUE(component.selectsAllDetectedPeople);
    EXPECT_EQ(bytesOf(seeded(component.id)->mask), (Bytes{255, 255, 255, 0})) << "all the instances";
}

TEST_F(SemanticMaskCommitTest, AnObjectLayerStoresTheClick)
{
    commit(sessionOf(MaskKind::object, {Intent::CreateLayer{}}, {1}));

    const brisane::MaskLayer& layer = recipe().maskLayers.back();
    EXPECT_EQ(layer.name, "Object");
    const brisane::MaskComponent& component = layer.components[0];
    EXPECT_EQ(component.kind, MaskKind::object);
    ASSERT_TRUE(component.objectGuidance);
    ASSERT_EQ(component.objectGuidance->points.size(), 1u);
    // Compared exactly, so the click has to reach the component without rounding or conversion.
    EXPECT_EQ(component.objectGuidance->points[0].x, 0.6);
    EXPECT_EQ(component.semanticMaskVersion, std::string(brisane::SemanticMaskSemantics::objectVersion));
    EXPECT_FALSE(component.selectsAllDetectedPeople);
    // The mask comes from the chosen offset 1, hence byte 1. The click is stored beside it as
    // guidance and does not pick the column here.
    EXPECT_EQ(bytesOf(seeded(component.id)->mask), (Bytes{0, 255, 0, 0}));
    EXPECT_EQ(seeded(component.id)->status, SemanticReplayStatus::resolved);
}

TEST_F(SemanticMaskCommitTest, AnObjectWithoutAClickWritesNothing)
{
    Session session = sessionOf(MaskKind::object, {Intent::CreateLayer{}}, {1});
    session.guidancePoint.reset();
    commit(session);
    EXPECT_EQ(recipe().maskLayers.size(), 2u);
    // The chooser stays open and no undo step is made, so the user can still click and commit
    // again.
    EXPECT_TRUE(model().semanticMaskEditing());
    EXPECT_TRUE(model().undoStack().empty());
}

TEST_F(SemanticMaskCommitTest, AnAddedComponentIsAddedToAnEmptyLayerWhateverItsMode)
{
    struct Case {
        const char* name;
        std::size_t layer;
        brisane::MaskCombineMode mode;
    };
    // Both cases ask for subtract. The empty layer gets add instead, because there is nothing yet
    // to subtract from; the layer that already has a component keeps the requested mode.
    const Case cases[] = {
        {"an empty layer", 1, brisane::MaskCombineMode::add},
        {"a layer with a component", 0, brisane::MaskCombineMode::subtract},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ID is copied before the commit, and the layer is looked up again afterwards because
        // the commit changes the recipe.
        const brisane::Uuid layerID = recipe().maskLayers[c.layer].id;
        commit(sessionOf(MaskKind::person, {Intent::AddComponent{layerID, brisane::MaskCombineMode::subtract}}, {1}));
        const brisane::MaskLayer& layer = recipe().maskLayers[c.layer];
        EXPECT_EQ(layer.components.back().mode, c.mode);
        EXPECT_EQ(model().selectedMaskLayerID(), layerID);
        EXPECT_TRUE(seeded(layer.components.back().id));
    }
}

TEST_F(SemanticMaskCommitTest, AnUpdateReplacesTheSemanticFieldsOnly)
{
    const brisane::MaskComponent stored = existing.components[0];
    Session session = sessionOf(MaskKind::person, {Intent::Update{existing.id, stored.id}}, {1});
    session.selectedPersonRegions = {PersonRegion::lips, PersonRegion::hair};
    session.personRegionAnalyses = {{1, PersonRegionServiceAnalysis{}}};
    // Hair gets a mask for person 1 while lips get none, which makes the result partial. The value
    // 40 differs from the 255 of the whole-person mask, so the final byte check shows which source
    // was used.
    session.personRegionAnalyses[1].masks[PersonRegion::hair] = maskOf(4, 1, {0, 40, 0, 0});
    commit(session);

    const brisane::MaskLayer& layer = recipe().maskLayers[0];
    const brisane::MaskComponent& updated = layer.components[0];
    // The ID, mode and inversion belong to the component rather than to the choice of people, so
    // they outlive the update.
    EXPECT_EQ(updated.id, stored.id);
    EXPECT_EQ(updated.mode, brisane::MaskCombineMode::subtract);
    EXPECT_TRUE(updated.inverted);
    EXPECT_EQ(updated.semanticAnchors, std::vector{anchorAt(0.25)});
    EXPECT_EQ(updated.personRegions, (std::vector{PersonRegion::hair, PersonRegion::lips})) << "canonical order";
    EXPECT_EQ(updated.personModelVersion, std::string(brisane::PersonRegionSemantics::modelVersion));
    // The layer was called "Existing" before, so the update also renames it. The next test covers
    // the case where the name stays.
    EXPECT_EQ(layer.name, titleOf(updated)) << "a single people component names its layer";
    const M::SemanticMaskCacheEntry* entry = seeded(stored.id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->personRegionRotationDegrees, 0);
    EXPECT_EQ(entry->status, SemanticReplayStatus::partiallyResolvedPersonRegions) << "hair found, lips not";
    EXPECT_EQ(bytesOf(entry->mask), (Bytes{0, 40, 0, 0}));
}

TEST_F(SemanticMaskCommitTest, ALayerOfSeveralComponentsKeepsItsName)
{
    model().modifyJobs([&](M::FrameList& jobs) {
        // A second component means that the people title no longer describes the whole layer, so
        // the update must leave the name alone.
        jobs[0].recipe.maskLayers[0].components.push_back(brisane::MaskComponent(MaskKind::subject));
    });
    commit(sessionOf(MaskKind::person, {Intent::Update{existing.id, existing.components[0].id}}, {0}));
    EXPECT_EQ(recipe().maskLayers[0].name, "Existing");
}

TEST_F(SemanticMaskCommitTest, ReChoosingEverybodySelectsAllOnlyByTheStoredFlagOrByHand)
{
    struct Case {
        bool storedFlag;
        bool touched;
        std::set<int> offsets;
        bool expected;
    };
    // Read as stored flag, touched, offsets, expected. Three of three people keep a flag that was
    // set, but do not set one that was clear unless the user touched the selection. Choosing two
    // of three clears it even when it was stored.
    const Case cases[] = {
        {true, false, {0, 1, 2}, true},   {false, false, {0, 1, 2}, false}, {false, true, {0, 1, 2}, true},
        {true, true, {0, 2}, false},
    };
    for (const Case& c : cases) {
        // The trace joins the three values: the first case prints 103, the last 112.
        SCOPED_TRACE(std::to_string(c.storedFlag) + std::to_string(c.touched) + std::to_string(c.offsets.size()));
        model().modifyJobs([&](M::FrameList& jobs) {
            // The previous case's commit rewrote this flag, so it is set again before each
            // session.
            jobs[0].recipe.maskLayers[0].components[0].selectsAllDetectedPeople = c.storedFlag;
        });
        Session session = sessionOf(MaskKind::person, {Intent::Update{existing.id, existing.components[0].id}}, c.offsets);
        session.personSelectionTouched = c.touched;
        commit(session);
        EXPECT_EQ(recipe().maskLayers[0].components[0].selectsAllDetectedPeople, c.expected);
    }
}

TEST_F(SemanticMaskCommitTest, TheWholePersonAmongTheRegionsStoresNoRegions)
{
    Session session = sessionOf(MaskKind::person, {Intent::CreateLayer{}}, {0});
    // The entire person already includes hair, so it wins and the extra region is dropped from the
    // component.
    session.selectedPersonRegions = {PersonRegion::entirePerson, PersonRegion::hair};
    commit(session);
    const brisane::MaskComponent& component = recipe().maskLayers.back().components[0];
    EXPECT_TRUE(component.personRegions.empty());
    EXPECT_FALSE(component.personModelVersion);
}

TEST_F(SemanticMaskCommitTest, AMaskFromTheRawNegativeRecordsThatNoPositiveWasMade)
{
    struct Case {
        const char* name;
        std::set<PersonRegion> regions;
        bool withRegionAnalysis;
        std::optional<M::MaskDetectorFailure> couldNotRun;
        bool seededEntry;
    };
    // In the second case an analysis ran but holds no mask for teeth, so there is a result to
    // cache. In the third none ran, so there is nothing to seed, though the layer is still
    // written.
    const Case cases[] = {
        {"the whole person", {PersonRegion::entirePerson}, true, M::MaskDetectorFailure::noPositive, true},
        {"regions nobody found", {PersonRegion::teeth}, true, M::MaskDetectorFailure::noPositive, true},
        {"regions not analysed: nothing seeded", {PersonRegion::teeth}, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = sessionOf(MaskKind::person, {Intent::CreateLayer{}}, {0});
        session.positiveIsRawNegative = true;
        session.selectedPersonRegions = c.regions;
        if (c.withRegionAnalysis)
            session.personRegionAnalyses = {{0, PersonRegionServiceAnalysis{}}};
        commit(session);
        // This has to be the layer just made. If the third case wrote none, the last layer would
        // be the second case's, whose entry would fail the check for null.
        const brisane::MaskComponent& component = recipe().maskLayers.back().components[0];
        const M::SemanticMaskCacheEntry* entry = seeded(component.id);
        ASSERT_EQ(entry != nullptr, c.seededEntry);
        if (entry) {
            EXPECT_EQ(entry->couldNotRun, c.couldNotRun);
        }
    }
}

TEST_F(SemanticMaskCommitTest, WithoutAChoiceTheChooserAsksForOne)
{
    // Each change breaks one precondition of an otherwise valid session. They share one stop: the
    // session stays open with the same error message, and no layer is added.
    const std::pair<const char*, std::function<void(Session&)>> cases[] = {
        {"no analysis", [](Session& s) { s.analysis.reset(); }},
        {"nobody chosen", [](Session& s) { s.selectedOffsets.clear(); }},
        {"no region", [](Session& s) { s.selectedPersonRegions.clear(); }},
        {"the frame is gone", [](Session& s) { s.jobID = brisane::Uuid::random(); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        Session session = sessionOf(MaskKind::person, {Intent::CreateLayer{}}, {0});
        change(session);
        commit(session);
        // Asserted because the next lines dereference the session, which would be empty if the
        // commit had closed it.
        ASSERT_TRUE(model().semanticMaskEditing());
        EXPECT_EQ(model().semanticMaskEditing()->message, "Choose an instance before creating the mask.");
        EXPECT_TRUE(model().semanticMaskEditing()->messageIsError);
        EXPECT_EQ(recipe().maskLayers.size(), 2u);
    }
}

TEST_F(SemanticMaskCommitTest, AVanishedTargetEndsTheSessionAndAFilmBaseWaitKeepsIt)
{
    commit(sessionOf(MaskKind::person, {Intent::AddComponent{brisane::Uuid::random(), brisane::MaskCombineMode::add}}, {0}));
    EXPECT_FALSE(model().semanticMaskEditing());
    // Here the layer exists and only the component is unknown; the commit above had an unknown
    // layer. Either one ends the session, as there is nothing left to write to.
    commit(sessionOf(MaskKind::person, {Intent::Update{existing.id, brisane::Uuid::random()}}, {0}));
    EXPECT_FALSE(model().semanticMaskEditing());

    // Set only after the two commits above, so those were stopped by their missing targets and not
    // by this wait.
    model().setFilmBaseApplyPendingIDs({frame});
    commit(sessionOf(MaskKind::person, {Intent::CreateLayer{}}, {0}));
    EXPECT_TRUE(model().semanticMaskEditing());
    EXPECT_EQ(model().filmBaseApplyNotice(), "This frame is waiting for the film base");
    EXPECT_EQ(recipe().maskLayers.size(), 2u);
    // This and the cache check cover all three commits: a stopped one leaves neither an undo step
    // nor a seeded mask.
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_FALSE(model().semanticMaskCache().contains(frame));
}

TEST_F(SemanticMaskCommitTest, ACommitIsOneUndoStepThatShowsRendersAndSaves)
{
    // Switched off first, so finding the overlay visible later proves that the commit turned it
    // on.
    model().setMaskOverlayVisible(false);
    // An edit dated this very moment could let the commit join a running series of edits. The step
    // count below has to grow by one all the same.
    model().setLastRecipeEditDate(bench.scheduler.wallClock().now());  // a continuous edit just before
    const std::size_t steps = model().undoStack().size();
    // The counters are created after the setup and right before the commit, so what they count
    // comes from the commit.
    RenderRequestCounter renders(model());
    PropertyChangeRecorder changes(model());

    commit(sessionOf(MaskKind::person, {Intent::CreateLayer{}}, {0}));

    EXPECT_EQ(model().undoStack().size(), steps + 1);
    EXPECT_TRUE(model().maskOverlayVisible());
    // At least one, not exactly one: the test requires a render and a save but does not fix how
    // many notifications they cause.
    EXPECT_GE(renders.count(), 1);
    EXPECT_GE(changes.count(P::persistTask), 1) << "a save";
    EXPECT_FALSE(model().semanticAnalysisTask());
    EXPECT_FALSE(model().personRegionPreparationRunning());

    model().undoOrRedo(false);
    // Back to the two fixture layers after a single undo, so the whole commit was held in that one
    // step.
    EXPECT_EQ(recipe().maskLayers.size(), 2u) << "undo removes the layer";
}

}  // namespace
}  // namespace quessel::test
