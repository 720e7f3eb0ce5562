// The people and object chooser on the model side, over fakes and the manual scheduler: opening a
// session (its refusals, what it ends, its first values, when the analysis starts), editing a
// stored component, the object click, ticking people and regions, the names of the people found
// and naming one, the chooser's queries and the replay status of a stored component.

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/SemanticMaskReplayKey.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/masks/MaskNaming.h"
#include "app/workspace/masks/PersonAndObjectChoices.h"
#include "app/workspace/persistence/PersistedPersonLabel.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "support/Gate.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/ModelTimeline.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/RenderRequestCounter.h"
#include "support/workspace/SemanticSessionFixture.h"
#include "../segmentation/SegmentationPassFixtures.h"

namespace quessel::test {
namespace {

using namespace std::chrono_literals;
using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using brisane::PersonRegion;
using brisane::Uuid;
using M = WorkspaceModel;
using P = WorkspaceProperty;
using Session = M::SemanticMaskEditingSession;
using Intent = M::SemanticMaskEditIntent;
using Label = PersistedPersonLabel;
using Strings = std::vector<std::string>;

// Keeps the events whose text is in the list, in their original order and with repeats. A property
// written twice therefore shows up twice, which lets a test check both the order and the number of
// writes.
Strings only(const Strings& events, const Strings& names)
{
    Strings kept;
    for (const std::string& event : events)
        if (std::ranges::find(names, event) != names.end())
            kept.push_back(event);
    return kept;
}

// Puts the same filled mask under each region given. A region left out has no entry at all, and
// that is how the tests express that it was not found for a person.
PersonRegionServiceAnalysis regionsFound(std::set<PersonRegion> regions)
{
    PersonRegionServiceAnalysis analysis;
    for (PersonRegion region : regions)
        analysis.masks[region] = filledMask(4, 1, 200);
    return analysis;
}

// A model over fakes with one active frame that has a proxy and converts as a positive.
class ChoicesBench {
public:
    ChoicesBench()
    {
        // The model has to exist before the frame is added and before model() is used in the lines
        // below.
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        model().setSelectedJobIDs({frame});
        model().setActiveJobID(frame);
        // The proxy is put straight into the model, without loading a file, because a session
        // refuses to open on a frame that has none.
        model().modifyProxySources([&](auto& images) { images[frame] = filledMask(8, 4, 100); });
        // The identity stage makes the frame a positive, so a session can start its analysis
        // without waiting for a film type.
        editRecipe([](brisane::NegativeConversionRecipe& recipe) {
            recipe.conversionStage = brisane::ConversionStage::identity;
        });
        // Instances are laid out as columns of a four-column image: three people in columns 0 to
        // 2, two objects in columns 1 and 3. Column 0 holds no object, which gives the click tests
        // a place to miss.
        bench.segmentation->people = analysisOfColumns({0, 1, 2});
        bench.segmentation->foreground = analysisOfColumns({1, 3});
    }
    // Opens every gate before running the scheduler dry, since a detector call still waiting at a
    // closed gate could not finish. It has to happen in this body: the gates are destroyed before
    // the bench, and the detector hook holds plain pointers to them.
    ~ChoicesBench()
    {
        for (Gate* gate : gates)
            gate->open();
        bench.scheduler.runUntilIdle();
    }

    M& model() { return bench.model(); }
    // Needs an open session, since the optional is not checked. The reference points into the
    // model's state, so a test that compares with an earlier session has to copy it first.
    const Session& session() { return *model().semanticMaskEditing(); }
    // Looks the frame up by its id, so it works without an active frame too. The frame must exist,
    // as the lookup is not checked.
    const std::vector<MaskLayer>& layers() { return model().job(frame)->recipe.maskLayers; }
    void editRecipe(const std::function<void(brisane::NegativeConversionRecipe&)>& edit)
    {
        // The first job is the bench's only frame, so this edits the recipe of the same job that
        // layers() reads.
        model().modifyJobs([&](M::FrameList& jobs) { edit(jobs[0].recipe); });
    }
    // Changes the open session in place through the model, to reach states such as a missing
    // analysis without running the detectors. A session must be open.
    void editSession(const std::function<void(Session&)>& edit)
    {
        model().modifySemanticMaskEditing([&](std::optional<Session>& open) { edit(*open); });
    }
    // An analysed session of `kind` over three people (columns 0, 1, 2 of a 4 × 1 image), or two
    // objects (columns 1 and 3), opened by hand with the mask tool on.
    void openAnalysed(MaskKind kind, std::set<int> selected = {0, 1, 2}, Intent intent = {Intent::CreateLayer{}})
    {
        // Goes around beginSemanticMaskSession, so no analysis task is started and the result is
        // there at once. The id is fresh for each call, so opening twice gives two different
        // sessions.
        Session opened = semanticSessionWith(std::move(intent));
        opened.id = Uuid::random();
        opened.jobID = frame;
        opened.kind = kind;
        opened.analysis = kind == MaskKind::person ? analysisOfColumns({0, 1, 2}) : analysisOfColumns({1, 3});
        // The ticked offsets count for people only. For objects the argument is dropped and
        // nothing is ticked.
        opened.selectedOffsets = kind == MaskKind::person ? std::move(selected) : std::set<int>{};
        opened.selectedPersonRegions = {PersonRegion::entirePerson};
        // The mask tool goes on before the session is stored, because a session does not outlive a
        // change to another tool.
        model().setActiveTool(M::Tool::mask);
        model().setSemanticMaskEditing(opened);
    }
    // Runs the scheduler until the model's current analysis task is done. The task is read afresh
    // at each check, so if one task replaces another the wait follows the new one. It gives back
    // what runUntil reports, so callers have to assert it.
    bool analysed()
    {
        return bench.scheduler.runUntil([&] {
            const auto& task = model().semanticAnalysisTask();
            return task && task->isDone();
        });
    }
    // Makes the named detector call wait until the returned gate is opened. The hook is assigned,
    // not added, so a second call replaces which detector is held, while the gates made earlier
    // stay alive and are opened at the end.
    Gate& holdDetector(const std::string& call)
    {
        Gate* gate = held.emplace_back(std::make_unique<Gate>()).get();
        gates.push_back(gate);
        // The hook sees each call by name and lets the others pass, so holding the people detector
        // leaves an object analysis free to finish.
        bench.segmentation->onCall = [gate, call](const std::string& entry) {
            if (entry == call)
                gate->wait();
        };
        return *gate;
    }
    // Replaces the frame's whole list of labels. The list is moved in, so the edit can run only
    // once with these values.
    void setLabels(std::vector<Label> labels)
    {
        model().modifyPersonLabelsByJobID([&](M::PersonLabelsByFrame& all) { all[frame] = std::move(labels); });
    }
    // Gives a copy, which a test can keep as the state before a rename. It throws when the frame
    // has no entry yet, so labels must have been stored first.
    std::vector<Label> labels() { return model().personLabelsByJobID().at(frame); }

    ModelTestBench bench;
    Uuid frame;
    std::vector<Gate*> gates;
    // Owns the gates. Holding them by pointer keeps each gate at one address while the vector
    // grows, which the returned reference and the detector hook rely on.
    std::vector<std::unique_ptr<Gate>> held;
};

// The bench is a base class, so a test can use its helpers directly. It is also a plain class, so
// a table test can make a fresh one for each row.
class PersonAndObjectChoicesTest : public testing::Test, public ChoicesBench {};

// --- Opening a session ---

TEST_F(PersonAndObjectChoicesTest, OpeningRefusesSilently)
{
    struct Case {
        const char* what;
        MaskKind kind;
        std::function<void(ChoicesBench&)> arrange;
    };
    // The brush and sky rows leave the bench untouched, so the kind alone is the reason for
    // refusing. The other rows use an allowed kind and take away one condition each.
    const Case cases[] = {
        {"settling for termination", MaskKind::person, [](auto& t) { t.model().setIsSettlingForTermination(true); }},
        {"a brush", MaskKind::brush, [](auto&) {}},
        {"the sky", MaskKind::sky, [](auto&) {}},
        {"no active frame", MaskKind::person, [](auto& t) { t.model().setActiveJobID(std::nullopt); }},
        {"no proxy source", MaskKind::object, [](auto& t) { t.model().modifyProxySources([](auto& images) { images.clear(); }); }},
    };
    for (const Case& c : cases) {
        // A new bench for each row, because an arrangement such as settling for termination would
        // make the later rows refuse for the wrong reason.
        ChoicesBench t;
        c.arrange(t);
        // Made after the arranging. The empty list then proves that a refusal writes no property
        // at all, not even a message.
        PropertyChangeRecorder recorder(t.model());
        t.model().beginSemanticMaskSession(c.kind, {Intent::CreateLayer{}});
        EXPECT_TRUE(recorder.changes().empty()) << c.what;
        EXPECT_FALSE(t.model().semanticMaskEditing()) << c.what;
        EXPECT_FALSE(t.model().semanticAnalysisTask()) << c.what;
    }
}

TEST_F(PersonAndObjectChoicesTest, OpeningEndsTheOtherToolsAndTheEarlierSessionThenStartsTheAnalysis)
{
    MaskLayer brushLayer;
    // Two components, so that the brush tool can work on the first and the linear placement on the
    // second.
    brushLayer.components = {MaskComponent(MaskKind::brush), MaskComponent(MaskKind::linearGradient)};
    editRecipe([&](auto& recipe) { recipe.maskLayers = {brushLayer}; });
    model().setSelectedMaskLayerID(brushLayer.id);
    // An earlier session whose analysis is held at the detector, a region task, and the other
    // mask tools at work.
    Gate& detector = holdDetector("people");
    model().beginSemanticMaskSession(MaskKind::person, {Intent::CreateLayer{}});
    // A copy of the handle, since opening the next session replaces the model's own. It is needed
    // afterwards to see the cancellation and to tell the two tasks apart.
    const M::OptionalTask earlierAnalysis = model().semanticAnalysisTask();
    ASSERT_TRUE(earlierAnalysis);
    // The earlier analysis stands in as the region task. The test only needs some task in that
    // property to see it removed.
    model().setPersonRegionAnalysisTask(earlierAnalysis);
    model().setPersonRegionPreparationRunning(true);
    model().setActiveMaskCanvasTool(
        EditorMaskCanvasTool{EditorMaskCanvasTool::Kind::brush, brushLayer.id, brushLayer.components[0].id});
    model().setPendingLinearPlacement(M::LinearPlacement{brushLayer.id, brushLayer.components[1].id, std::nullopt});
    M::RangeMaskEditingSession range;
    range.jobID = frame;
    range.layerID = brushLayer.id;
    model().setRangeMaskEditing(range);
    // Selected again because opening the earlier session for a new layer cleared the selection,
    // and the next session should record this layer as the one selected before it.
    model().setSelectedMaskLayerID(brushLayer.id);
    // Hidden on purpose, so that the overlay found visible later must have been shown by the
    // opening.
    model().setMaskOverlayVisible(false);
    // Started only now, so that the timeline holds the steps of the second opening and none of the
    // arranging.
    ModelTimeline timeline(model());

    model().beginSemanticMaskSession(MaskKind::object, {Intent::AddComponent{brushLayer.id, brisane::MaskCombineMode::subtract}});

    // Checked on the kept handle: the earlier task has to be told to stop, not merely dropped from
    // the model.
    EXPECT_TRUE(earlierAnalysis->isCancelled());
    EXPECT_FALSE(model().personRegionAnalysisTask());
    EXPECT_FALSE(model().personRegionPreparationRunning());
    EXPECT_FALSE(model().rangeMaskEditing());
    EXPECT_FALSE(model().pendingLinearPlacement());
    EXPECT_FALSE(model().activeMaskCanvasTool());
    EXPECT_EQ(model().activeTool(), M::Tool::mask);
    EXPECT_EQ(model().selectedMaskLayerID(), brushLayer.id) << "an added component keeps its layer selected";
    EXPECT_TRUE(model().maskOverlayVisible());
    EXPECT_TRUE(model().semanticAnalysisRunning());
    EXPECT_TRUE(model().sceneAnalysisProgressTask());
    ASSERT_TRUE(model().semanticAnalysisTask());
    EXPECT_NE(*model().semanticAnalysisTask(), *earlierAnalysis);
    // The order matters: whatever was running is cleared first, then the new session is stored and
    // the overlay shown. The analysis starts last, when the session it will fill is already there.
    const Strings steps = {"set semanticAnalysisTask",   "set personRegionAnalysisTask", "set rangeMaskEditing",
                           "set pendingLinearPlacement", "set activeMaskCanvasTool",     "set semanticMaskEditing",
                           "set maskOverlayVisible"};
    // Eight entries for seven names. The analysis task is written twice, first to clear the
    // earlier one and at the end to store the new one.
    Strings expected = steps;
    expected.push_back("set semanticAnalysisTask");  // the new analysis, last
    EXPECT_EQ(only(timeline.events(), steps), expected);

    const Session& opened = session();
    EXPECT_EQ(opened.jobID, frame);
    EXPECT_EQ(opened.kind, MaskKind::object);
    EXPECT_TRUE(std::holds_alternative<Intent::AddComponent>(opened.intent.value));
    // Kept in the session so that ending it can select this layer again.
    EXPECT_EQ(opened.priorSelectedLayerID, brushLayer.id);
    // From here on the values must be fresh ones, with nothing carried over from the people
    // session that was open a moment ago.
    EXPECT_FALSE(opened.analysis);
    EXPECT_TRUE(opened.personHeadshots.empty());
    EXPECT_TRUE(opened.selectedOffsets.empty());
    EXPECT_FALSE(opened.personSelectionTouched);
    EXPECT_EQ(opened.personStep, M::PersonMaskChooserStep::people);
    EXPECT_EQ(opened.selectedPersonRegions, std::set{PersonRegion::entirePerson});
    EXPECT_TRUE(opened.personRegionAnalyses.empty());
    EXPECT_FALSE(opened.personRegionPreparationComplete);
    EXPECT_FALSE(opened.positiveIsRawNegative);
    EXPECT_FALSE(opened.guidancePoint);
    EXPECT_EQ(opened.message, "Analyzing the converted positive…");
    EXPECT_FALSE(opened.messageIsError);

    // The earlier analysis, let go, publishes nothing; the new one fills the object session.
    detector.open();
    ASSERT_TRUE(analysed());
    EXPECT_EQ(session().kind, MaskKind::object);
    ASSERT_TRUE(session().analysis);
    EXPECT_EQ(session().analysis->instances.size(), 2u);
    // The single call came from the earlier session. The object session asks the foreground
    // detector and never the one for people.
    EXPECT_EQ(bench.segmentation->calls("people"), 1u);
}

TEST_F(PersonAndObjectChoicesTest, ANewLayerSessionClearsTheSelectionAndEndingGivesItBack)
{
    MaskLayer layer;
    layer.components = {MaskComponent(MaskKind::radialGradient)};
    editRecipe([&](auto& recipe) { recipe.maskLayers = {layer}; });
    model().setSelectedMaskLayerID(layer.id);
    // Starts on another tool, so that finding the mask tool active afterwards shows that opening
    // the session entered it.
    model().setActiveTool(M::Tool::crop);
    model().beginSemanticMaskSession(MaskKind::person, {Intent::CreateLayer{}});
    EXPECT_EQ(model().activeTool(), M::Tool::mask) << "the mask tool entered";
    // A new layer has no existing layer to belong to, so nothing stays selected while choosing,
    // unlike a session that adds to a layer.
    EXPECT_FALSE(model().selectedMaskLayerID());
    EXPECT_EQ(session().priorSelectedLayerID, layer.id);
    // Ended without a commit, so the selection goes back to the layer recorded at the opening.
    model().endSemanticMaskSession();
    EXPECT_EQ(model().selectedMaskLayerID(), layer.id);
}

TEST_F(PersonAndObjectChoicesTest, TheAnalysisStartsOnlyForAPositiveOrAKnownFilmType)
{
    struct Case {
        const char* what;
        brisane::ConversionStage stage;
        brisane::FilmType filmType;
        bool analysed;  // the frame's analysis is stored
        bool starts;
    };
    // A positive needs no film type, and a chosen type is known at once. With the automatic type
    // the frame's stored analysis decides, so the last two rows differ only in whether one is
    // stored.
    const Case cases[] = {
        {"a positive scan", brisane::ConversionStage::identity, brisane::FilmType::automatic, false, true},
        {"a film type chosen", brisane::ConversionStage::logDensity, brisane::FilmType::blackAndWhite, false, true},
        {"a film type detected", brisane::ConversionStage::logDensity, brisane::FilmType::automatic, true, true},
        {"still detecting", brisane::ConversionStage::logDensity, brisane::FilmType::automatic, false, false},
    };
    for (const Case& c : cases) {
        ChoicesBench t;
        t.editRecipe([&](auto& recipe) {
            recipe.conversionStage = c.stage;
            recipe.filmType = c.filmType;
        });
        // An analysis with default values is enough, since the start depends on the entry being
        // there.
        if (c.analysed)
            t.model().modifyAnalyses([&](auto& analyses) { analyses[t.frame] = brisane::NegativeAutoAnalysis(); });
        t.model().beginSemanticMaskSession(MaskKind::person, {Intent::CreateLayer{}});

        // The session opens even when the analysis cannot start. The chooser can then show the
        // reason as an error, where a refusal would stay silent.
        ASSERT_TRUE(t.model().semanticMaskEditing()) << c.what << ": open either way";
        EXPECT_EQ(t.model().semanticAnalysisTask().has_value(), c.starts) << c.what;
        EXPECT_EQ(t.model().semanticAnalysisRunning(), c.starts) << c.what;
        EXPECT_EQ(t.model().sceneAnalysisProgressTask().has_value(), c.starts) << c.what;
        EXPECT_EQ(t.session().messageIsError, !c.starts) << c.what;
        EXPECT_EQ(t.session().message, c.starts ? "Analyzing the converted positive…"
                                                : "The film type is still being analyzed. Try again in a moment.")
            << c.what;
    }
}

TEST_F(PersonAndObjectChoicesTest, EditingAStoredComponentReopensTheChooserOnlyForPeopleAndObjects)
{
    MaskLayer layer;
    layer.components = {MaskComponent(MaskKind::person), MaskComponent(MaskKind::object), MaskComponent(MaskKind::brush)};
    MaskLayer other;
    other.components = {MaskComponent(MaskKind::linearGradient)};
    // The edited layer comes second, so that finding it depends on its id and not on being first.
    editRecipe([&](auto& recipe) { recipe.maskLayers = {other, layer}; });
    struct Case {
        const char* what;
        Uuid layer;
        Uuid component;
        std::optional<MaskKind> opens;
    };
    // Both ids have to match. A person component asked for under another layer's id is not found,
    // although it exists in the recipe.
    const Case cases[] = {
        {"a person", layer.id, layer.components[0].id, MaskKind::person},
        {"an object", layer.id, layer.components[1].id, MaskKind::object},
        {"a brush", layer.id, layer.components[2].id, std::nullopt},
        {"the component of another layer", other.id, layer.components[0].id, std::nullopt},
        {"no such layer", Uuid::random(), layer.components[0].id, std::nullopt},
    };
    for (const Case& c : cases) {
        // Closes the session left by the row before, so that an open session in this row can only
        // come from this row's call.
        model().endMaskEditingTools();
        // The other layer is selected each time. A component that opens moves the selection to its
        // own layer, and one that does not must leave it here.
        model().setSelectedMaskLayerID(other.id);
        editSemanticComponent(model(), c.layer, c.component);
        ASSERT_EQ(model().semanticMaskEditing().has_value(), c.opens.has_value()) << c.what;
        if (!c.opens) {
            EXPECT_EQ(model().selectedMaskLayerID(), other.id) << c.what;
            continue;
        }
        EXPECT_EQ(model().selectedMaskLayerID(), layer.id) << c.what;
        EXPECT_EQ(session().kind, *c.opens) << c.what;
        // The intent carries the ids of the stored component, so that a commit changes that
        // component and adds no new one.
        const auto* update = std::get_if<Intent::Update>(&session().intent.value);
        ASSERT_TRUE(update) << c.what;
        EXPECT_EQ(update->layerID, c.layer) << c.what;
        EXPECT_EQ(update->componentID, c.component) << c.what;
    }
}

// --- The object click ---

TEST_F(PersonAndObjectChoicesTest, AnObjectClickMissesKeepTheSessionAndAHitCommitsAtOnce)
{
    openAnalysed(MaskKind::object);
    // With four columns, x = 0.1 falls at 0.4, inside column 0. The miss keeps the session open
    // and records the clicked point, so the user can try again.
    selectObjectAtPoint(model(), 0.1, 0.5);  // column 0: beside both objects
    ASSERT_TRUE(model().semanticMaskEditing());
    EXPECT_EQ(session().message, "That click did not hit a detected object. Try inside the object.");
    EXPECT_TRUE(session().messageIsError);
    EXPECT_EQ(session().guidancePoint, (brisane::Point{0.1, 0.5}));
    EXPECT_TRUE(layers().empty());

    // x = 0.9 falls at 3.6, inside column 3. A hit needs no confirmation: the layer is made and
    // the session closes in the same call.
    selectObjectAtPoint(model(), 0.9, 0.5);  // column 3: the second object
    EXPECT_FALSE(model().semanticMaskEditing()) << "committed and closed";
    ASSERT_EQ(layers().size(), 1u);
    ASSERT_EQ(layers()[0].components.size(), 1u);
    const MaskComponent& object = layers()[0].components[0];
    EXPECT_EQ(object.kind, MaskKind::object);
    // The anchor is that of the object found, 3 / 4 = 0.75 for column 3, and not the clicked x.
    // The click itself is kept unchanged in the guidance below.
    EXPECT_EQ(object.semanticAnchors, std::vector{anchorAt(0.75)});
    ASSERT_TRUE(object.objectGuidance);
    ASSERT_EQ(object.objectGuidance->points.size(), 1u);
    EXPECT_EQ(object.objectGuidance->points[0].x, 0.9);
    EXPECT_EQ(object.objectGuidance->points[0].y, 0.5);
}

TEST_F(PersonAndObjectChoicesTest, AnObjectClickNeedsAnAnalysedObjectSessionAndAFinitePoint)
{
    struct Case {
        const char* what;
        std::function<void(ChoicesBench&)> arrange;
        double x;
    };
    // Each row with a valid point breaks one condition of the session. The last two have a good
    // session and a bad x, which must be turned away before it is used to look up a pixel.
    const Case cases[] = {
        {"no session", [](auto&) {}, 0.9},
        {"a people session", [](auto& t) { t.openAnalysed(MaskKind::person); }, 0.9},
        {"still analysing", [](auto& t) {
             t.openAnalysed(MaskKind::object);
             t.editSession([](Session& s) { s.analysis.reset(); });
         }, 0.9},
        {"not a number", [](auto& t) { t.openAnalysed(MaskKind::object); }, std::nan("")},
        {"infinite", [](auto& t) { t.openAnalysed(MaskKind::object); }, INFINITY},
    };
    for (const Case& c : cases) {
        ChoicesBench t;
        c.arrange(t);
        // Copied before the click. In the first row there is no session, and the click must not
        // open one.
        const std::optional<Session> before = t.model().semanticMaskEditing();
        selectObjectAtPoint(t.model(), c.x, 0.5);
        EXPECT_EQ(t.model().semanticMaskEditing().has_value(), before.has_value()) << c.what;
        if (before) {
            // An ignored click leaves no trace, whereas a real miss stores the point.
            EXPECT_FALSE(t.session().guidancePoint) << c.what;
        }
        EXPECT_TRUE(t.layers().empty()) << c.what;
    }
}

TEST_F(PersonAndObjectChoicesTest, AnObjectClickOnAPhotographWithoutObjectsSaysSo)
{
    openAnalysed(MaskKind::object);
    // The analysis is present but holds no instances, which is a finished result and differs from
    // an analysis still missing. The message then speaks about the photograph and does not ask for
    // another try.
    editSession([](Session& s) { s.analysis = analysisOfColumns({}); });
    selectObjectAtPoint(model(), 0.4, 0.5);
    ASSERT_TRUE(model().semanticMaskEditing());
    EXPECT_EQ(session().message, "No selectable foreground objects were detected. No mask was created.");
    EXPECT_TRUE(session().messageIsError);
    EXPECT_EQ(session().guidancePoint, (brisane::Point{0.4, 0.5}));
    EXPECT_TRUE(layers().empty());
}

// --- Ticking people and regions ---

TEST_F(PersonAndObjectChoicesTest, TickingPeopleCountsThemAndNeverCallsAnEmptyChoiceAnError)
{
    openAnalysed(MaskKind::person, {0, 1});
    // An error is set beforehand, so that the first tick has to clear it for the check to pass.
    editSession([](Session& s) { s.messageIsError = true; });
    struct Step {
        int offset;
        std::set<int> selected;
        const char* message;
    };
    // The steps build on each other, starting from people 0 and 1. Ticking 2 gives three, then 0,
    // 1 and 2 are unticked in turn until nobody is left, and the last step ticks again from the
    // empty choice.
    const Step steps[] = {
        {2, {0, 1, 2}, "3 selected."},
        {0, {1, 2}, "2 selected."},
        {1, {2}, "1 selected."},
        {2, {}, "Choose at least one person."},
        {1, {1}, "1 selected."},
    };
    for (const Step& step : steps) {
        togglePersonSelection(model(), step.offset);
        EXPECT_EQ(session().selectedOffsets, step.selected) << step.message;
        EXPECT_EQ(session().message, step.message);
        EXPECT_FALSE(session().messageIsError) << step.message;
        EXPECT_TRUE(session().personSelectionTouched) << step.message;
    }
    // A copy, since session() refers to the live state that the next calls could change.
    const Session before = session();
    // One below and one above the valid offsets 0 to 2 of the three people.
    for (int offset : {-1, 3})
        togglePersonSelection(model(), offset);
    EXPECT_EQ(session().selectedOffsets, before.selectedOffsets) << "not a person of the session";
}

TEST_F(PersonAndObjectChoicesTest, TickingAPersonPreparesTheChosenRegionsAgain)
{
    // The fake finds hair for whichever person it is asked about, so that each person's result can
    // be counted.
    bench.segmentation->regions = [](const brisane::Image&, int) { return regionsFound({PersonRegion::hair}); };
    openAnalysed(MaskKind::person, {0, 1});
    // Set up as already prepared for hair, so that the tick has something to undo.
    editSession([](Session& s) {
        s.selectedPersonRegions = {PersonRegion::hair};
        s.personRegionPreparationComplete = true;
    });
    togglePersonSelection(model(), 2);
    // Reset at once, within the call. An old complete flag would present the regions as ready
    // before the newly ticked person had been analysed.
    EXPECT_FALSE(session().personRegionPreparationComplete) << "forced again";
    EXPECT_TRUE(model().personRegionAnalysisTask());
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return session().personRegionPreparationComplete; }));
    // One result for each ticked person: 0 and 1 from the start, and 2 from the tick.
    EXPECT_EQ(session().personRegionAnalyses.size(), 3u);
}

TEST_F(PersonAndObjectChoicesTest, EntirePersonStandsAloneAndOnlyTheModelsRegionsCanBeTicked)
{
    openAnalysed(MaskKind::person);
    using R = PersonRegion;
    struct Step {
        R region;
        std::set<R> regions;
    };
    // Each step starts from the regions the step before left. Hair replaces Entire Person, and
    // Entire Person clears the others and cannot be unticked by choosing it again. Teeth and lips
    // change nothing, and ticking a chosen region again removes it, down to an empty choice.
    const Step steps[] = {
        {R::hair, {R::hair}},
        {R::clothes, {R::hair, R::clothes}},
        {R::entirePerson, {R::entirePerson}},
        {R::entirePerson, {R::entirePerson}},
        {R::facialSkin, {R::facialSkin}},
        {R::teeth, {R::facialSkin}},
        {R::lips, {R::facialSkin}},
        {R::bodySkin, {R::facialSkin, R::bodySkin}},
        {R::facialSkin, {R::bodySkin}},
        {R::bodySkin, {}},
    };
    for (const Step& step : steps) {
        togglePersonRegion(model(), step.region);
        EXPECT_EQ(session().selectedPersonRegions, step.regions) << toString(step.region);
    }
    EXPECT_EQ(session().message, "Choose at least one region.") << "the region step says so";

    // Opening again resets the regions to Entire Person, so an ignored tick leaves exactly that.
    openAnalysed(MaskKind::object);
    togglePersonRegion(model(), R::hair);
    EXPECT_EQ(session().selectedPersonRegions, std::set{R::entirePerson}) << "not for objects";
}

TEST_F(PersonAndObjectChoicesTest, ARegionsAvailabilityCountsTheTickedPeopleWhoHaveIt)
{
    using R = PersonRegion;
    struct Case {
        const char* what;
        R region;
        std::set<int> selected;
        bool prepared;
        std::optional<std::string> text;
    };
    // Hair was found for people 0 and 2, clothes for person 0 only, body skin for nobody.
    const Case cases[] = {
        {"Entire Person", R::entirePerson, {0, 2}, true, std::nullopt},
        {"still preparing", R::hair, {0, 2}, false, std::nullopt},
        {"everyone ticked has it", R::hair, {0, 2}, true, "Available"},
        {"one of two", R::clothes, {0, 2}, true, "Available for 1 of 2 people"},
        {"two of three", R::hair, {0, 1, 2}, true, "Available for 2 of 3 people"},
        {"nobody", R::bodySkin, {0, 2}, true, "Not identified reliably"},
        {"nobody ticked", R::bodySkin, {}, true, "Available"},
    };
    EXPECT_FALSE(personRegionAvailabilityText(model(), R::hair)) << "no session";
    openAnalysed(MaskKind::person);
    for (const Case& c : cases) {
        editSession([&](Session& s) {
            s.selectedOffsets = c.selected;
            s.personRegionPreparationComplete = c.prepared;
            // Person 1 has no entry at all, which counts the same as an analysis that did not find
            // the region.
            s.personRegionAnalyses = {{0, regionsFound({R::hair, R::clothes})}, {2, regionsFound({R::hair})}};
        });
        EXPECT_EQ(personRegionAvailabilityText(model(), c.region), c.text) << c.what;
    }
}

// --- Names ---

TEST_F(PersonAndObjectChoicesTest, ThePeopleOfTheSessionAreNamedFromTheFramesLabels)
{
    openAnalysed(MaskKind::person);
    // The middle headshot is a null image, so a person can be in the session and still have no
    // picture.
    editSession([](Session& s) { s.personHeadshots = {filledMask(2, 2, 9), brisane::Image(), filledMask(2, 2, 7)}; });
    // The anchors 0, 0.25 and 0.5 are those of columns 0, 1 and 2 in a four-column image. The
    // names cover one with spaces around it, one missing and one made of spaces only.
    setLabels({{anchorAt(0), 1, "Left", "  Ada "}, {anchorAt(0.25), 2, "Center", std::nullopt},
               {anchorAt(0.5), 3, std::nullopt, "   "}});
    struct Case {
        int offset;
        const char* display;
        const char* numbered;
        std::optional<std::string> saved;
        bool headshot;
    };
    // The display name is trimmed, and a blank one falls back to the number, while the saved name
    // comes back exactly as stored. Numbers are the offset plus one, so offsets 3 and -1, which
    // have no person, still give Person 4 and Person 0 and no headshot.
    const Case cases[] = {
        {0, "Ada", "Person 1, Left", "  Ada ", true},
        {1, "Person 2, Center", "Person 2, Center", std::nullopt, false},
        {2, "Person 3", "Person 3", "   ", true},
        {3, "Person 4", "Person 4", std::nullopt, false},
        {-1, "Person 0", "Person 0", std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(personDisplayName(model(), c.offset), c.display) << c.offset;
        EXPECT_EQ(personNumberedTitle(model(), c.offset), c.numbered) << c.offset;
        EXPECT_EQ(savedPersonName(model(), c.offset), c.saved) << c.offset;
        EXPECT_EQ(!personHeadshot(model(), c.offset).isNull(), c.headshot) << c.offset;
    }
    // Without a label the number is still known from the offset, but the position is not.
    setLabels({});
    EXPECT_EQ(personDisplayName(model(), 1), "Person 2") << "without a label";
    model().endSemanticMaskSession();
    EXPECT_EQ(personDisplayName(model(), 0), "Person 1") << "without a session";
    EXPECT_TRUE(personHeadshot(model(), 0).isNull());
}

TEST_F(PersonAndObjectChoicesTest, NamingAPersonRenamesTheLayersThatStillCarryAGeneratedTitle)
{
    openAnalysed(MaskKind::person);
    setLabels({{anchorAt(0), 1, "Left", std::nullopt}, {anchorAt(0.25), 2, "Center", std::nullopt}});
    // A copy of the labels before the rename, since the generated titles below have to be those
    // the layers would have carried until then.
    const std::vector<Label> before = labels();
    // Builds a layer with one person component anchored at the first person. The name is computed
    // from the finished component, because a generated title depends on its anchor and regions.
    auto personLayer = [&](const std::function<std::string(const MaskComponent&)>& name,
                           std::vector<PersonRegion> regions = {}) {
        MaskLayer layer;
        MaskComponent person(MaskKind::person);
        person.semanticAnchors = {anchorAt(0)};
        person.personRegions = std::move(regions);
        layer.components = {person};
        layer.name = name(person);
        return layer;
    };
    // Two layers carry titles generated from the labels, one has the generic title without a
    // person, and one has a name that no generator gives. The rename has to tell the last one from
    // the other three.
    const std::vector<MaskLayer> stored = {
        personLayer([&](const MaskComponent& c) { return peopleMaskTitle(c, before, false); }),
        personLayer([&](const MaskComponent& c) { return peopleMaskTitle(c, before, true); }, {PersonRegion::hair}),
        personLayer([](const MaskComponent&) { return "Person: Hair"; }, {PersonRegion::hair}),
        personLayer([](const MaskComponent&) { return "Grandmother"; }),
    };
    // A copy with an id of its own and a generated title, but with a second component. Its title
    // no longer stands for one person alone, so the rename leaves it.
    MaskLayer twoComponents = stored[0];
    twoComponents.id = Uuid::random();
    twoComponents.components.push_back(MaskComponent(MaskKind::brush));
    editRecipe([&](auto& recipe) {
        recipe.maskLayers = stored;
        recipe.maskLayers.push_back(twoComponents);
    });
    const std::size_t undoSteps = model().undoStack().size();
    // Both watchers start after the layers are stored, so they see only what the rename causes.
    RenderRequestCounter renders(model());
    PropertyChangeRecorder saves(model());

    // The spaces and the line break around the name are removed before it is stored.
    renamePerson(model(), 0, "  Ada\n");

    EXPECT_EQ(labels()[0].customName, "Ada");
    const std::vector<Label> after = labels();
    EXPECT_EQ(layers()[0].name, "Ada");
    EXPECT_EQ(layers()[1].name, "Ada: Hair") << "the dashed title counts as generated";
    EXPECT_EQ(layers()[2].name, "Ada: Hair") << "the generic title counts as generated";
    EXPECT_EQ(layers()[3].name, "Grandmother") << "named by the user";
    EXPECT_EQ(layers()[4].name, stored[0].name) << "not a one-person layer";
    // Naming is not an edit of the picture: it adds no undo step and asks for no render, though it
    // changes layer names inside the recipe.
    EXPECT_EQ(model().undoStack().size(), undoSteps);
    EXPECT_EQ(renders.count(), 0);
    EXPECT_EQ(saves.count(P::persistTask), 1) << "a save scheduled";

    // The name it has writes nothing.
    PropertyChangeRecorder recorder(model());
    // Compared after trimming, so this equals the stored name and the call stops before writing
    // anything.
    renamePerson(model(), 0, "Ada ");
    EXPECT_TRUE(recorder.changes().empty()) << "no save either";

    // Clearing the name: the person is numbered again, and so are its layers.
    renamePerson(model(), 0, " ");
    EXPECT_FALSE(labels()[0].customName);
    EXPECT_EQ(personDisplayName(model(), 0), "Person 1, Left");
    EXPECT_EQ(layers()[0].name, "Person 1, Left");
}

TEST_F(PersonAndObjectChoicesTest, NamingAPersonWithoutALabelAppendsOneWithItsNumberAndPosition)
{
    openAnalysed(MaskKind::person);
    setLabels({{anchorAt(0), 1, "Left", std::nullopt}});
    renamePerson(model(), 2, "Bo");
    ASSERT_EQ(labels().size(), 2u);
    // Number 3 is offset 2 plus one, and the anchor 0.5 is 2 / 4 for the third column. The new
    // label goes to the end of the list, so a label's place in the list does not tell which person
    // it is for.
    EXPECT_EQ(labels()[1], (Label{anchorAt(0.5), 3, "Center", "Bo"}));

    // An empty name still creates the label, with the number and position but without a name. Only
    // a person who already has a label can be left unwritten by an unchanged name.
    renamePerson(model(), 1, "");
    ASSERT_EQ(labels().size(), 3u) << "appended without a name too";
    EXPECT_EQ(labels()[2], (Label{anchorAt(0.25), 2, "Center", std::nullopt}));

    PropertyChangeRecorder recorder(model());
    renamePerson(model(), 3, "Nobody");
    model().endSemanticMaskSession();
    recorder.clear();
    renamePerson(model(), 0, "Nobody");
    EXPECT_TRUE(recorder.changes().empty()) << "out of range, then no session";
}

TEST_F(PersonAndObjectChoicesTest, APeopleComponentsRowTitleComesFromTheActiveFramesLabels)
{
    MaskComponent two(MaskKind::person);
    two.semanticAnchors = {anchorAt(0), anchorAt(0.25)};
    // Stored with clothes first, while the title below puts hair first, so the title does not
    // depend on the stored order.
    two.personRegions = {PersonRegion::clothes, PersonRegion::hair};
    MaskComponent everyone(MaskKind::person);
    everyone.selectsAllDetectedPeople = true;
    MaskComponent one(MaskKind::person);
    one.semanticAnchors = {anchorAt(0.5)};
    setLabels({{anchorAt(0), 1, "Left", "Ada"}, {anchorAt(0.25), 2, "Center", std::nullopt}});
    // Compared with the naming function applied to the frame's labels, which shows that the row
    // title adds no rule of its own.
    EXPECT_EQ(peopleComponentTitle(model(), two), peopleMaskTitle(two, labels(), false));

    // Without an active frame there are no labels to look in, so the titles fall back to general
    // words. The regions, the choice of everyone and the difference between one and several people
    // come from the component and remain.
    model().setActiveJobID(std::nullopt);
    EXPECT_EQ(peopleComponentTitle(model(), two), "People: Hair + Clothes");
    EXPECT_EQ(peopleComponentTitle(model(), everyone), "All People");
    EXPECT_EQ(peopleComponentTitle(model(), one), "Person");
}

// --- The chooser's queries ---

TEST_F(PersonAndObjectChoicesTest, TheChoosersQueriesFollowTheSession)
{
    // One column for each query, so that a row shows the complete state of the chooser for one
    // kind of session.
    struct Case {
        const char* what;
        std::function<void(ChoicesBench&)> arrange;
        bool active;
        const char* guidance;
        const char* title;
        bool several;
        bool selected;
        bool separate;
        bool regionsStep;
        const char* confirm;
    };
    const char* everyone = "Everyone is selected. Untick anyone you do not want. Then choose Entire Person or one or "
                           "more available regions; the same regions apply to every selected person.";
    // Separate masks need at least two ticked people and a session that makes a new layer, so
    // adding to a layer with two ticked gives false. The confirm title follows the intent first
    // and the number ticked second: an update always says Apply, one person gives the person title
    // and any other number the combined one.
    const Case cases[] = {
        {"no session", [](auto&) {}, false, "", "SELECT OBJECT", false, false, false, false, "Create Person Mask"},
        {"analysing people",
         [](auto& t) {
             // The ticks stay when the analysis is taken away. That is why three people still
             // count as selected here while several people and the regions title, which need the
             // analysis, do not apply.
             t.openAnalysed(MaskKind::person);
             t.editSession([](Session& s) { s.analysis.reset(); });
         },
         true, "Analyzing the converted positive…", "SELECT PEOPLE", false, true, true, false, "Create Combined Mask"},
        {"people analysis failed",
         [](auto& t) {
             t.openAnalysed(MaskKind::person, {});
             t.editSession([](Session& s) {
                 // With no analysis and an error in the session the guidance is empty, so that the
                 // error is not also shown as an instruction.
                 s.analysis.reset();
                 s.message = "Instance analysis failed: the detector is missing";
                 s.messageIsError = true;
             });
         },
         true, "", "SELECT PEOPLE", false, false, false, false, "Create Combined Mask"},
        {"object session waiting for the film type",
         [](auto& t) {
             t.openAnalysed(MaskKind::object);
             t.editSession([](Session& s) {
                 s.analysis.reset();
                 s.message = "The film type is still being analyzed. Try again in a moment.";
                 s.messageIsError = true;
             });
         },
         true, "", "SELECT OBJECT", false, false, false, false, "Create Combined Mask"},
        {"nobody found",
         [](auto& t) {
             t.openAnalysed(MaskKind::person, {});
             t.editSession([](Session& s) { s.analysis = analysisOfColumns({}); });
         },
         true, "No people were detected in this photograph.", "SELECT PEOPLE", false, false, false, false,
         "Create Combined Mask"},
        {"one person",
         [](auto& t) {
             t.openAnalysed(MaskKind::person, {0});
             // The person stands in column 1 but has offset 0. Offsets number the instances found
             // and are not column positions.
             t.editSession([](Session& s) { s.analysis = analysisOfColumns({1}); });
         },
         true, "Choose Entire Person or one or more available regions.", "SELECT REGIONS", false, true, false, false,
         "Create Person Mask"},
        {"three people, two ticked", [](auto& t) { t.openAnalysed(MaskKind::person, {0, 2}); }, true, everyone,
         "SELECT PEOPLE & REGIONS", true, true, true, false, "Create Combined Mask"},
        {"three people on the regions step",
         [](auto& t) {
             t.openAnalysed(MaskKind::person, {1});
             // The regions step answers true only because the session says so. Compared with the
             // row above, the guidance and the title stay the same.
             t.editSession([](Session& s) { s.personStep = M::PersonMaskChooserStep::regions; });
         },
         true, everyone, "SELECT PEOPLE & REGIONS", true, true, false, true, "Create Person Mask"},
        {"adding to a layer",
         [](auto& t) { t.openAnalysed(MaskKind::person, {0, 1}, {Intent::AddComponent{Uuid::random(), {}}}); }, true,
         everyone, "SELECT PEOPLE & REGIONS", true, true, false, false, "Create Combined Mask"},
        {"updating a component",
         [](auto& t) { t.openAnalysed(MaskKind::person, {0}, {Intent::Update{Uuid::random(), Uuid::random()}}); },
         true, everyone, "SELECT PEOPLE & REGIONS", true, true, false, false, "Apply People & Regions"},
        {"another tool",
         [](auto& t) {
             t.openAnalysed(MaskKind::person, {0});
             // Copied before the tool changes, because that change ends the session and the
             // reference would no longer lead to one.
             const Session open = t.session();
             t.model().setActiveTool(M::Tool::crop);  // ends the session: opened again by hand
             t.model().setSemanticMaskEditing(open);
         },
         false, everyone, "SELECT PEOPLE & REGIONS", true, true, false, false, "Create Person Mask"},
        {"objects", [](auto& t) { t.openAnalysed(MaskKind::object); }, true,
         "Click the object in the photograph. Only a detected foreground instance can be selected.", "SELECT OBJECT",
         false, false, false, false, "Create Combined Mask"},
        {"no objects",
         [](auto& t) {
             t.openAnalysed(MaskKind::object);
             t.editSession([](Session& s) { s.analysis = analysisOfColumns({}); });
         },
         true, "No selectable foreground objects were detected in this photograph.", "SELECT OBJECT", false, false,
         false, false, "Create Combined Mask"},
    };
    // Each row runs on a fresh bench, since the arrangements leave sessions and tools behind.
    for (const Case& c : cases) {
        ChoicesBench t;
        c.arrange(t);
        // Active needs both an open session and the mask tool. In the row for another tool the
        // session is open and its texts still answer, yet this is false.
        EXPECT_EQ(semanticMaskSessionActive(t.model()), c.active) << c.what;
        EXPECT_EQ(semanticMaskGuidance(t.model()), c.guidance) << c.what;
        EXPECT_EQ(selectionPanelTitle(t.model()), c.title) << c.what;
        EXPECT_EQ(semanticSessionHasSeveralPeople(t.model()), c.several) << c.what;
        EXPECT_EQ(hasSelectedPeople(t.model()), c.selected) << c.what;
        EXPECT_EQ(canCreateSeparatePersonMasks(t.model()), c.separate) << c.what;
        EXPECT_EQ(personChooserOnRegionsStep(t.model()), c.regionsStep) << c.what;
        EXPECT_EQ(personChooserConfirmTitle(t.model()), c.confirm) << c.what;
    }
}

TEST_F(PersonAndObjectChoicesTest, AStoredComponentsReplayStatusCountsOnlyWhileItStillBelongsToIt)
{
    MaskLayer layer;
    MaskComponent person(MaskKind::person);
    person.semanticAnchors = {anchorAt(0)};
    // Set before any key is built from the component, so that all the keys made from it below
    // agree with the stored one.
    person.semanticMaskVersion = std::string(brisane::SemanticMaskSemantics::personVersion);
    // The person comes second, so the lookup has to go by component id and cannot simply take the
    // first component.
    layer.components = {MaskComponent(MaskKind::brush), person};
    editRecipe([&](auto& recipe) { recipe.maskLayers = {layer}; });
    // Replaces the one cache entry of this component, so each call below sets the complete state
    // for the checks after it. Without the last argument the entry says that the detector did run.
    auto record = [&](brisane::SemanticMaskReplayKey key, SemanticReplayStatus status,
                      std::optional<M::MaskDetectorFailure> couldNotRun = std::nullopt) {
        M::SemanticMaskCacheEntry entry;
        entry.key = std::move(key);
        entry.status = status;
        entry.couldNotRun = couldNotRun;
        model().modifySemanticMaskCache([&](auto& cache) { cache[frame][person.id] = entry; });
    };
    EXPECT_FALSE(semanticComponentFailure(model(), person.id)) << "no entry";
    record(brisane::SemanticMaskReplayKey(person), SemanticReplayStatus::noInstances);
    // The entry's key equals the key built from the component as it is now, so its status counts.
    EXPECT_EQ(semanticComponentFailure(model(), person.id), SemanticReplayStatus::noInstances);
    EXPECT_FALSE(semanticComponentCouldNotRun(model(), person.id)) << "the detector ran";
    // Same key and status as before, now with a reason why the detector did not run. The two
    // queries read different fields of the same entry.
    record(brisane::SemanticMaskReplayKey(person), SemanticReplayStatus::noInstances, M::MaskDetectorFailure::detectorFailed);
    EXPECT_EQ(semanticComponentCouldNotRun(model(), person.id), M::MaskDetectorFailure::detectorFailed);
    EXPECT_FALSE(semanticComponentFailure(model(), Uuid::random())) << "no such component";
    record(brisane::SemanticMaskReplayKey(person), SemanticReplayStatus::resolved);
    // The stored status comes back even when it is a success, so a caller must compare the value
    // and not just test whether there is one.
    EXPECT_EQ(semanticComponentFailure(model(), person.id), SemanticReplayStatus::resolved);
    // The key is for another person, as if the component had been changed after the replay. Such
    // an entry is still in the cache but says nothing about the present component.
    record(peopleKey({3}), SemanticReplayStatus::noInstances, M::MaskDetectorFailure::detectorFailed);
    EXPECT_FALSE(semanticComponentCouldNotRun(model(), person.id)) << "a failure of a replay for other people";
    record(peopleKey({3}), SemanticReplayStatus::unmatchedOrAmbiguous);
    EXPECT_FALSE(semanticComponentFailure(model(), person.id)) << "made for other people";
    // A matching entry is put back first. The missing active frame is then the only reason left
    // for an empty answer.
    record(brisane::SemanticMaskReplayKey(person), SemanticReplayStatus::noInstances);
    model().setActiveJobID(std::nullopt);
    EXPECT_FALSE(semanticComponentFailure(model(), person.id)) << "no active frame";
}

// --- End to end ---

TEST(PersonChoicesEndToEnd, SelectPeopleOnAConvertedFrameMakesALayerAndSavesTheNameGiven)
{
    // Uses a plain bench and not the class above, because the proxy and the analysis should come
    // from loading and converting here and not be put in by hand.
    ModelTestBench bench;
    M& model = bench.makeModel();
    // The image is registered under the same path before the frame is added, so that loading the
    // frame finds it. The matrix is 40 rows by 80 columns.
    bench.imageLoader->setImage(
        "/scans/a.tif", brisane::makeImage(cv::Mat(40, 80, CV_8UC4, cv::Scalar(90, 110, 140, 255)), brisane::ColorSpace::sRGB()));
    const Uuid frame = bench.addFrame("/scans/a.tif");
    model.setWorkspaceRestorePhase(M::WorkspaceRestorePhase::completed);
    model.selectFrames({frame});
    // The render is waited for first, then the remaining work is run dry, since the proxy and the
    // analysis must both be stored before a session can start its own analysis.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model.renderInFlight(); }));
    bench.scheduler.runUntilIdle();
    ASSERT_TRUE(model.proxySources().contains(frame));
    ASSERT_TRUE(model.analyses().contains(frame)) << "converted: its film type is known";
    // Two people, in columns 0 and 2, set before the session asks the detector.
    bench.segmentation->people = analysisOfColumns({0, 2});

    model.addMaskLayer(MaskKind::person);  // "Select People…"
    ASSERT_TRUE(model.semanticMaskEditing());
    ASSERT_TRUE(bench.scheduler.runUntil([&] {
        const auto& task = model.semanticAnalysisTask();
        return task && task->isDone();
    }));
    // The offsets are 0 and 1 although the columns are 0 and 2. Everyone found is ticked to begin
    // with.
    EXPECT_EQ(model.semanticMaskEditing()->selectedOffsets, (std::set<int>{0, 1}));
    EXPECT_EQ(selectionPanelTitle(model), "SELECT PEOPLE & REGIONS");

    // Unticks the second person, which leaves one person for the layer and lets its title be that
    // person's name.
    togglePersonSelection(model, 1);
    // Named before the commit, so the new layer takes the name from the start and does not have to
    // be renamed.
    renamePerson(model, 0, "Ada");
    EXPECT_EQ(personDisplayName(model, 0), "Ada");
    model.commitSemanticMaskSession(false);

    EXPECT_FALSE(model.semanticMaskEditing());
    const std::vector<MaskLayer>& layers = model.job(frame)->recipe.maskLayers;
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].name, "Ada");
    EXPECT_EQ(layers[0].components[0].semanticAnchors, std::vector{anchorAt(0)});
    // After the commit the new layer is the selected one, not the selection from before the
    // session.
    EXPECT_EQ(model.selectedMaskLayerID(), layers[0].id);

    // The save is scheduled and does not run at once, so the manual clock has to move on before
    // the task can finish.
    bench.scheduler.advance(1s);
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return model.persistTask() && model.persistTask()->isDone(); }));
    const auto saves = bench.workspaceStore->saves();
    ASSERT_FALSE(saves.empty());
    // The last save is the one to read, since earlier ones may have been written before the name
    // was given.
    const auto& saved = saves.back().jobs;
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_TRUE(saved[0].personLabels);
    // Labels are saved for both people found, including the one who was unticked, and only the
    // first carries a name.
    ASSERT_EQ(saved[0].personLabels->size(), 2u);
    EXPECT_EQ((*saved[0].personLabels)[0].customName, "Ada");
    EXPECT_FALSE((*saved[0].personLabels)[1].customName);
}

}  // namespace
}  // namespace quessel::test
