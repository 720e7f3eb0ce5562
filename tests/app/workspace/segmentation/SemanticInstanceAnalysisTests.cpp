// The people and object chooser's analysis on a model over fakes and the manual scheduler: the
// frame's person labels, what the detector reads, the chooser's messages and first selection, the
// three waits at which a cancelled analysis stops, the headshot crops and the selection mask.

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "Brisane/io/CancellationError.h"
#include "Brisane/model/CropGeometry.h"
#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/SerialQueue.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/Tasks.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/PersistedPersonLabel.h"
#include "app/workspace/segmentation/SegmentationLane.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "app/workspace/segmentation/SemanticInstanceAnalysisRun.h"
#include "support/Gate.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/SemanticSessionFixture.h"
#include "support/workspace/RunUntilHeld.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "SegmentationPassFixtures.h"

namespace quessel::test {
namespace {

using namespace std::chrono_literals;
using brisane::MaskKind;
using brisane::PersonRegion;
using brisane::SegmentationService::SemanticMaskInstance;
using M = WorkspaceModel;
using P = WorkspaceProperty;
using Label = PersistedPersonLabel;

// Sets how many faces the models found beside the people. No value means that no count is known,
// which differs from zero faces.
SemanticInstanceAnalysis withFaces(SemanticInstanceAnalysis analysis, std::optional<std::int64_t> faces)
{
    analysis.detectedFaceCount = faces;
    return analysis;
}

// One frame at the identity stage, two people in columns 0 and 2 and one object in column 1. Tests
// open a session with open(), wait with analysed() and read the live session through session().
class SemanticAnalysisTest : public testing::Test {
protected:
    SemanticAnalysisTest()
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        model().modifyProxySources([&](auto& images) { images[frame] = proxy; });
        editRecipe([](brisane::NegativeConversionRecipe& recipe) {
            recipe.conversionStage = brisane::ConversionStage::identity;
        });
        bench.segmentation->people = withFaces(analysisOfColumns({0, 2}), std::nullopt);
        bench.segmentation->foreground = analysisOfColumns({1});
    }
    // The gates open first, since a detector call still held would keep its task from ending. The
    // gates are destroyed before the bench, so nothing may be waiting at one when this body ends.
    ~SemanticAnalysisTest() override
    {
        for (Gate* gate : gates)
            gate->open();
        bench.scheduler.runUntilIdle();
    }

    M& model() { return bench.model(); }
    void editRecipe(const std::function<void(brisane::NegativeConversionRecipe&)>& edit)
    {
        // The bench holds a single frame, so its job is the first.
        model().modifyJobs([&](M::FrameList& jobs) { edit(jobs[0].recipe); });
    }
    // Opens a session as the opener does and starts its analysis.
    M::SemanticMaskEditingSession open(MaskKind kind = MaskKind::person,
                                       M::SemanticMaskEditIntent intent = {M::SemanticMaskEditIntent::CreateLayer{}})
    {
        M::SemanticMaskEditingSession session = semanticSessionWith(intent);
        // A new id for each call tells one session from the next, even for the same frame and
        // kind.
        session.id = brisane::Uuid::random();
        session.jobID = frame;
        session.kind = kind;
        session.selectedPersonRegions = {PersonRegion::entirePerson};
        session.message = "Analyzing the converted positive…";
        // The session and the running flag are set before the analysis starts, because the
        // analysis works for the session it finds in the model.
        model().setSemanticMaskEditing(session);
        model().setSemanticAnalysisRunning(true);
        model().startSemanticInstanceAnalysis();
        // The copy keeps the session as it was opened, so a test can show later that its message
        // has not changed.
        return session;
    }
    // Waits for a task that is there and done. When the session ends the record goes away, so
    // tests that end it wait for its absence instead.
    bool analysed()
    {
        return bench.scheduler.runUntil([&] {
            const auto& task = model().semanticAnalysisTask();
            return task && task->isDone();
        });
    }
    // Refers to the live session, not to a copy, and needs one to be open.
    const M::SemanticMaskEditingSession& session() { return *model().semanticMaskEditing(); }
    // Holds the fake's calls named `call` until the returned gate opens.
    Gate& hold(const std::string& call)
    {
        // Each gate lives on the heap, so the reference handed out stays valid when the list
        // grows.
        Gate* gate = held.emplace_back(std::make_unique<Gate>()).get();
        gates.push_back(gate);
        // The fake has one hook, so a second call of hold() replaces the first one's.
        bench.segmentation->onCall = [gate, call](const std::string& entry) {
            if (entry == call)
                gate->wait();
        };
        return *gate;
    }

    ModelTestBench bench;
    brisane::Uuid frame;
    brisane::Image proxy = filledMask(8, 4, 100);
    // The destructor opens the gates listed here; the list below owns them.
    std::vector<Gate*> gates;
    std::vector<std::unique_ptr<Gate>> held;
};

// --- Person labels ---

Label labelOf(double left, std::int64_t ordinal, std::optional<std::string> name,
              std::optional<std::string> position = std::nullopt)
{
    // The stored label has the position before the name, while the parameters take the name first,
    // because more cases give a name than a position.
    return {anchorAt(left), ordinal, std::move(position), std::move(name)};
}

// The ids follow the order of the list, not the place in the picture, so a case can have the
// right-hand person detected first.
std::vector<SemanticMaskInstance> instancesAt(const std::vector<double>& lefts)
{
    std::vector<SemanticMaskInstance> instances;
    for (std::size_t i = 0; i < lefts.size(); ++i)
        instances.push_back({std::int64_t(i), filledMask(4, 1, 255), anchorAt(lefts[i])});
    return instances;
}

TEST_F(SemanticAnalysisTest, LabelsFollowTheNewDetectionAndNamesFollowTheirPeople)
{
    struct Case {
        const char* name;
        std::vector<Label> stored;
        std::vector<double> detected;
        std::vector<Label> expected;
    };
    // In the second case Bo is now number 1, and Ann, who was not found, follows with her old
    // number 1, so numbers can repeat. In the third case 0.5 and 0.49 both match Cy, and the first
    // detection uses the label up. Positions are given when two people are detected, not for one
    // alone.
    const Case cases[] = {
        {"matched names carried, unnamed leftover dropped",
         {labelOf(0, 1, "Ann"), labelOf(0.25, 2, std::nullopt), labelOf(0.5, 3, "Cy")},
         {0.5, 0},
         {labelOf(0.5, 1, "Cy", "Right"), labelOf(0, 2, "Ann", "Left")}},
        {"a named person not found stays at the end",
         {labelOf(0, 1, "Ann", "Left"), labelOf(0.5, 2, "Bo", "Right")},
         {0.5},
         {labelOf(0.5, 1, "Bo"), labelOf(0, 1, "Ann", "Left")}},
        {"a stored label serves the first of two matching detections",
         {labelOf(0.5, 1, "Cy")},
         {0.5, 0.49},
         {labelOf(0.5, 1, "Cy", "Right"), labelOf(0.49, 2, std::nullopt, "Left")}},
        {"an empty name is not kept", {labelOf(0.75, 1, "")}, {0}, {labelOf(0, 1, std::nullopt)}},
        {"a first detection", {}, {0, 0.5}, {labelOf(0, 1, std::nullopt, "Left"), labelOf(0.5, 2, std::nullopt, "Right")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A first detection is a frame with no entry at all, so the entry is erased rather than
        // set to an empty list.
        model().modifyPersonLabelsByJobID([&](M::PersonLabelsByFrame& labels) {
            if (c.stored.empty())
                labels.erase(frame);
            else
                labels[frame] = c.stored;
        });
        // Made after the stored labels are in place, so the arranging does not count as a change.
        PropertyChangeRecorder changes(model());

        model().updatePersonLabels(frame, instancesAt(c.detected));

        EXPECT_EQ(model().personLabelsByJobID().at(frame), c.expected);
        EXPECT_EQ(changes.count(P::personLabelsByJobID), 1);
        EXPECT_EQ(changes.count(P::persistTask), 1) << "one save";
    }
}

// Finding nobody must not wipe out names typed by hand. Neither the labels nor the saving task may
// change.
TEST_F(SemanticAnalysisTest, AnEmptyDetectionChangesNoLabel)
{
    model().modifyPersonLabelsByJobID([&](M::PersonLabelsByFrame& labels) { labels[frame] = {labelOf(0, 1, "Ann")}; });
    PropertyChangeRecorder changes(model());
    model().updatePersonLabels(frame, {});
    EXPECT_TRUE(changes.changes().empty());
}

TEST_F(SemanticAnalysisTest, ALabelIsFoundByItsAnchor)
{
    model().updatePersonLabels(frame, instancesAt({0, 0.5}));
    // Index 1 is the person at 0.5, since labels keep the order of the detection.
    model().modifyPersonLabelsByJobID([&](M::PersonLabelsByFrame& labels) { labels[frame][1].customName = "Bo"; });

    EXPECT_EQ(model().personLabel(anchorAt(0.5), frame)->customName, "Bo");
    EXPECT_EQ(model().personLabel(anchorAt(0), frame)->ordinal, 1);
    // The same anchor in a frame without labels finds nothing, so labels are looked up per frame.
    EXPECT_FALSE(model().personLabel(anchorAt(0.5), brisane::Uuid::random()));
}

// --- What the detector reads ---

TEST_F(SemanticAnalysisTest, TheDetectorReadsThePositiveWhenOneCanBeMade)
{
    // Level 200 against the proxy's 100 makes the two images easy to tell apart in a failure
    // message.
    const brisane::Image positive = filledMask(8, 4, 200);
    struct Case {
        const char* name;
        brisane::ConversionStage stage;
        bool analysed;
        brisane::FilmType filmType;
        bool positiveFails;
        bool readsPositive;  // else the proxy
        bool rawNegative;
    };
    using Stage = brisane::ConversionStage;
    using Film = brisane::FilmType;
    // The detector reads the proxy in three cases, but for different reasons. At the identity
    // stage the proxy is already a positive. In the last two it is still a negative, because the
    // positive failed or lacked an analysis, and the session has to say so.
    const Case cases[] = {
        {"identity", Stage::identity, false, Film::automatic, false, false, false},
        {"analysed, known film type", Stage::logDensity, true, Film::automatic, false, true, false},
        {"the positive cannot be made", Stage::logDensity, true, Film::colorNegative, true, false, true},
        {"film type set, no analysis", Stage::logDensity, false, Film::blackAndWhite, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editRecipe([&](brisane::NegativeConversionRecipe& recipe) {
            recipe.conversionStage = c.stage;
            recipe.filmType = c.filmType;
        });
        model().modifyAnalyses([&](M::AnalysesByFrame& analyses) {
            if (c.analysed)
                analyses[frame] = brisane::NegativeAutoAnalysis{};
            else
                analyses.erase(frame);
        });
        // Gives back the very image held by the test, so that isSameImage can recognise it at the
        // detector.
        bench.segmentation->autoPositive = [&](const brisane::Image&) -> brisane::Image {
            if (c.positiveFails)
                throw std::runtime_error("no positive");
            return positive;
        };
        // The fake collects its inputs over all the cases, so each case looks at what has been
        // added.
        const std::size_t before = bench.segmentation->detectorInputs().size();
        open();
        ASSERT_TRUE(analysed());

        // One open session means one detector call, and the size must hold before the last input
        // is read.
        ASSERT_EQ(bench.segmentation->detectorInputs().size(), before + 1);
        const brisane::Image read = bench.segmentation->detectorInputs().back();
        EXPECT_TRUE(read.isSameImage(c.readsPositive ? positive : proxy))
            << read.width() << "x" << read.height() << " level " << int(read.row(0)[0]) << ", proxy in the model "
            << model().proxySources().at(frame).isSameImage(proxy);
        EXPECT_EQ(session().positiveIsRawNegative, c.rawNegative);
        EXPECT_FALSE(model().semanticAnalysisRunning());
    }
}

// --- Messages and the first selection ---

TEST_F(SemanticAnalysisTest, TheChoosersLineSaysWhatWasFound)
{
    // One result goes through the whole chooser: the message, its error flag and the people
    // selected at first. People start out all selected, objects with none, because the user is to
    // click one.
    struct Case {
        const char* name;
        MaskKind kind;
        std::optional<SemanticInstanceAnalysis> found;  // none: the detector fails
        std::string message;
        bool isError;
        std::set<int> selected;
    };
    const auto people = [](std::vector<int> columns, std::optional<std::int64_t> faces) {
        return withFaces(analysisOfColumns(columns), faces);
    };
    // The warning needs more faces than people: 5 against 3 warns, 4 against 4 does not. Finding
    // nobody is an error although the detector itself worked, and the wording changes between one
    // and several.
    const Case cases[] = {
        {"fewer people than faces", MaskKind::person, people({0, 1, 2}, 5),
         "3 person masks detected. The image-analysis models also found 5 faces, so the People result may be incomplete.",
         false, {0, 1, 2}},
        {"one person, two faces", MaskKind::person, people({0}, 2),
         "1 person mask detected. The image-analysis models also found 2 faces, so the People result may be incomplete.",
         false, {0}},
        {"one person", MaskKind::person, people({3}, std::nullopt), "1 person detected.", false, {0}},
        {"as many faces as people", MaskKind::person, people({0, 1, 2, 3}, 4), "4 people detected.", false, {0, 1, 2, 3}},
        {"nobody", MaskKind::person, people({}, 0), "No people were detected. No mask was created.", true, {}},
        {"objects", MaskKind::object, analysisOfColumns({1, 2}), "Click the object in the photograph.", false, {}},
        {"no object", MaskKind::object, analysisOfColumns({}),
         "No selectable foreground objects were detected. No mask was created.", true, {}},
        {"the detector fails", MaskKind::person, std::nullopt, "Instance analysis failed: The fake detector failed.",
         true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both detectors get the same result, so the session's kind decides which one is read.
        bench.segmentation->people = c.found;
        bench.segmentation->foreground = c.found;
        open(c.kind);
        ASSERT_TRUE(analysed());

        EXPECT_EQ(session().message, c.message);
        EXPECT_EQ(session().messageIsError, c.isError);
        EXPECT_EQ(session().selectedOffsets, c.selected);
        // An analysis without instances is still an analysis; it is missing just when the detector
        // fails.
        EXPECT_EQ(session().analysis.has_value(), c.found.has_value());
        if (c.kind == MaskKind::person && c.found) {
            // Headshots are matched to people by offset, so their number has to agree, also when
            // it is zero.
            EXPECT_EQ(session().personHeadshots.size(), c.found->instances.size());
        }
    }
}

// A stored person is found again by the anchor, and the selection holds offsets into the new
// detection. Columns 0, 2 and 3 are found, so a person stored at column 2 becomes offset 1.
TEST_F(SemanticAnalysisTest, ReChoosingAComponentSelectsWhatItStillFinds)
{
    struct Case {
        const char* name;
        bool selectsAll;
        std::vector<int> storedColumns;
        std::vector<PersonRegion> storedRegions;
        std::set<int> selected;
        std::set<PersonRegion> regions;
    };
    // In the first case one stored anchor still selects all three people because of the flag. In
    // the third nobody stands at column 1, so the selection stays empty but the regions are kept.
    // In the last the whole person outweighs the hair stored beside it.
    const Case cases[] = {
        {"everybody, whatever the count", true, {0}, {}, {0, 1, 2}, {PersonRegion::entirePerson}},
        {"the matched people", false, {2}, {PersonRegion::lips, PersonRegion::hair}, {1},
         {PersonRegion::hair, PersonRegion::lips}},
        {"nobody matched: empty, regions as stored", false, {1}, {PersonRegion::clothes}, {}, {PersonRegion::clothes}},
        {"the whole person stored as a region", false, {0}, {PersonRegion::entirePerson, PersonRegion::hair}, {0},
         {PersonRegion::entirePerson}},
    };
    bench.segmentation->people = analysisOfColumns({0, 2, 3});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brisane::MaskComponent component(MaskKind::person);
        for (int column : c.storedColumns)
            component.semanticAnchors.push_back(anchorAt(column * 0.25));
        component.selectsAllDetectedPeople = c.selectsAll;
        component.personRegions = c.storedRegions;
        brisane::MaskLayer layer("People");
        layer.components = {component};
        // The recipe has to hold the component before the session opens, as the update intent
        // names it by the ids of layer and component.
        editRecipe([&](brisane::NegativeConversionRecipe& recipe) { recipe.maskLayers = {layer}; });
        open(MaskKind::person, {M::SemanticMaskEditIntent::Update{layer.id, component.id}});
        ASSERT_TRUE(analysed());

        EXPECT_EQ(session().selectedOffsets, c.selected);  // offsets into the new detection
        EXPECT_EQ(session().selectedPersonRegions, c.regions);
    }
}

TEST_F(SemanticAnalysisTest, ThePeopleResultLandsInOneChangeAfterTheLabels)
{
    open();
    // Recording starts after open(), which sets the session itself and would otherwise add a
    // change.
    PropertyChangeRecorder changes(model());
    ASSERT_TRUE(analysed());

    // Instances, selection, message and headshots arrive together, so the chooser does not show a
    // half-filled result.
    EXPECT_EQ(changes.count(P::semanticMaskEditing), 1);
    const auto& order = changes.changes();
    const auto labels = std::ranges::find(order, P::personLabelsByJobID) - order.begin();
    const auto session = std::ranges::find(order, P::semanticMaskEditing) - order.begin();
    // A property that is missing from the list gives the list's size as its position. The labels
    // are checked for that here, the session by the count above.
    ASSERT_LT(labels, std::ptrdiff_t(order.size()));
    EXPECT_LT(labels, session) << "the labels are written before the headshots";
    EXPECT_EQ(model().personLabelsByJobID().at(frame).size(), 2u);
}

// Labels belong to the frame, not to the session, so ending the chooser while the headshots wait
// must not take them back.
TEST_F(SemanticAnalysisTest, LabelsStayWhenTheSessionEndsDuringTheHeadshots)
{
    Gate lane;
    // The headshots are cut on this lane, so a job parked there holds the analysis between writing
    // the labels and finishing the crops.
    segmentationLane().async([&lane] { lane.wait(); });
    // The parked job must have the lane before the analysis starts, or the headshots could slip in
    // ahead of it.
    lane.awaitWaiters(1);
    open();
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().personLabelsByJobID().contains(frame); }));

    model().endSemanticMaskSession();
    lane.open();
    // Ending the session removes the task record, so its absence is the sign that the analysis is
    // gone.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().semanticAnalysisTask(); }));
    bench.scheduler.runUntilIdle();

    EXPECT_FALSE(model().semanticMaskEditing());
    EXPECT_EQ(model().personLabelsByJobID().at(frame).size(), 2u);
}

// The analysis can be cancelled while the positive is made, while people are detected and while
// headshots are cut. At each point the late result must leave the session as it was opened.
TEST_F(SemanticAnalysisTest, ACancelledAnalysisChangesNothingAtEachOfItsWaits)
{
    // With this stage and an analysis the positive has to be made. At the identity stage the proxy
    // is read directly and the first wait would not occur.
    editRecipe([](brisane::NegativeConversionRecipe& recipe) {
        recipe.conversionStage = brisane::ConversionStage::logDensity;
    });
    model().modifyAnalyses([&](M::AnalysesByFrame& analyses) { analyses[frame] = brisane::NegativeAutoAnalysis{}; });
    for (const char* wait : {"autoPositive", "people", "headshots"}) {
        SCOPED_TRACE(wait);
        Gate gate;
        // The comparison goes through a string, since comparing the two literals directly would
        // compare addresses. Cutting headshots makes no call on the fake, so the lane itself is
        // blocked.
        if (wait == std::string("headshots")) {
            segmentationLane().async([&gate] { gate.wait(); });
        } else {
            bench.segmentation->onCall = [&gate, wait](const std::string& entry) {
                if (entry == wait)
                    gate.wait();
            };
        }
        const M::SemanticMaskEditingSession opened = open();
        if (wait == std::string("headshots")) {
            // In this case the gate is already held by the job parked on the lane, so runUntilHeld
            // alone would not show that the analysis has got this far. The written labels do.
            ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().personLabelsByJobID().contains(frame); }));
        }
        runUntilHeld(bench, gate);
        const Task<void> task = *model().semanticAnalysisTask();

        // Cancelled first and opened afterwards, so the held step finishes normally for a task
        // that no longer wants its result.
        task.cancel();
        gate.open();
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return task.isDone(); }));
        bench.scheduler.runUntilIdle();

        EXPECT_EQ(session().message, opened.message);
        EXPECT_FALSE(session().analysis);
        // The hook refers to this pass's gate, which ends with the pass, and labels left behind
        // would make the wait above succeed too early.
        bench.segmentation->onCall = nullptr;
        model().modifyPersonLabelsByJobID([&](M::PersonLabelsByFrame& labels) { labels.erase(frame); });
    }
}

TEST_F(SemanticAnalysisTest, AResultForAnotherFrameOrKindIsDropped)
{
    Gate& gate = hold("people");
    open();
    runUntilHeld(bench, gate);
    M::SemanticMaskEditingSession object = session();
    object.kind = MaskKind::object;
    object.message = "other";
    // Set directly, without starting an analysis, so the people task is not cancelled. It finishes
    // as usual and has to notice by itself that the session is now of another kind.
    model().setSemanticMaskEditing(object);  // the same frame, another kind

    gate.open();
    ASSERT_TRUE(analysed());

    EXPECT_EQ(session().message, "other");
    EXPECT_FALSE(session().analysis);
}

TEST_F(SemanticAnalysisTest, ASupersededAnalysisNeverLandsOnTheNewSession)
{
    // Two gates hold the two detections apart, so the test decides that the old one ends first.
    // They are added to the fixture's lists so that the destructor opens them if the test stops
    // early.
    Gate& firstGate = *held.emplace_back(std::make_unique<Gate>());
    Gate& secondGate = *held.emplace_back(std::make_unique<Gate>());
    gates.push_back(&firstGate);
    gates.push_back(&secondGate);
    // The hook is stored as a copyable function, and an atomic cannot be copied, so the counter is
    // shared by pointer. The first people call stops at the first gate, later ones at the second.
    auto calls = std::make_shared<std::atomic<int>>(0);
    bench.segmentation->onCall = [&firstGate, &secondGate, calls](const std::string& entry) {
        if (entry == "people")
            (calls->fetch_add(1) == 0 ? firstGate : secondGate).wait();
    };
    open();
    runUntilHeld(bench, firstGate);
    const Task<void> first = *model().semanticAnalysisTask();
    // One person instead of two, so the result that lands can be told from the old one by its size
    // and its message.
    bench.segmentation->people = analysisOfColumns({3});

    const M::SemanticMaskEditingSession second = open();  // the same frame and kind: the old one is cancelled
    EXPECT_TRUE(first.isCancelled());
    firstGate.open();  // the old detection ends while the new one is held
    runUntilHeld(bench, secondGate);
    // The old task has ended completely while the new detection is still held, so a change seen
    // here could come from the old one alone.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return first.isDone(); }));
    EXPECT_EQ(session().message, second.message) << "the old result did not land";
    EXPECT_FALSE(session().analysis);

    secondGate.open();
    ASSERT_TRUE(analysed());
    EXPECT_EQ(session().message, "1 person detected.");
    EXPECT_EQ(session().analysis->instances.size(), 1u);
}

// --- The selection mask ---

TEST_F(SemanticAnalysisTest, TheSelectionMaskIsTheUnionOfTheChosenPeopleOrTheirRegions)
{
    // The later steps need a finished analysis, since the offsets chosen below refer to its two
    // people.
    open();
    ASSERT_TRUE(analysed());  // people in columns 0 and 2; no source preview: the bare mask shows
    PersonRegionServiceAnalysis regions;
    // The small values 9 and 7 show that region masks are taken over as they are and not turned
    // into 0 and 255.
    regions.masks[PersonRegion::hair] = maskOf(4, 1, {9, 0, 0, 0});
    regions.masks[PersonRegion::lips] = maskOf(4, 1, {0, 7, 0, 0});
    struct Case {
        const char* name;
        std::set<int> offsets;
        std::set<PersonRegion> regions;
        Bytes mask;
    };
    // Offsets 0 and 1 are the people in columns 0 and 2, so both together give 255, 0, 255, 0. In
    // the last case both are chosen but just the first has a region analysis, so the union holds
    // its hair and lips and the second person adds nothing.
    const Case cases[] = {
        {"both people", {0, 1}, {PersonRegion::entirePerson}, {255, 0, 255, 0}},
        {"the second", {1}, {PersonRegion::entirePerson}, {0, 0, 255, 0}},
        {"nobody: an empty mask of the analysis's size", {}, {PersonRegion::entirePerson}, {0, 0, 0, 0}},
        {"the first one's regions", {0, 1}, {PersonRegion::hair, PersonRegion::lips}, {9, 7, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Selection, regions and analyses are all set anew, so a case does not depend on the one
        // before. The parameter open hides the fixture's method of that name here.
        model().modifySemanticMaskEditing([&](std::optional<M::SemanticMaskEditingSession>& open) {
            open->selectedOffsets = c.offsets;
            open->selectedPersonRegions = c.regions;
            open->personRegionAnalyses = {{0, regions}};
        });
        model().refreshSemanticSelectionMask();
        EXPECT_EQ(bytesOf(model().maskOverlayImage()), c.mask);
    }
}

// --- Headshots ---

// A 200 × 200 picture whose pixels tell where they are: red is x, green is y.
brisane::Image coordinatePicture()
{
    // 200 pixels a side keep each coordinate at 199 or less, so it fits into one byte without
    // wrapping.
    cv::Mat pixels(200, 200, CV_8UC3);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            pixels.at<cv::Vec3b>(y, x) = {std::uint8_t(x), std::uint8_t(y), 0};
    return brisane::makeImage(pixels, brisane::ColorSpace::sRGB());
}

// The headshot's place in the picture: x, y, width, height in pixels; all -1 for none.
std::array<int, 4> placeOf(const brisane::Image& headshot)
{
    if (headshot.isNull())
        return {-1, -1, -1, -1};
    // The top left pixel holds its own place in the picture, so the crop's origin can be read
    // back. This works as long as headshots are cut without scaling.
    const std::uint8_t* corner = headshot.row(0);
    return {corner[0], corner[1], headshot.width(), headshot.height()};
}

// The default mask covers the whole picture, so a face counts as this person's wherever it lies. A
// case passes another mask to change that.
SemanticMaskInstance personWith(brisane::Rect body, std::vector<brisane::Rect> faces = {},
                                brisane::Image mask = filledMask(4, 4, 255))
{
    SemanticMaskInstance instance;
    instance.mask = std::move(mask);
    instance.anchor.bounds = brisane::CGRectCodable(body);
    for (const brisane::Rect& face : faces)
        instance.anchor.faceBounds.push_back(brisane::CGRectCodable(face));
    return instance;
}

TEST(PersonCandidateHeadshots, CropsFollowTheFaceOrTheBodyInsideThePicture)
{
    const brisane::Rect body{0.3, 0.2, 0.4, 0.7};
    const brisane::Rect face{0.44, 0.3025, 0.12, 0.12};
    struct Case {
        const char* name;
        SemanticMaskInstance person;
        std::array<int, 4> place;
    };
    // The third case's face centre at 0.5 falls into the dark half of the two-pixel mask, so the
    // body is used instead. The clamped crop would start above and left of the picture and is
    // moved to 0, 0 with its size kept. The largest one is cut down to 200 tall, and 200 × 11/13 =
    // 169.2 wide takes 170 whole pixels.
    const Case cases[] = {
        // 2.85 face heights tall, 11/13 of that wide, 0.45 face heights below the face's centre.
        {"one face", personWith(body, {face}), {71, 49, 58, 69}},
        {"the largest face", personWith(body, {{0.3, 0.2, 0.05, 0.05}, face}), {71, 49, 58, 69}},
        {"a face centred on another person", personWith(body, {face}, maskOf(2, 1, {255, 0})), {52, 19, 96, 112}},
        {"the body", personWith({0.2, 0.1, 0.4, 0.8}), {32, 4, 96, 112}},
        {"clamped into the picture", personWith({0, 0, 0.4, 0.7}, {{0, 0, 0.12, 0.12}}), {0, 0, 58, 69}},
        {"larger than the picture: shrunk", personWith({0, 0, 1, 1}), {15, 0, 170, 200}},
        {"an empty body", personWith({0.3, 0.2, 0, 0.5}), {-1, -1, -1, -1}},
        {"a body outside the picture", personWith({1.5, 0.2, 0.3, 0.5}), {-1, -1, -1, -1}},
    };
    const brisane::Image picture = coordinatePicture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<brisane::Image> headshots = computePersonCandidateHeadshots(picture, {c.person}, 0, false);
        // A person without a usable crop still gets an entry, a null image, so headshots and
        // people keep the same offsets.
        ASSERT_EQ(headshots.size(), 1u);
        EXPECT_EQ(placeOf(headshots[0]), c.place);
    }
    EXPECT_TRUE(computePersonCandidateHeadshots(picture, {}, 0, false).empty());
}

// Body and face are given in the frame's unturned coordinates, while the picture is already as
// shown. Cutting with the turn must give the same place as turning the rectangles first and
// cutting upright.
TEST(PersonCandidateHeadshots, TurnedFramesAreCutFromTheShownPicture)
{
    const brisane::Image picture = coordinatePicture();
    const brisane::Rect body{0.1, 0.15, 0.3, 0.6};
    const brisane::Rect face{0.2, 0.2, 0.1, 0.08};
    for (int rotation : {0, 90, 180, 270})
        for (bool mirrored : {false, true}) {
            SCOPED_TRACE(std::to_string(rotation) + (mirrored ? " mirrored" : ""));
            // The same person described where the turn shows it, and its mask turned alike.
            const SemanticMaskInstance source = personWith(body, {face});
            // The default mask is square and fully lit, so it looks the same after each turn and
            // needs no change here.
            const SemanticMaskInstance shown =
                personWith(brisane::CropGeometry::displayRect(body, rotation, mirrored),
                           {brisane::CropGeometry::displayRect(face, rotation, mirrored)});
            const auto turned = computePersonCandidateHeadshots(picture, {source}, rotation, mirrored);
            const auto upright = computePersonCandidateHeadshots(picture, {shown}, 0, false);
            EXPECT_EQ(placeOf(turned[0]), placeOf(upright[0]));
            // Two missing headshots would also have equal places, so a real crop is required.
            EXPECT_NE(placeOf(turned[0])[2], -1);
        }
}

// Records how a task ended: the value on success, the flag on cancellation, and the end in both
// cases. Another exception passes through and leaves the end unset. The targets are plain pointers
// and have to outlive the task.
template <typename T>
Task<void> keepOutcome(Task<T> task, std::optional<T>* value, bool* cancelled, bool* ended)
{
    try {
        *value = co_await task;
    } catch (const brisane::CancellationError&) {
        *cancelled = true;
    }
    *ended = true;
}

TEST(PersonCandidateHeadshots, ATaskCancelledBeforeTheLaneRunsItGetsNoCrops)
{
    // This test needs no model, so it builds a scheduler, a runtime and an owner of its own.
    ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, {.interactive = 1, .background = 1}};
    TaskOwner owner{runtime};
    Gate lane;
    // The crops are cut on this shared lane, so a parked job keeps them queued until the gate
    // opens.
    segmentationLane().async([&lane] { lane.wait(); });
    lane.awaitWaiters(1);
    std::optional<std::vector<brisane::Image>> crops;
    bool cancelled = false;
    bool ended = false;
    Task<void> task = owner.start(keepOutcome(
        personCandidateHeadshots(coordinatePicture(), {personWith({0.2, 0.1, 0.4, 0.8})}, 0, false), &crops,
        &cancelled, &ended));
    // Lets the task get as far as it can, up to waiting for the blocked lane, before it is
    // cancelled.
    scheduler.runUntilIdle();

    task.cancel();
    // The lane reaches the crop job after the cancellation, so the wait must end with a
    // cancellation error and not with a value.
    lane.open();
    ASSERT_TRUE(scheduler.runUntil([&] { return ended; }));

    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(crops);
}

}  // namespace
}  // namespace quessel::test
