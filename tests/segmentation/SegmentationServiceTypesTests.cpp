/*
 * Pins the texts, identifiers and comparison rules of the segmentation types, so that a reworded
 * message, a reordered status or a changed version id fails a test. The status table is held
 * against the enum's own list of cases by length, position and text in both directions. The
 * version ids are compared with literals, not with other constants, and the queue is checked for
 * identity as well as for its label.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Brisane/platform/SerialQueue.h"
#include "Brisane/segmentation/SegmentationError.h"
#include "Brisane/segmentation/SegmentationService.h"
#include "Brisane/segmentation/SemanticReplayStatus.h"

namespace SegmentationService = brisane::SegmentationService;
using SegmentationService::SegmentationError;
using SegmentationService::SemanticReplayStatus;

TEST(SemanticReplayStatus, RawValuesAndMessages)
{
    struct Row {
        SemanticReplayStatus status;
        const char* raw;
        const char* message;
    };
    // Rows stand in declaration order, because the loop compares them with the list of cases
    // position by position. A new status needs its row at the same place.
    const Row rows[] = {
        {SemanticReplayStatus::resolved, "resolved", "Resolved"},
        {SemanticReplayStatus::noInstances, "noInstances", "No matching instances were found"},
        {SemanticReplayStatus::missingOrUnknownProvenance, "missingOrUnknownProvenance",
         "The stored mask provenance is missing or unsupported"},
        {SemanticReplayStatus::missingIdentityEvidence, "missingIdentityEvidence",
         "The stored mask has no reusable identity evidence"},
        {SemanticReplayStatus::unmatchedOrAmbiguous, "unmatchedOrAmbiguous",
         "The intended instance could not be matched safely"},
        {SemanticReplayStatus::personRegionModelUnavailable, "personRegionModelUnavailable",
         "The People region model is unavailable"},
        {SemanticReplayStatus::unsupportedPersonRegion, "unsupportedPersonRegion",
         "One or more stored People regions are not supported by this model"},
        {SemanticReplayStatus::requestedPersonRegionMissingOrLowConfidence, "requestedPersonRegionMissingOrLowConfidence",
         "The requested People regions were missing or could not be identified reliably"},
        {SemanticReplayStatus::partiallyResolvedPersonRegions, "partiallyResolvedPersonRegions",
         "Some requested People regions were missing or could not be identified reliably"},
    };
    // Fatal, since the loop uses one index for both lists and would read past the end of the
    // shorter one.
    ASSERT_EQ(std::size(rows), brisane::allCases<SemanticReplayStatus>().size());
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        const Row& row = rows[k];
        EXPECT_EQ(brisane::allCases<SemanticReplayStatus>()[k], row.status) << "declaration order at " << k;
        EXPECT_EQ(toString(row.status), row.raw);
        EXPECT_EQ(SegmentationService::message(row.status), row.message);
        // Together with the toString check this closes the round trip: the raw text leads back to
        // the status it came from.
        EXPECT_EQ(brisane::fromString<SemanticReplayStatus>(row.raw), row.status);
        // The hash is that of the raw text and not of the enum's number. string_view hashes the
        // characters, so the address of the literal plays no part.
        EXPECT_EQ(std::hash<SemanticReplayStatus>()(row.status), std::hash<std::string_view>()(row.raw));
    }
}

// Parsing is an exact match: a capital letter, a trailing space or a lost capital, as in
// "noinstances", gives no value instead of the nearest status.
TEST(SemanticReplayStatus, OtherTextsGiveNoStatus)
{
    for (const char* text : {"Resolved", "", "resolved ", "RESOLVED", "noinstances"})
        EXPECT_FALSE(brisane::fromString<SemanticReplayStatus>(text).has_value()) << '"' << text << '"';
}

TEST(SegmentationError, DescriptionsAndEquality)
{
    const SegmentationError request(SegmentationError::Case::requestFailed);
    const SegmentationError buffer(SegmentationError::Case::bufferConversionFailed);
    EXPECT_STREQ(request.what(), "Subject segmentation failed");
    EXPECT_STREQ(buffer.what(), "Mask buffer conversion failed");
    // Compared with a freshly built error: the case makes two errors equal, not the object.
    EXPECT_EQ(request, SegmentationError(SegmentationError::Case::requestFailed));
    EXPECT_FALSE(request == buffer);
}

TEST(SegmentationService, VersionIdsAndQueue)
{
    // These ids are spelled out in full so that a change to one has to be made here as well,
    // knowingly.
    EXPECT_EQ(SegmentationService::subjectMaskVersion, "vision-foreground-instance-rev1-encoded");
    EXPECT_EQ(SegmentationService::skyMaskVersion, "sky-region-grow-1-encoded");
    EXPECT_EQ(SegmentationService::personMaskVersion, "vision-person-instance-rev1-encoded-anchor-v1");
    EXPECT_EQ(SegmentationService::objectMaskVersion, "vision-foreground-instance-rev1-encoded-click-anchor-v1");
    brisane::SerialQueue& queue = SegmentationService::queue();
    EXPECT_EQ(queue.label(), "com.kestrale.Brisane.segmentation");
    // Compares addresses, since two queues with the same label would pass the check above.
    EXPECT_EQ(&queue, &SegmentationService::queue()) << "one queue per process";
    // sync returns what the closure returns, so the question is asked from within work that runs
    // on the queue.
    EXPECT_TRUE(queue.sync([&] { return queue.isCurrent(); }));
}
