// The people and object components of a segmentation pass: replay without an analysis, whole
// instances, and person regions with the region model's errors, the pass's cache of region
// analyses and the rotation recorded with regions.

#include <gtest/gtest.h>

#include <stdexcept>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/segmentation/PersonRegionSegmentationService.h"
#include "SegmentationPassFixtures.h"

namespace quessel::test {
namespace {

using brisane::MaskKind;
using brisane::PersonRegion;
using Failure = WorkspaceModel::MaskDetectorFailure;
using Status = SemanticReplayStatus;
using ServiceError = brisane::PersonRegionSegmentationService::ServiceError;

// Used by most of the region cases. The fake gives every region of a person the same one-column
// mask, so the union of these three is that person's column.
const std::vector<PersonRegion> threeRegions = {PersonRegion::facialSkin, PersonRegion::hair, PersonRegion::clothes};

// Finds the person a mask stands for. The masks are one row high, so a byte's index is its column:
// {0, 0, 0, 255} gives 3. Only a full 255 counts, and a mask without one gives its size, 4, which
// is no valid column; callers must pass a mask with a set pixel.
int setColumn(const brisane::Image& mask)
{
    const Bytes bytes = bytesOf(mask);
    return static_cast<int>(std::find(bytes.begin(), bytes.end(), 255) - bytes.begin());
}

// The region analysis of the person in `personMask`: every region asked for, as that person's
// column, except those `missing` lists for the person of that column.
std::function<PersonRegionServiceAnalysis(const brisane::Image&, int)> regionsOfColumns(
    std::vector<std::pair<int, PersonRegion>> missing = {})
{
    // `missing` is captured by value because the returned function outlives this call. The second
    // argument, the rotation, does not change the answer.
    return [missing](const brisane::Image& personMask, int) {
        const int column = setColumn(personMask);
        PersonRegionServiceAnalysis analysis;
        for (PersonRegion region : brisane::PersonRegionSemantics::supportedRegions) {
            // A missing region gets no entry in `masks` at all, rather than an all-zero mask.
            if (std::find(missing.begin(), missing.end(), std::pair(column, region)) != missing.end())
                continue;
            Bytes bytes(4, 0);
            bytes[static_cast<std::size_t>(column)] = 255;
            analysis.masks[region] = maskOf(4, 1, bytes);
        }
        return analysis;
    };
}

// One pass over a 4 × 1 image, where each column can hold one instance. `run` hands the fake to
// the pass and the struct keeps it, so a test can read its call counts afterwards.
struct Pass {
    FakeSegmentation fake;
    SegmentationPassInputs inputs;

    Pass()
    {
        inputs.positive = filledMask(4, 1, 100);
        // Not zero, so that a recorded rotation can be told from a default one. The fake's region
        // runs are counted under the name "regions@90" for the same reason: the name carries the
        // angle.
        inputs.personRegionRotationDegrees = 90;
    }
    void add(int number, brisane::SemanticMaskReplayKey key) { inputs.semantic.push_back({componentNumber(number), std::move(key)}); }
    SegmentationResult run() { return computeSegmentationResult(fake, inputs); }
};

// One whole-instance replay and its expected entry. `couldNotRun` is separate from `status`: a
// replay can resolve and still carry a failure, and an empty value means that none was recorded.
struct ReplayCase {
    const char* name;
    brisane::SemanticMaskReplayKey key;
    bool detectorsThrow;
    bool rawNegative;
    Status status;
    std::optional<Failure> couldNotRun;
    Bytes mask;
};

// Replays without regions. Each row uses a fresh pass, so no analysis carries over from one row to
// the next.
TEST(SemanticReplay, WholeInstancesAndAbsentAnalyses)
{
    const Bytes none(4, 0);
    const auto foreignPeople = withVersion(peopleKey({0}), "an older people version");
    // The object key loses its version altogether while the people key gets a wrong one; both must
    // end as missingOrUnknownProvenance.
    const auto foreignObject = withVersion(objectKey(2), std::nullopt);
    auto everyone = peopleKey({0});
    // The flag outranks the anchors: the key still names only person 0, yet the expected mask
    // covers columns 0 and 3.
    everyone.selectsAllDetectedPeople = true;
    auto noClick = objectKey(2);
    noClick.objectGuidance.reset();
    // The rows also pin which answer wins. A foreign version is reported without a failure even
    // when the detectors throw or the positive is the raw negative, and so is an object without
    // its click. Otherwise the raw negative turns the recorded failure into noPositive, even in
    // place of detectorFailed, but leaves status and mask as they would be.
    const std::vector<ReplayCase> cases = {
        {"people of another version", foreignPeople, true, false, Status::missingOrUnknownProvenance, {}, none},
        {"objects of another version", foreignObject, false, true, Status::missingOrUnknownProvenance, {}, none},
        {"people detector failed", peopleKey({0}), true, false, Status::noInstances, Failure::detectorFailed, none},
        {"people detector failed on the raw negative", peopleKey({0}), true, true, Status::noInstances,
         Failure::noPositive, none},
        {"object detector failed", objectKey(2), true, false, Status::noInstances, Failure::detectorFailed, none},
        {"one person matched", peopleKey({3}), false, false, Status::resolved, {}, {0, 0, 0, 255}},
        {"one person matched on the raw negative", peopleKey({3}), false, true, Status::resolved, Failure::noPositive,
         {0, 0, 0, 255}},
        {"everyone", everyone, false, false, Status::resolved, {}, {255, 0, 0, 255}},
        {"a person no longer there", peopleKey({1}), false, false, Status::unmatchedOrAmbiguous, {}, none},
        {"a person no longer there on the raw negative", peopleKey({1}), false, true, Status::unmatchedOrAmbiguous,
         Failure::noPositive, none},
        {"one object", objectKey(2), false, false, Status::resolved, {}, {0, 0, 255, 0}},
        {"an object without its click on the raw negative", noClick, false, true, Status::missingIdentityEvidence, {},
         none},
    };
    for (const ReplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        Pass pass;
        // Leaving both analyses unset is what makes the fake's detectors fail. When set, the
        // people stand in columns 0 and 3 and the object in column 2.
        if (!c.detectorsThrow) {
            pass.fake.people = analysisOfColumns({0, 3});
            pass.fake.foreground = analysisOfColumns({2});
        }
        pass.inputs.positiveIsRawNegative = c.rawNegative;
        pass.add(1, c.key);

        const SegmentationResult result = pass.run();

        const SemanticSegmentationResult& entry = result.semantic.at(componentNumber(1));
        EXPECT_EQ(entry.key, c.key);
        EXPECT_EQ(entry.resolution.status, c.status);
        EXPECT_EQ(entry.couldNotRun, c.couldNotRun);
        EXPECT_EQ(bytesOf(entry.resolution.mask), c.mask);
        // The inputs do carry a rotation of 90, but it is recorded only for keys that ask for
        // regions.
        EXPECT_EQ(entry.personRegionRotationDegrees, std::nullopt);
    }
}

// entirePerson in the list wins over the hair beside it: the key replays as a whole person,
// without a region run or a recorded rotation.
TEST(SemanticReplay, ARegionListOfTheEntirePersonReplaysTheWholePerson)
{
    brisane::MaskComponent component(MaskKind::person);
    // 0.75 is the left edge of column 3 in an image four wide (3 / 4), so this anchor picks the
    // second person.
    component.semanticAnchors = {anchorAt(0.75)};
    component.semanticMaskVersion = std::string(brisane::SemanticMaskSemantics::personVersion);
    component.personRegions = {PersonRegion::entirePerson, PersonRegion::hair};
    component.personModelVersion = std::string(brisane::PersonRegionSemantics::modelVersion);
    Pass pass;
    pass.fake.people = analysisOfColumns({0, 3});
    pass.add(1, brisane::SemanticMaskReplayKey(component));

    // The entry is copied because `run` returns a temporary; a reference into it would dangle
    // after this statement.
    const SemanticSegmentationResult entry = pass.run().semantic.at(componentNumber(1));

    EXPECT_EQ(entry.resolution.status, Status::resolved);
    EXPECT_EQ(bytesOf(entry.resolution.mask), (Bytes{0, 0, 0, 255}));
    EXPECT_EQ(entry.personRegionRotationDegrees, std::nullopt);
    EXPECT_EQ(pass.fake.calls("regions@90"), 0u);
}

// One region replay. `modelRuns` counts the calls made to the region model, those that throw
// included.
struct RegionCase {
    const char* name;
    brisane::SemanticMaskReplayKey key;
    std::function<PersonRegionServiceAnalysis(const brisane::Image&, int)> regions;
    bool rawNegative;
    Status status;
    std::optional<Failure> couldNotRun;
    Bytes mask;
    std::size_t modelRuns;
};

// Takes an exception_ptr so that errors of different types fit one parameter and keep their type
// when rethrown.
std::function<PersonRegionServiceAnalysis(const brisane::Image&, int)> throwing(std::exception_ptr error)
{
    // The return type must be spelled out: the body returns nothing, so it would be deduced as
    // void and the lambda would not convert to the std::function.
    return [error](const brisane::Image&, int) -> PersonRegionServiceAnalysis { std::rethrow_exception(error); };
}

TEST(SemanticReplay, PersonRegionsByTheModelsAnswer)
{
    const Bytes none(4, 0);
    const auto unavailable = std::make_exception_ptr(ServiceError(ServiceError::Case::modelUnavailable));
    const auto badInput = std::make_exception_ptr(ServiceError(ServiceError::Case::badInput));
    const auto badOutput = std::make_exception_ptr(ServiceError(ServiceError::Case::badOutput));
    const auto conversion = std::make_exception_ptr(ServiceError(ServiceError::Case::imageConversionFailed));
    // Not a ServiceError, so it covers errors the region service does not define itself.
    const auto other = std::make_exception_ptr(std::runtime_error("The runtime failed."));
    const auto lowConfidence = Status::requestedPersonRegionMissingOrLowConfidence;
    // Two people times three regions make six masks. Without person 3's hair five remain, and the
    // mask is still {255, 0, 0, 255} because that person's other regions fill the same column.
    // Rows with 0 runs are settled before the model is asked. A missing model has its own status
    // and never a failure; bad input records one only on the raw negative; the other errors give
    // regionParserFailed, or noPositive there. The last row names two people but runs the model
    // once, since the first error ends the work.
    const std::vector<RegionCase> cases = {
        {"all regions of two people", peopleKey({0, 3}, threeRegions), regionsOfColumns(), false, Status::resolved,
         {}, {255, 0, 0, 255}, 2},
        {"all regions on the raw negative", peopleKey({0, 3}, threeRegions), regionsOfColumns(), true,
         Status::resolved, Failure::noPositive, {255, 0, 0, 255}, 2},
        {"five region masks of six", peopleKey({0, 3}, threeRegions), regionsOfColumns({{3, PersonRegion::hair}}),
         false, Status::partiallyResolvedPersonRegions, {}, {255, 0, 0, 255}, 2},
        {"no region mask at all", peopleKey({3}, {PersonRegion::hair}), regionsOfColumns({{3, PersonRegion::hair}}),
         false, lowConfidence, {}, none, 1},
        {"no model version", peopleKey({3}, threeRegions, std::nullopt), regionsOfColumns(), false,
         Status::missingOrUnknownProvenance, {}, none, 0},
        {"another model version", peopleKey({3}, threeRegions, "mediapipe-v0"), regionsOfColumns(), true,
         Status::missingOrUnknownProvenance, {}, none, 0},
        {"a region the model does not make", peopleKey({3}, {PersonRegion::hair, PersonRegion::lips}),
         regionsOfColumns(), false, Status::unsupportedPersonRegion, {}, none, 0},
        {"a person no longer there", peopleKey({1}, threeRegions), regionsOfColumns(), false,
         Status::unmatchedOrAmbiguous, {}, none, 0},
        {"a person no longer there on the raw negative", peopleKey({1}, threeRegions), regionsOfColumns(), true,
         Status::unmatchedOrAmbiguous, Failure::noPositive, none, 0},
        {"model missing", peopleKey({3}, threeRegions), throwing(unavailable), false,
         Status::personRegionModelUnavailable, {}, none, 1},
        {"model missing on the raw negative", peopleKey({3}, threeRegions), throwing(unavailable), true,
         Status::personRegionModelUnavailable, {}, none, 1},
        {"bad input", peopleKey({3}, threeRegions), throwing(badInput), false, lowConfidence, {}, none, 1},
        {"bad input on the raw negative", peopleKey({3}, threeRegions), throwing(badInput), true, lowConfidence,
         Failure::noPositive, none, 1},
        {"bad output", peopleKey({3}, threeRegions), throwing(badOutput), false, lowConfidence,
         Failure::regionParserFailed, none, 1},
        {"image conversion", peopleKey({3}, threeRegions), throwing(conversion), false, lowConfidence,
         Failure::regionParserFailed, none, 1},
        {"another error", peopleKey({3}, threeRegions), throwing(other), false, lowConfidence,
         Failure::regionParserFailed, none, 1},
        {"another error on the raw negative", peopleKey({0, 3}, threeRegions), throwing(other), true, lowConfidence,
         Failure::noPositive, none, 1},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Pass pass;
        pass.fake.people = analysisOfColumns({0, 3});
        pass.fake.regions = c.regions;
        pass.inputs.positiveIsRawNegative = c.rawNegative;
        pass.add(1, c.key);

        const SegmentationResult result = pass.run();

        const SemanticSegmentationResult& entry = result.semantic.at(componentNumber(1));
        EXPECT_EQ(entry.resolution.status, c.status);
        EXPECT_EQ(entry.couldNotRun, c.couldNotRun);
        EXPECT_EQ(bytesOf(entry.resolution.mask), c.mask);
        // Holds for every row, including those in which the model never ran: asking for regions is
        // enough.
        EXPECT_EQ(entry.personRegionRotationDegrees, 90);
        EXPECT_EQ(pass.fake.calls("regions@90"), c.modelRuns);
    }
}

// The two keys need three person analyses, 1 + 2, but person 3 is shared, so two runs suffice. The
// run made for the first key's hair must also serve the second key's facial skin and clothes.
TEST(SemanticReplay, ThePersonRegionModelRunsOncePerPersonAndRotation)
{
    Pass pass;
    pass.fake.people = analysisOfColumns({0, 3});
    pass.fake.regions = regionsOfColumns();
    pass.add(1, peopleKey({3}, {PersonRegion::hair}));
    pass.add(2, peopleKey({0, 3}, threeRegions));

    const SegmentationResult result = pass.run();

    EXPECT_EQ(pass.fake.calls("regions@90"), 2u);  // person 3 once, person 0 once
    const std::string version(brisane::PersonRegionSemantics::modelVersion);
    EXPECT_EQ(result.personRegionAnalyses.size(), 2u);
    // An analysis is filed under the person's anchor, the rotation and the model version; a change
    // in one of them makes it another entry.
    EXPECT_TRUE(result.personRegionAnalyses.contains({anchorAt(0.75), 90, version}));
    EXPECT_TRUE(result.personRegionAnalyses.contains({anchorAt(0), 90, version}));
    EXPECT_EQ(result.semantic.at(componentNumber(2)).resolution.status, Status::resolved);
}

TEST(SemanticReplay, AnAnalysisHandedInRunsNothingAndIsNotReturnedAgain)
{
    const std::string version(brisane::PersonRegionSemantics::modelVersion);
    Pass pass;
    pass.fake.people = analysisOfColumns({0, 3});
    // Calls the fake's function at once to build person 3's analysis. The anchor, rotation and
    // version must equal what the pass looks up, or it would run the model.
    pass.inputs.cachedPersonRegionAnalyses[{anchorAt(0.75), 90, version}] = regionsOfColumns()(maskOf(4, 1, {0, 0, 0, 255}), 90);
    pass.add(1, peopleKey({3}, threeRegions));

    const SegmentationResult result = pass.run();

    EXPECT_EQ(pass.fake.calls("regions@90"), 0u);  // the fake's model is missing: a run would fail
    // The result lists only analyses made by this pass, not those the caller already holds.
    EXPECT_TRUE(result.personRegionAnalyses.empty());
    EXPECT_EQ(result.semantic.at(componentNumber(1)).resolution.status, Status::resolved);
    EXPECT_EQ(bytesOf(result.semantic.at(componentNumber(1)).resolution.mask), (Bytes{0, 0, 0, 255}));
}

TEST(SemanticReplay, ARegionModelFailureEndsItsWorkOnlyAndLaterWorksTryAgain)
{
    Pass pass;
    pass.fake.people = analysisOfColumns({0, 3});
    int runs = 0;
    // `runs` is captured by reference so the test can read it after the pass. It is raised before
    // the throw, so the failed run counts too.
    pass.fake.regions = [&runs](const brisane::Image& mask, int degrees) {
        if (++runs == 2)
            throw std::runtime_error("The runtime failed.");
        return regionsOfColumns()(mask, degrees);
    };
    // The order of these three fixes which call is the second one: run 1 is person 0, run 2 fails
    // on person 3, and run 3 is person 3 again for component 2.
    pass.add(1, peopleKey({0, 3}, threeRegions));  // person 0 analysed, person 3 fails
    pass.add(2, peopleKey({3}, threeRegions));     // person 3 tried again
    pass.add(3, peopleKey({0}));                  // no regions

    const SegmentationResult result = pass.run();

    EXPECT_EQ(runs, 3);
    const auto& failed = result.semantic.at(componentNumber(1));
    EXPECT_EQ(failed.resolution.status, Status::requestedPersonRegionMissingOrLowConfidence);
    EXPECT_EQ(failed.couldNotRun, Failure::regionParserFailed);
    EXPECT_EQ(result.semantic.at(componentNumber(2)).resolution.status, Status::resolved);
    EXPECT_EQ(result.semantic.at(componentNumber(2)).personRegionRotationDegrees, 90);
    EXPECT_EQ(result.semantic.at(componentNumber(3)).personRegionRotationDegrees, std::nullopt);
    // Person 0 from run 1 and person 3 from run 3; the failed run leaves no entry, which is why
    // person 3 could be tried again.
    EXPECT_EQ(result.personRegionAnalyses.size(), 2u);  // the one made before the failure stays
}

// Unlike noPositive, which is recorded in an entry, an empty positive leaves no entry for people
// or objects.
TEST(SemanticReplay, APositiveWithoutPixelsEndsEveryWorkWithoutAnEntry)
{
    Pass pass;
    // Replaces the filled mask from the constructor with an image that has no size.
    pass.inputs.positive = brisane::Image();
    pass.add(1, peopleKey({0}));
    pass.add(2, objectKey(1));

    EXPECT_TRUE(pass.run().semantic.empty());
}

}  // namespace
}  // namespace quessel::test
