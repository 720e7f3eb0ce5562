/*
 * Checks how a stored mask component finds its people or object again in a fresh analysis, and
 * which mask comes back. Components are built from the anchors of three fixed people, then given
 * to resolveInstances for a status and the matched instances, or to resolve for a status and one
 * mask. Because the same anchors serve as stored evidence and as fresh result, a refusal comes
 * from what the case changes and not from drift in the anchors. A refused resolve still carries a
 * mask, blank and of the analysis size.
 */
#include <gtest/gtest.h>

#include "Brisane/model/SemanticMaskSemantics.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "Brisane/segmentation/InstanceAnchor.h"
#include "Brisane/segmentation/SemanticMaskReplay.h"
#include "segmentation/SegmentationTestSupport.h"

using brisane::Image;
using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::ObjectMaskGuidance;
using brisane::PersonRegion;
using brisane::SemanticInstanceAnchor;
using quessel::test::bytesOf;
using quessel::test::rectangleMask;
namespace seg = brisane::SegmentationService;
using Status = seg::SemanticReplayStatus;

namespace {

constexpr int W = 40, H = 20;
const std::string personVersion(brisane::SemanticMaskSemantics::personVersion);
const std::string objectVersion(brisane::SemanticMaskSemantics::objectVersion);

// An instance whose mask is the rectangle [x0, x1) × [y0, y1) of the 40 x 20 frame.
seg::SemanticMaskInstance instanceOf(std::int64_t index, int x0, int y0, int x1, int y1)
{
    // The rectangle must lie inside the frame, as it is filled without bounds checks, and must not
    // be empty, as the anchor made from it is used without asking whether there is one.
    const Image mask = rectangleMask(W, H, x0, y0, x1, y1);
    return {index, mask, *seg::instanceAnchor(mask)};
}

// Three people side by side (the middle one overlapping the right one) and their combined mask.
const seg::SemanticMaskInstance leftPerson = instanceOf(4, 2, 2, 10, 18);
// Columns 22 to 24 belong to this person and the right one, in rows 4 to 17. The indices 4, 1 and
// 7 are neither sorted nor list positions, so mixing up index and position shows in the results.
const seg::SemanticMaskInstance middlePerson = instanceOf(1, 15, 2, 25, 18);
const seg::SemanticMaskInstance rightPerson = instanceOf(7, 22, 4, 34, 18);

seg::SemanticInstanceAnalysis analysisOf(std::vector<seg::SemanticMaskInstance> instances)
{
    seg::SemanticInstanceAnalysis analysis;
    std::vector<Image> masks;
    for (const auto& instance : instances)
        masks.push_back(instance.mask);
    // Blank when there is nothing (or nothing readable) to unite.
    analysis.allInstancesMask = seg::unionMask(masks).value_or(*seg::emptyMask(W, H));
    // Moved last, because the loop above still reads the masks from the parameter.
    analysis.instances = std::move(instances);
    return analysis;
}

// Leaving the version out gives the accepted one; passing nullopt gives a component with no
// version at all.
MaskComponent people(std::vector<SemanticInstanceAnchor> anchors, std::optional<std::string> version = personVersion)
{
    MaskComponent component(MaskKind::person);
    component.semanticMaskVersion = std::move(version);
    component.semanticAnchors = std::move(anchors);
    return component;
}

// The guidance is set even when there are no clicks, so an empty click list and absent guidance
// can be tested as separate cases.
MaskComponent object(std::vector<SemanticInstanceAnchor> anchors, std::vector<brisane::MaskBrushPoint> clicks,
                     std::optional<std::string> version = objectVersion)
{
    MaskComponent component(MaskKind::object);
    component.semanticMaskVersion = std::move(version);
    component.semanticAnchors = std::move(anchors);
    component.objectGuidance = ObjectMaskGuidance{brisane::ObjectMaskGuidanceKind::click, std::move(clicks)};
    return component;
}

// Keeps the order, so comparing the lists also checks the order of the matches.
std::vector<std::int64_t> indicesOf(const std::vector<seg::SemanticMaskInstance>& instances)
{
    std::vector<std::int64_t> indices;
    for (const auto& instance : instances)
        indices.push_back(instance.index);
    return indices;
}

// The instance with its mask at 16 bits: an anchor of its own, but a mask replay cannot read.
seg::SemanticMaskInstance unreadable(seg::SemanticMaskInstance instance)
{
    cv::Mat deep;
    // 255 * 257 is 65535, so white stays white at 16 bits. The picture is the same and the anchor
    // is kept; the depth alone makes the mask unreadable.
    brisane::imagePixels(instance.mask).convertTo(deep, CV_16U, 257.0);
    instance.mask = brisane::makeImage(deep, brisane::ColorSpace::named(brisane::NamedColorSpace::linearGray));
    return instance;
}

// The size is part of the test: a mask without pixels would pass the check for zeros, since all_of
// is true for an empty range.
bool isBlank(const Image& mask)
{
    const std::vector<std::uint8_t> bytes = bytesOf(mask);
    return mask.width() == W && mask.height() == H && std::all_of(bytes.begin(), bytes.end(), [](auto b) { return b == 0; });
}

}  // namespace

TEST(SemanticMaskReplay, ResolveInstancesTable)
{
    const auto everyone = analysisOf({leftPerson, middlePerson, rightPerson});
    const auto nobody = analysisOf({});
    // Carries the anchor of one person, yet all three are expected: the flag overrides the
    // anchors.
    MaskComponent allPeople = people({leftPerson.anchor});
    allPeople.selectsAllDetectedPeople = true;
    // Built as a valid people component and changed in its kind alone, so the kind must be the
    // reason for the refusal.
    MaskComponent sky = people({leftPerson.anchor});
    sky.kind = MaskKind::sky;
    MaskComponent objectWithoutGuidance = object({middlePerson.anchor}, {});
    objectWithoutGuidance.objectGuidance.reset();

    struct Row {
        const char* label;
        MaskComponent component;
        seg::SemanticInstanceAnalysis analysis;
        Status status;
        // In the order of the result: matches by anchor follow the stored anchors (7, 4), while
        // selecting everyone follows the analysis (4, 1, 7).
        std::vector<std::int64_t> indices;
    };
    // Clicks are fractions of the 40 x 20 frame. 0.45 is column 18, inside the middle person (15
    // to 24); 0.3 is column 12, in the gap; 0.1 is column 4, on the left person. 0.6 is column 24,
    // which the middle and right people share, so the click leaves two candidates and the anchor
    // picks index 1. Click and anchor must agree: a good anchor with a click elsewhere is refused.
    const Row rows[] = {
        {"people", people({rightPerson.anchor, leftPerson.anchor}), everyone, Status::resolved, {7, 4}},
        {"people without a version", people({leftPerson.anchor}, std::nullopt), everyone,
         Status::missingOrUnknownProvenance, {}},
        {"people with the object version", people({leftPerson.anchor}, objectVersion), everyone,
         Status::missingOrUnknownProvenance, {}},
        {"objects with the people version", object({leftPerson.anchor}, {{0.1, 0.5}}, personVersion), everyone,
         Status::missingOrUnknownProvenance, {}},
        {"another kind", sky, everyone, Status::missingOrUnknownProvenance, {}},
        {"people without anchors", people({}), everyone, Status::missingIdentityEvidence, {}},
        {"people, nothing found", people({leftPerson.anchor}), nobody, Status::noInstances, {}},
        {"everyone, without comparing anchors", allPeople, everyone, Status::resolved, {4, 1, 7}},
        {"everyone, nothing found", allPeople, nobody, Status::noInstances, {}},
        {"more anchors than people", people({leftPerson.anchor, rightPerson.anchor}), analysisOf({leftPerson}),
         Status::unmatchedOrAmbiguous, {}},
        {"two identical fresh people", people({leftPerson.anchor}), analysisOf({leftPerson, instanceOf(9, 2, 2, 10, 18)}),
         Status::unmatchedOrAmbiguous, {}},
        {"the stored person is gone", people({leftPerson.anchor}), analysisOf({middlePerson, rightPerson}),
         Status::unmatchedOrAmbiguous, {}},
        {"an object", object({middlePerson.anchor}, {{0.45, 0.5}}), everyone, Status::resolved, {1}},
        {"an object without guidance", objectWithoutGuidance, everyone, Status::missingIdentityEvidence, {}},
        {"an object without a click point", object({middlePerson.anchor}, {}), everyone,
         Status::missingIdentityEvidence, {}},
        {"an object with two click points", object({middlePerson.anchor}, {{0.45, 0.5}, {0.5, 0.5}}), everyone,
         Status::missingIdentityEvidence, {}},
        {"an object without anchors", object({}, {{0.45, 0.5}}), everyone, Status::missingIdentityEvidence, {}},
        {"an object, nothing found", object({middlePerson.anchor}, {{0.45, 0.5}}), nobody, Status::noInstances, {}},
        {"the click lands on no instance", object({middlePerson.anchor}, {{0.3, 0.5}}), everyone,
         Status::unmatchedOrAmbiguous, {}},
        {"the click lands on another instance only", object({middlePerson.anchor}, {{0.1, 0.5}}), everyone,
         Status::unmatchedOrAmbiguous, {}},
        {"the click on an overlap still finds the object", object({middlePerson.anchor}, {{0.6, 0.5}}), everyone,
         Status::resolved, {1}},
        {"the object under the click has an unreadable mask", object({middlePerson.anchor}, {{0.45, 0.5}}),
         analysisOf({leftPerson, unreadable(middlePerson), rightPerson}), Status::unmatchedOrAmbiguous, {}},
    };
    for (const Row& row : rows) {
        const seg::SemanticInstanceResolution resolution = seg::resolveInstances(row.component, row.analysis);
        EXPECT_EQ(resolution.status, row.status) << row.label;
        EXPECT_EQ(indicesOf(resolution.instances), row.indices) << row.label;
    }
}

TEST(SemanticMaskReplay, ResolveGivesTheMaskOrABlankOneOfTheAnalysisSize)
{
    const auto everyone = analysisOf({leftPerson, middlePerson, rightPerson});
    MaskComponent allPeople = people({leftPerson.anchor});
    allPeople.selectsAllDetectedPeople = true;
    // A fresh person without an anchor of its own still belongs to everyone's combined mask.
    auto withUnanchored = everyone;
    // Adds a 4 x 4 patch at level 100 to the combined mask but no instance for it. A mask united
    // again from the instances would lack the patch.
    withUnanchored.allInstancesMask = *seg::unionMask(std::vector<Image>{everyone.allInstancesMask, rectangleMask(W, H, 36, 0, 40, 4, 100)});

    const seg::SemanticMaskResolution all = seg::resolve(allPeople, withUnanchored);
    EXPECT_EQ(all.status, Status::resolved);
    EXPECT_TRUE(all.mask.isSameImage(withUnanchored.allInstancesMask)) << "the analysis's combined mask";

    // The anchors are in another order than the analysis; what counts is that they cover everyone
    // in it.
    MaskComponent everyoneByAnchors = people({rightPerson.anchor, middlePerson.anchor, leftPerson.anchor});
    EXPECT_TRUE(seg::resolve(everyoneByAnchors, everyone).mask.isSameImage(everyone.allInstancesMask))
        << "every person matched: the combined mask";

    const seg::SemanticMaskResolution two = seg::resolve(people({rightPerson.anchor, leftPerson.anchor}), everyone);
    EXPECT_EQ(two.status, Status::resolved);
    const std::vector<Image> pair = {leftPerson.mask, rightPerson.mask};
    // Two of three people have to be united anew, so the bytes are compared and not the image's
    // identity. The anchors came right first and the masks here left first, which does not alter
    // the union.
    EXPECT_EQ(bytesOf(two.mask), bytesOf(*seg::unionMask(pair)));

    const seg::SemanticMaskResolution anObject = seg::resolve(object({middlePerson.anchor}, {{0.45, 0.5}}), everyone);
    EXPECT_EQ(anObject.status, Status::resolved);
    // The bytes include the columns shared with the right person: an overlap is not cut out of the
    // object.
    EXPECT_EQ(bytesOf(anObject.mask), bytesOf(middlePerson.mask));

    struct Refused {
        const char* label;
        MaskComponent component;
        Status status;
    };
    MaskComponent regions = people({leftPerson.anchor});
    // The person matches, but a mask of the whole person must not stand in for the hair and lips
    // that were asked for.
    regions.personRegions = {PersonRegion::hair, PersonRegion::lips};
    // The unmatched anchor comes from a strip over rows 0 and 1, above the three people, who start
    // at row 2 or lower.
    const Refused refusals[] = {
        {"named regions", regions, Status::requestedPersonRegionMissingOrLowConfidence},
        {"unmatched", people({instanceOf(0, 0, 0, 40, 2).anchor}), Status::unmatchedOrAmbiguous},
        {"no provenance", people({leftPerson.anchor}, "vision-person-instance-rev0"), Status::missingOrUnknownProvenance},
        {"no anchors", people({}), Status::missingIdentityEvidence},
    };
    for (const Refused& row : refusals) {
        const seg::SemanticMaskResolution resolution = seg::resolve(row.component, everyone);
        EXPECT_EQ(resolution.status, row.status) << row.label;
        EXPECT_TRUE(isBlank(resolution.mask)) << row.label;
    }
    EXPECT_EQ(seg::resolve(people({leftPerson.anchor}), analysisOf({})).status, Status::noInstances);

    // Two of three people matched, but one of their masks cannot be read: nothing to unite.
    const auto unreadableRight = analysisOf({leftPerson, middlePerson, unreadable(rightPerson)});
    // Both anchors find their person, so the refusal comes from the later step of uniting the
    // masks. The readable left mask is not handed out alone, as it would show half of the
    // selection as if it were complete.
    const seg::SemanticMaskResolution notUnited = seg::resolve(people({rightPerson.anchor, leftPerson.anchor}), unreadableRight);
    EXPECT_EQ(notUnited.status, Status::unmatchedOrAmbiguous) << "masks that cannot be united";
    EXPECT_TRUE(isBlank(notUnited.mask)) << "masks that cannot be united";

    MaskComponent wholePerson = people({leftPerson.anchor});
    // The entire person outweighs the hair beside it, so no region has to be found and the stored
    // person's own mask comes back.
    wholePerson.personRegions = {PersonRegion::entirePerson, PersonRegion::hair};
    const seg::SemanticMaskResolution whole = seg::resolve(wholePerson, everyone);
    EXPECT_EQ(whole.status, Status::resolved) << "the entire person among the regions replays the whole person";
    EXPECT_EQ(bytesOf(whole.mask), bytesOf(leftPerson.mask));
}
