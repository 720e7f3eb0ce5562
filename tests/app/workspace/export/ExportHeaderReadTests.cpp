/*
 * Reads the long edge of an image from its header, 300 for a 300 × 200 picture, and expects an
 * empty result for a file that is not there.
 */
#include <gtest/gtest.h>

#include "app/workspace/export/ExportHeaderRead.h"
#include "support/TestPaths.h"
#include "tests/app/workspace/export/TaskOutcome.h"

namespace quessel {
namespace {

TEST(ExportHeaderReadTest, ReadsTheLongEdgeOffTheMainThreadOrNone)
{
    test::ModelTestBench bench;
    bench.makeModel();
    const auto heic = test::runToEnd(bench, readHeaderLongEdge(test::fixturePath("heic/exiv2_stonehenge_300x200.heic")));
    EXPECT_EQ(heic.value, std::optional<std::int64_t>(300));
    const auto missing = test::runToEnd(bench, readHeaderLongEdge(test::fixturePath("heic/missing.heic")));
    // The outer optional says the task ended with a value; the inner one is that value, here
    // empty.
    ASSERT_TRUE(missing.value);
    EXPECT_EQ(*missing.value, std::nullopt);
}

}  // namespace
}  // namespace quessel
