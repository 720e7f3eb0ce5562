// The person-region step of a people session and the people selection preview, on a model over
// fakes and the manual scheduler with a region model that counts its calls and can fail: when a
// run starts, what it analyses and caches, the session's line about the chosen regions, and which
// previews may still be shown.

#include <chrono>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/PersonRegionSemantics.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/segmentation/PersonRegionStep.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "support/Gate.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/SemanticSessionFixture.h"
#include "support/workspace/RunUntilHeld.h"
#include "SegmentationPassFixtures.h"

namespace quessel::test {
namespace {

using brisane::MaskKind;
using brisane::PersonRegion;
using M = WorkspaceModel;
using Session = M::SemanticMaskEditingSession;

// A region analysis whose accepted regions each have a small mask.
PersonRegionServiceAnalysis regionsFound(std::set<PersonRegion> regions, std::uint8_t level = 200)
{
    // Only the regions passed in get an entry. A region that was looked for and not accepted has
    // no key at all, which is how the tests below express "not identified".
    PersonRegionServiceAnalysis analysis;
    for (PersonRegion region : regions)
        analysis.masks[region] = filledMask(4, 1, level);
    return analysis;
}

// The fixture leaves a people session open on one frame, with three detected people of whom
// offsets 0 and 2 are chosen, and hair and lips ticked. The fake region model accepts hair alone,
// so an ordinary run finds two of the four person and region pairs.
class PersonRegionStepTest : public testing::Test {
public:
    PersonRegionStepTest()
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        model().modifyProxySources([&](auto& images) { images[frame] = filledMask(8, 4, 100); });
        // With the identity stage the proxy can serve as the positive, so a run counts as made on
        // a positive and its results may be cached. The tests that switch to logDensity take this
        // away.
        editRecipe([](brisane::NegativeConversionRecipe& recipe) {
            recipe.conversionStage = brisane::ConversionStage::identity;
        });
        bench.segmentation->regions = [this](const brisane::Image& personMask, int) {
            // The mask is recorded before the failure check, so a call that throws is counted too.
            // The number in failAtCall therefore starts at 1: with 2, the first person succeeds
            // and the second call throws.
            analysedMasks.push_back(bytesOf(personMask));
            if (failAtCall && int(analysedMasks.size()) == *failAtCall)
                throw std::runtime_error("The region model failed.");
            return regionsFound({PersonRegion::hair});
        };
        Session session = peopleSessionOn(frame);
        // Each number is the one column, in a mask four wide, that a person covers. Person 2 thus
        // has the bytes 0, 0, 255, 0.
        session.analysis = analysisOfColumns({0, 1, 2});
        session.selectedOffsets = {2, 0};
        session.selectedPersonRegions = {PersonRegion::hair, PersonRegion::lips};
        session.message = "3 people detected.";
        model().setSemanticMaskEditing(session);
    }
    // Queued work is drained while the members still exist. The region callback writes to
    // analysedMasks, which is declared after the bench and so is destroyed before it; work left
    // for the bench's own destruction could reach a dead vector.
    ~PersonRegionStepTest() override { bench.scheduler.runUntilIdle(); }

    M& model() { return bench.model(); }
    const Session& session() { return *model().semanticMaskEditing(); }
    void editSession(const std::function<void(Session&)>& edit)
    {
        model().modifySemanticMaskEditing([&](std::optional<Session>& open) { edit(*open); });
    }
    // The recipe edited is that of the first job, which is the fixture's frame because no other is
    // added.
    void editRecipe(const std::function<void(brisane::NegativeConversionRecipe&)>& edit)
    {
        model().modifyJobs([&](M::FrameList& jobs) { edit(jobs[0].recipe); });
    }
    // An empty task slot counts as finished, since a completed run clears its slot. The result
    // therefore doesn't prove that a run took place; the tests show that by the calls, the cache
    // or the session.
    bool finished()
    {
        return bench.scheduler.runUntil([&] {
            const auto& task = model().personRegionAnalysisTask();
            return !task || task->isDone();
        });
    }
    std::size_t regionCalls() const { return analysedMasks.size(); }

    ModelTestBench bench;
    brisane::Uuid frame;
    std::vector<Bytes> analysedMasks;
    std::optional<int> failAtCall;
};

// Force overrides just the completed flag. It doesn't start a run when the whole person is ticked,
// nobody is chosen, the analysis is missing or the session is of another kind.
TEST_F(PersonRegionStepTest, ARunStartsWhenTheSessionNeedsOne)
{
    struct Case {
        const char* name;
        bool force;
        std::function<void(PersonRegionStepTest&)> arrange;
        bool starts;
    };
    const Case cases[] = {
        {"needed", false, [](auto&) {}, true},
        {"complete", false, [](auto& t) { t.editSession([](Session& s) { s.personRegionPreparationComplete = true; }); },
         false},
        {"complete, forced", true,
         [](auto& t) { t.editSession([](Session& s) { s.personRegionPreparationComplete = true; }); }, true},
        {"running", false, [](auto& t) { t.model().setPersonRegionPreparationRunning(true); }, false},
        {"the whole person", true,
         [](auto& t) {
             // Hair is ticked as well, so the case shows that the whole person outweighs single
             // regions: no region analysis is needed for it.
             t.editSession([](Session& s) { s.selectedPersonRegions = {PersonRegion::entirePerson, PersonRegion::hair}; });
         },
         false},
        {"nobody chosen", true, [](auto& t) { t.editSession([](Session& s) { s.selectedOffsets.clear(); }); }, false},
        {"no analysis", true, [](auto& t) { t.editSession([](Session& s) { s.analysis.reset(); }); }, false},
        {"an object session", true, [](auto& t) { t.editSession([](Session& s) { s.kind = MaskKind::object; }); }, false},
    };
    const Session initial = session();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The session, the running flag and the task slot are put back before each case, as any of
        // them can decide whether a run starts. The region cache is kept, so the forced case
        // starts a run although both people were cached by the first one.
        model().setSemanticMaskEditing(initial);
        model().setPersonRegionPreparationRunning(false);
        model().setPersonRegionAnalysisTask(std::nullopt);
        c.arrange(*this);

        model().preparePersonRegionsIfNeeded(c.force);

        EXPECT_EQ(model().personRegionAnalysisTask().has_value(), c.starts);
        if (c.starts) {
            // These hold before the scheduler has run: the start itself clears the completed flag,
            // which the forced case had set, and raises the running flag. Waiting for the end then
            // keeps this run from reaching into the next case.
            EXPECT_FALSE(session().personRegionPreparationComplete);
            EXPECT_TRUE(model().personRegionPreparationRunning());
            ASSERT_TRUE(finished());
        }
    }
}

TEST_F(PersonRegionStepTest, PeopleAreAnalysedOneAfterAnotherAndPublishedWithTheirLine)
{
    model().preparePersonRegionsIfNeeded(false);
    ASSERT_TRUE(finished());

    // The session lists the offsets as 2 and 0, but the model sees person 0's column first and
    // person 2's second.
    EXPECT_EQ(analysedMasks, (std::vector<Bytes>{{255, 0, 0, 0}, {0, 0, 255, 0}})) << "ascending offsets";
    EXPECT_TRUE(session().personRegionPreparationComplete);
    EXPECT_EQ(session().personRegionAnalyses.size(), 2u);
    EXPECT_FALSE(model().personRegionPreparationRunning());
    EXPECT_FALSE(model().personRegionAnalysisTask());
    // Hair found for both, lips for nobody: two of four pairs.
    EXPECT_EQ(session().message, "Some regions were not identified reliably and will contribute nothing.");
    EXPECT_FALSE(session().messageIsError);
    const auto& cache = model().personRegionAnalysisCache().at(frame);
    EXPECT_EQ(cache.size(), 2u);
    // A cache key joins the person's anchor, the analysis rotation and the model version. Person 2
    // starts at column 2 of 4, hence the anchor 0.5; the frame isn't rotated, hence 0.
    EXPECT_TRUE(cache.contains(
        {anchorAt(0.5), 0, std::string(brisane::PersonRegionSemantics::modelVersion)}));
    EXPECT_FALSE(session().positiveIsRawNegative);
}

TEST_F(PersonRegionStepTest, PeopleInTheCacheRunNoModel)
{
    model().preparePersonRegionsIfNeeded(false);
    ASSERT_TRUE(finished());
    // The first run's calls are forgotten here, so an entry found later can only come from the
    // second run.
    analysedMasks.clear();

    // Force is needed because the first run set the completed flag. The run still goes through its
    // task and publishes both people, taking them from the cache entries of this frame.
    model().preparePersonRegionsIfNeeded(true);
    ASSERT_TRUE(finished());

    EXPECT_TRUE(analysedMasks.empty());
    EXPECT_TRUE(session().personRegionPreparationComplete);
    EXPECT_EQ(session().personRegionAnalyses.size(), 2u);
}

// When no positive can be made the run goes on with the raw proxy, and the session is marked so.
// Such results stay out of the cache, where a later run on a true positive would otherwise pick
// them up.
TEST_F(PersonRegionStepTest, WithoutAPositiveTheProxyIsAnalysedAndNothingCached)
{
    editRecipe([](brisane::NegativeConversionRecipe& recipe) {
        recipe.conversionStage = brisane::ConversionStage::logDensity;
        recipe.filmType = brisane::FilmType::blackAndWhite;  // known, but no analysis to make a positive
    });
    model().preparePersonRegionsIfNeeded(false);
    ASSERT_TRUE(finished());

    EXPECT_EQ(regionCalls(), 2u);
    EXPECT_TRUE(session().positiveIsRawNegative);
    EXPECT_FALSE(model().personRegionAnalysisCache().contains(frame));
}

// The recipe differs from the previous test's in the film type alone, which is left unset here.
// That is enough to stop the run before it has a task, and the session keeps its line and its
// uncompleted state.
TEST_F(PersonRegionStepTest, AnUnknownFilmTypeRunsNothing)
{
    editRecipe([](brisane::NegativeConversionRecipe& recipe) {
        recipe.conversionStage = brisane::ConversionStage::logDensity;
    });
    const Session before = session();
    model().preparePersonRegionsIfNeeded(false);

    EXPECT_FALSE(model().personRegionAnalysisTask());
    EXPECT_FALSE(model().personRegionPreparationRunning());
    EXPECT_EQ(session().message, before.message);
    EXPECT_FALSE(session().personRegionPreparationComplete);
}

TEST_F(PersonRegionStepTest, AModelErrorStopsTheLaterPeople)
{
    // With three people chosen and the second call failing, person 0 is published and cached,
    // person 1 has no result and person 2 is never asked for. Hair for person 0 is then one of six
    // pairs, which gives the "some regions" line.
    editSession([](Session& s) { s.selectedOffsets = {0, 1, 2}; });
    failAtCall = 2;
    model().preparePersonRegionsIfNeeded(false);
    ASSERT_TRUE(finished());

    EXPECT_EQ(regionCalls(), 2u) << "the third person is not analysed";
    EXPECT_EQ(session().personRegionAnalyses.size(), 1u);
    EXPECT_TRUE(session().personRegionAnalyses.contains(0));
    // The error's line gives way to the availability check at once.
    EXPECT_EQ(session().message, "Some regions were not identified reliably and will contribute nothing.");
    EXPECT_EQ(model().personRegionAnalysisCache().at(frame).size(), 1u);
}

// The counterpart of the test above: the availability check has nothing to say once the selection
// is empty, so it doesn't replace the error's text.
TEST_F(PersonRegionStepTest, TheErrorStaysWhenNoOneIsLeftChosen)
{
    failAtCall = 1;
    Gate gate;
    bench.segmentation->onCall = [&gate](const std::string& entry) {
        if (entry.starts_with("regions"))
            gate.wait();
    };
    model().preparePersonRegionsIfNeeded(false);
    // The run has to be inside the model call before the selection is cleared. Cleared earlier,
    // the run would have nobody to analyse and the failure would not happen.
    runUntilHeld(bench, gate);
    editSession([](Session& s) { s.selectedOffsets.clear(); });
    gate.open();
    ASSERT_TRUE(finished());

    EXPECT_EQ(session().message, "The region model failed.");
    EXPECT_TRUE(session().messageIsError);
}

// The line is chosen by counting pairs of chosen person and ticked region. None found is an error,
// some or all found is not. An empty set of regions is reported before the analysis state is
// looked at, while the whole person or an unfinished analysis leaves the line as it was.
TEST_F(PersonRegionStepTest, TheLineSaysHowManyChosenRegionsWereFound)
{
    struct Case {
        const char* name;
        std::set<PersonRegion> regions;
        bool complete;
        std::set<PersonRegion> firstAccepted;
        std::set<PersonRegion> secondAccepted;
        std::string message;
        bool isError;
    };
    using R = PersonRegion;
    const std::string unchanged = "3 people detected.";
    // Accepted regions that aren't ticked don't count. In "none found" the second person's teeth
    // are ignored, giving 0 of 4 pairs; in "four of six" two people times three regions make 6, of
    // which hair and lips plus hair and teeth make 4.
    const Case cases[] = {
        {"no region ticked", {}, true, {}, {}, "Choose at least one region.", true},
        {"no region ticked, not analysed", {}, false, {}, {}, "Choose at least one region.", true},
        {"none found", {R::hair, R::lips}, true, {}, {R::teeth}, "Those regions were not identified reliably; the saved mask will remain inert.", true},
        {"all found", {R::hair, R::lips}, true, {R::hair, R::lips}, {R::lips, R::hair, R::teeth},
         "All selected regions are available.", false},
        {"four of six", {R::hair, R::lips, R::teeth}, true, {R::hair, R::lips}, {R::hair, R::teeth},
         "Some regions were not identified reliably and will contribute nothing.", false},
        {"the whole person", {R::entirePerson, R::hair}, true, {}, {}, unchanged, false},
        {"not analysed yet", {R::hair}, false, {}, {}, unchanged, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editSession([&](Session& s) {
            s.selectedOffsets = {0, 2};
            s.selectedPersonRegions = c.regions;
            s.personRegionPreparationComplete = c.complete;
            s.personRegionAnalyses = {{0, regionsFound(c.firstAccepted)}, {2, regionsFound(c.secondAccepted)}};
            s.message = unchanged;
            s.messageIsError = false;
        });
        // The check works on the session alone and has set the line by the time it returns, so the
        // scheduler isn't run here.
        model().updatePersonRegionSelection();
        EXPECT_EQ(session().message, c.message);
        EXPECT_EQ(session().messageIsError, c.isError);
    }
}

TEST_F(PersonRegionStepTest, TheRegionsAreAnalysedAtTheRotationTheFrameIsShownAt)
{
    struct Case {
        int rotation;
        bool mirrored;
        int analysedAt;
    };
    // Mirroring reverses the sense of a quarter turn, so 90 mirrored is analysed at 360 - 90 = 270
    // and 270 mirrored at 90. For 0 and 180 the mirrored and plain rotations agree.
    const Case cases[] = {{0, false, 0}, {0, true, 0}, {180, true, 180}, {90, false, 90}, {90, true, 270}, {270, true, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rotation) + (c.mirrored ? " mirrored" : ""));
        editRecipe([&](brisane::NegativeConversionRecipe& recipe) {
            recipe.rotationDegrees = c.rotation;
            recipe.mirrored = c.mirrored;
        });
        // Two pairs of cases share a rotation: 0 occurs twice and so does 90. Without emptying the
        // cache the later one would find its people there and make no model call.
        model().setPersonRegionAnalysisCache({});
        // The fake's call log keeps growing over the cases, so the two calls of this run are
        // counted as a difference.
        const std::size_t before = bench.segmentation->calls("regions@" + std::to_string(c.analysedAt));
        model().preparePersonRegionsIfNeeded(true);
        ASSERT_TRUE(finished());
        EXPECT_EQ(bench.segmentation->calls("regions@" + std::to_string(c.analysedAt)), before + 2);
        // The anchor of person 0 remains 0 at each rotation; the rotation is a separate part of
        // the key, so results for different turns don't replace one another.
        EXPECT_TRUE(model().personRegionAnalysisCache().at(frame).contains(
            {anchorAt(0), c.analysedAt, std::string(brisane::PersonRegionSemantics::modelVersion)}));
    }
}

TEST_F(PersonRegionStepTest, ARunWhoseSessionWasClosedOrReplacedPublishesNothing)
{
    for (bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "closed");
        const Session opened = session();
        Gate gate;
        bench.segmentation->onCall = [&gate](const std::string& entry) {
            if (entry.starts_with("regions"))
                gate.wait();
        };
        model().preparePersonRegionsIfNeeded(true);
        runUntilHeld(bench, gate);
        Session other = opened;
        // The replacement has the same frame, people and regions as the session that started the
        // run and differs in its id. The id is thus what decides whether the result still belongs
        // to the open session.
        other.id = brisane::Uuid::random();
        if (replaced)
            model().setSemanticMaskEditing(other);
        else
            model().setSemanticMaskEditing(std::nullopt);
        // The wait is on this run's own handle. The finished() helper would also accept an empty
        // slot, which says nothing about whether the stale run has come to its end.
        const Task<void> run = *model().personRegionAnalysisTask();
        gate.open();
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return run.isDone(); }));
        // The hook refers to this iteration's gate, so it is removed before the gate goes out of
        // scope.
        bench.segmentation->onCall = nullptr;

        EXPECT_FALSE(model().personRegionAnalysisCache().contains(frame));
        EXPECT_TRUE(model().personRegionPreparationRunning()) << "left as it was";
        // In the closed case there is no session left to read, and session() would dereference an
        // empty optional.
        if (replaced) {
            EXPECT_FALSE(session().personRegionPreparationComplete);
            EXPECT_TRUE(session().personRegionAnalyses.empty());
        }
        // The stale run leaves the running flag raised, so the flag, the slot and the session are
        // put back by hand before the next iteration.
        model().setSemanticMaskEditing(opened);
        model().setPersonRegionPreparationRunning(false);
        model().setPersonRegionAnalysisTask(std::nullopt);
    }
}

TEST_F(PersonRegionStepTest, RegionMasksOfOnePersonFollowTheRegionsOrder)
{
    Session s = session();
    s.personRegionAnalyses = {{1, regionsFound({PersonRegion::hair, PersonRegion::lips})}};
    // Teeth were asked for but have no mask, and are left out instead of being filled with an
    // empty one: three regions give two masks. A person without an analysis gives none.
    EXPECT_EQ(personRegionMasks(1, {PersonRegion::lips, PersonRegion::teeth, PersonRegion::hair}, s).size(), 2u);
    EXPECT_TRUE(personRegionMasks(0, {PersonRegion::hair}, s).empty());
}

// --- The people selection preview ---

class PeopleSelectionPreviewTest : public PersonRegionStepTest {
protected:
    PeopleSelectionPreviewTest()
    {
        model().modifySourcePreviews([&](auto& images) { images[frame] = filledMask(6, 4, 30); });
        // The fake engine returns the component's own mask as its preview. The overlay can then be
        // compared with the mask passed in, which tells which of several previews was published.
        // It needs a call with at least one component mask.
        bench.engine->maskPreviewAnswer = [](const FakeEngine::MaskPreviewCall& call) {
            return call.componentMasks.begin()->second;
        };
    }
    bool rendered()
    {
        return bench.scheduler.runUntil([&] {
            const auto& task = model().maskOverlayTask();
            return !task || task->isDone();
        });
    }
};

TEST_F(PeopleSelectionPreviewTest, ThePreviewIsALayerOfItsOwnThatIsNeverStored)
{
    // The crop and the straightening are set in the frame's recipe so that their absence from the
    // engine's call means they were removed for the preview.
    editRecipe([](brisane::NegativeConversionRecipe& recipe) {
        recipe.cropRect = brisane::CGRectCodable(0.1, 0.1, 0.5, 0.5);
        recipe.straightenDegrees = 3;
    });
    model().setShowsAnalysisBoundary(true);
    const brisane::Image mask = filledMask(4, 1, 77);
    model().renderPeopleSelectionPreview(mask, session().id, frame);
    ASSERT_TRUE(rendered());

    ASSERT_EQ(bench.engine->maskPreviewCalls().size(), 1u);
    const FakeEngine::MaskPreviewCall call = bench.engine->maskPreviewCalls()[0];
    EXPECT_EQ(call.layer.name, "People Region Preview");
    ASSERT_EQ(call.layer.components.size(), 1u);
    EXPECT_EQ(call.layer.components[0].kind, MaskKind::person);
    EXPECT_TRUE(call.componentMasks.at(call.layer.components[0].id).isSameImage(mask));
    EXPECT_FALSE(call.recipe.cropRect) << "the uncropped frame while the analysis boundary shows";
    EXPECT_EQ(call.recipe.straightenDegrees, 0);
    EXPECT_TRUE(model().maskOverlayImage().isSameImage(mask));
    // The preview layer exists in the recipe given to the engine's call alone; the frame's own
    // recipe has no layer afterwards.
    EXPECT_TRUE(model().job(frame)->recipe.maskLayers.empty());
}

TEST_F(PeopleSelectionPreviewTest, AnOlderPreviewOrAnotherSessionsIsDropped)
{
    const brisane::Image older = filledMask(4, 1, 11);
    const brisane::Image newer = filledMask(4, 1, 22);
    model().renderPeopleSelectionPreview(older, session().id, frame);
    model().renderPeopleSelectionPreview(newer, session().id, frame);
    ASSERT_TRUE(rendered());
    // rendered() follows the task now in the slot, which is the newer one. Running to idle lets
    // the older one end too, so a late publication would show in the next check.
    bench.scheduler.runUntilIdle();
    EXPECT_TRUE(model().maskOverlayImage().isSameImage(newer));

    Gate gate;
    bench.engine->maskPreviewGate = &gate;
    model().renderPeopleSelectionPreview(older, session().id, frame);
    runUntilHeld(bench, gate);
    // The preview is already being rendered for the old id when the id changes, so the result has
    // to be checked against the session again after the engine returns. The overlay keeps the
    // newer mask from the first half.
    editSession([](Session& s) { s.id = brisane::Uuid::random(); });  // another session
    gate.open();
    ASSERT_TRUE(rendered());
    bench.engine->maskPreviewGate = nullptr;
    EXPECT_TRUE(model().maskOverlayImage().isSameImage(newer));
}

}  // namespace
}  // namespace quessel::test
