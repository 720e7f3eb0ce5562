// The segmentation pass: which detectors run for a request, the subject bitmap, the order of the
// keys and the scene analysis a pass hands back. Masks of a few pixels; a fake port.

#include <gtest/gtest.h>

#include <stdexcept>

#include "SegmentationPassFixtures.h"

namespace quessel::test {
namespace {

using brisane::MaskKind;
using Failure = WorkspaceModel::MaskDetectorFailure;

const EditorSegmentationKey subjectKey{MaskKind::subject, {}};

// One request and the exact detector calls it should cause, in order.
struct PlanCase {
    const char* name;
    bool subject;
    std::vector<brisane::SemanticMaskReplayKey> works;
    std::vector<std::string> calls;
};

TEST(SegmentationPass, RunsEachDetectorTheRequestNeedsOnceInOrder)
{
    // One key has a version other than the current one, the other has none at all. Neither may
    // make a detector run.
    const auto foreignPeople = withVersion(peopleKey({0}), "vision-person-instance-rev0");
    const auto foreignObject = withVersion(objectKey(1), std::nullopt);
    // People come before the foreground, even when the object work is listed first. Subject and
    // objects share one call: as soon as an object is wanted, "foreground+instances" replaces
    // "foreground" instead of following it. Two people works still cost a single "people" call.
    const std::vector<PlanCase> cases = {
        {"subject only", true, {}, {"foreground"}},
        {"subject and people", true, {peopleKey({0})}, {"people", "foreground"}},
        {"subject, people and objects", true, {peopleKey({0}), objectKey(1)}, {"people", "foreground+instances"}},
        {"subject and objects", true, {objectKey(1)}, {"foreground+instances"}},
        {"people and objects", false, {objectKey(1), peopleKey({0})}, {"people", "foreground+instances"}},
        {"people only", false, {peopleKey({0}), peopleKey({1})}, {"people"}},
        {"objects only", false, {objectKey(1)}, {"foreground+instances"}},
        {"nothing", false, {}, {}},
        {"only works of other versions", false, {foreignPeople, foreignObject}, {}},
        {"subject and people of another version", true, {foreignPeople}, {"foreground"}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake for each case, so that its call log starts empty.
        FakeSegmentation fake;
        fake.people = analysisOfColumns({0, 1});
        fake.foreground = analysisOfColumns({1});
        SegmentationPassInputs inputs;
        inputs.positive = filledMask(4, 1, 0);
        if (c.subject)
            inputs.keys.insert(subjectKey);
        // Components are numbered from 1 and all differ, so each work gets an entry of its own in
        // the result and the sizes can be compared below.
        for (std::size_t i = 0; i < c.works.size(); ++i)
            inputs.semantic.push_back({componentNumber(static_cast<int>(i) + 1), c.works[i]});

        const SegmentationResult result = computeSegmentationResult(fake, inputs);

        EXPECT_EQ(fake.callLog(), c.calls);
        // Works of other versions get an entry too, although no detector ran for them.
        EXPECT_EQ(result.semantic.size(), c.works.size());
    }
}

// The two conditions are independent, and the four cases cover each combination of them.
struct SubjectCase {
    const char* name;
    bool detectorThrows;
    bool rawNegative;
};

TEST(SegmentationPass, TheSubjectIsEverythingTheForegroundDetectorFound)
{
    const std::vector<SubjectCase> cases = {
        {"found", false, false},
        {"found on the raw negative", false, true},
        {"detector failed", true, false},
        {"detector failed on the raw negative", true, true},
    };
    for (const SubjectCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSegmentation fake;
        // Leaving `foreground` unset is what makes the fake's detector throw.
        if (!c.detectorThrows)
            fake.foreground = analysisOfColumns({0, 2});
        SegmentationPassInputs inputs;
        inputs.keys = {subjectKey};
        inputs.positive = filledMask(4, 1, 90);
        // The flag does not stop the detector: a mask found on a raw negative is still returned,
        // with `noPositive` recorded next to it.
        inputs.positiveIsRawNegative = c.rawNegative;

        const SegmentationResult result = computeSegmentationResult(fake, inputs);

        ASSERT_TRUE(result.keys.contains(subjectKey));
        const brisane::Image& bitmap = result.keys.at(subjectKey);
        // The union of columns 0 and 2, or four zero bytes in the positive's size if the detector
        // threw. When the positive is a raw negative and the detector fails as well, `noPositive`
        // is the reason that is kept.
        EXPECT_EQ(bytesOf(bitmap), c.detectorThrows ? Bytes(4, 0) : (Bytes{255, 0, 255, 0}));
        EXPECT_TRUE(result.outcomes.empty());
        // A failed detector is recorded, so that its all-zero mask does not read as no subject.
        if (c.rawNegative)
            EXPECT_EQ(result.couldNotRun, (std::unordered_map<EditorSegmentationKey, Failure>{{subjectKey, Failure::noPositive}}));
        else if (c.detectorThrows)
            EXPECT_EQ(result.couldNotRun,
                      (std::unordered_map<EditorSegmentationKey, Failure>{{subjectKey, Failure::detectorFailed}}));
        else
            EXPECT_TRUE(result.couldNotRun.empty());
    }
}

// With a positive, a failed detector still gives an all-zero mask in its size. Here there is no
// size to take, so the key is left out altogether and no failure is recorded for it either.
TEST(SegmentationPass, ASubjectWithoutAnyBitmapLeavesNoEntry)
{
    FakeSegmentation fake;  // the detector throws
    SegmentationPassInputs inputs;
    inputs.keys = {subjectKey};  // and the positive has no pixels

    const SegmentationResult result = computeSegmentationResult(fake, inputs);

    EXPECT_TRUE(result.keys.empty());
    EXPECT_TRUE(result.couldNotRun.empty());
}

TEST(SegmentationPass, AnEmptyRequestGivesAnEmptyResultWithTheCachedSceneAnalysis)
{
    // Shared by both rounds, so the empty call log at the end speaks for both.
    FakeSegmentation fake;
    const RVSceneAnalysisKey sceneKey{*brisane::Uuid::fromString("11111111-2222-3333-4444-555555555555"), 4, 2, "v1"};
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached analysis" : "none");
        SegmentationPassInputs inputs;
        inputs.positive = filledMask(4, 1, 0);
        inputs.sceneAnalysisKey = sceneKey;
        if (cached)
            inputs.cachedSceneAnalysis = sceneOf(4, 2, std::vector<SceneClassID>(8, -1));
        // A producer is on offer in both rounds, but no key needs the scene, so it must never be
        // waited for.
        auto producer = std::make_shared<CountingProducer>(sceneOf(4, 2, std::vector<SceneClassID>(8, -1)));
        inputs.sceneAnalysisProducer = producer;

        const SegmentationResult result = computeSegmentationResult(fake, inputs);

        EXPECT_TRUE(result.keys.empty() && result.outcomes.empty() && result.couldNotRun.empty());
        EXPECT_TRUE(result.semantic.empty() && result.personRegionAnalyses.empty());
        // Compares pointers: the cached analysis itself comes back, or null when there was none.
        EXPECT_EQ(result.sceneAnalysis, inputs.cachedSceneAnalysis);
        // The request names a scene key in both rounds, but the result carries it only together
        // with an analysis.
        EXPECT_EQ(result.sceneAnalysisKey.has_value(), cached);
        EXPECT_EQ(producer->waits, 0);
    }
    EXPECT_TRUE(fake.callLog().empty());
}

// People are asked for through `semantic` works, so a person key among `keys` does nothing, like
// the brush and background keys: no mask, no outcome and no detector call.
TEST(SegmentationPass, KeysOfOtherKindsLeaveNoTrace)
{
    FakeSegmentation fake;
    SegmentationPassInputs inputs;
    inputs.positive = filledMask(4, 1, 0);
    inputs.keys = {{MaskKind::person, {}}, {MaskKind::brush, {}}, {MaskKind::background, {}}};

    const SegmentationResult result = computeSegmentationResult(fake, inputs);

    EXPECT_TRUE(result.keys.empty() && result.outcomes.empty() && result.couldNotRun.empty());
    EXPECT_TRUE(fake.callLog().empty());
}

TEST(SegmentationPass, KeysAreHandledInTheOrderOfTheirKindsIdentifiers)
{
    FakeSegmentation fake;
    fake.foreground = analysisOfColumns({0});
    SegmentationPassInputs inputs;
    inputs.positive = filledMask(4, 1, 0);
    inputs.sceneProxy = inputs.positive;
    // A cached analysis in the proxy's 4 × 1 size, so no scene analysis shows up in the call log.
    inputs.cachedSceneAnalysis = sceneOf(4, 1, std::vector<SceneClassID>(4, -1));
    // Listed out of order on purpose: the calls must follow the kinds and not the way the request
    // was written.
    inputs.keys = {{MaskKind::water, {"sea"}},   {MaskKind::vegetation, {"tree"}}, subjectKey,
                   {MaskKind::sky, {}},          {MaskKind::land, {"rock"}},       {MaskKind::buildings, {"house"}}};

    const SegmentationResult result = computeSegmentationResult(fake, inputs);

    // The foreground detector runs ahead of the scene keys, which then follow as buildings, land,
    // sky, vegetation and water.
    EXPECT_EQ(fake.callLog(), (std::vector<std::string>{"foreground", "ground:buildings", "ground:land", "sky",
                                                        "ground:vegetation", "water"}));
    EXPECT_EQ(result.keys.size(), 6u);
    // One fewer than the keys, because the subject gets a mask but no outcome.
    EXPECT_EQ(result.outcomes.size(), 5u);
}

}  // namespace
}  // namespace quessel::test
