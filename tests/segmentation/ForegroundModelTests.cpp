// The foreground model scripts/models installs, run on a real photograph. The model is not part
// of the repository: without it beside the built program the test is skipped.
#include <gtest/gtest.h>

#include "Brisane/io/ImageDecoding.h"
#include "Brisane/segmentation/InstanceAnalysis.h"
#include "Brisane/segmentation/OnnxInstanceSegmentationBackend.h"
#include "support/TestPaths.h"

using brisane::SegmentationService::InstanceSegmentationKind;
using brisane::SegmentationService::OnnxInstanceSegmentationBackend;
namespace seg = brisane::SegmentationService;

TEST(ForegroundModel, TheSubjectOfAPortraitIsThePersonNotTheRoom)
{
    auto backend = std::make_shared<OnnxInstanceSegmentationBackend>(
        brisane::ModelFolders{QUESSEL_BUILT_PROGRAM_MODELS});
    if (!backend->isAvailable(InstanceSegmentationKind::foreground))
        GTEST_SKIP() << "ForegroundInstanceSegmentation.onnx is not installed in " << QUESSEL_BUILT_PROGRAM_MODELS
                     << " (scripts/models installs it)";

    // A man eating in a kitchen: his head and shirt on the left, the ceiling above, a curtained
    // window and a wall cabinet on the right.
    const brisane::Image photo =
        brisane::decodeFullResolution(quessel::test::fixturePath("segmentation/bw_person_positive_710.jpg"));
    const brisane::Image mask = seg::subjectMask(photo, {backend, nullptr});
    ASSERT_EQ(mask.width(), photo.width());
    ASSERT_EQ(mask.height(), photo.height());

    struct Place {
        const char* name;
        double x, y;
        bool inside;
    };
    const Place places[] = {
        {"his face", 0.36, 0.46, true},       {"his hair", 0.42, 0.27, true},
        {"his shirt", 0.15, 0.80, true},      {"the hand with the spoon", 0.59, 0.52, true},
        {"the ceiling", 0.50, 0.04, false},   {"the ceiling on the left", 0.10, 0.08, false},
        {"the wall cabinet", 0.93, 0.40, false}, {"the curtain", 0.72, 0.40, false},
        {"the sink", 0.72, 0.88, false},
    };
    for (const Place& place : places)
        EXPECT_EQ(seg::isSetUnder({place.x, place.y}, mask), std::optional(place.inside)) << place.name;
}
