#include <cmath>

#include <gtest/gtest.h>

#include "Brisane/io/CameraColourEncoding.h"
#include "Brisane/platform/ColorSpace.h"

namespace brisane {
namespace {

TEST(SrgbEncodingTable, GivesTheRoundedCurveAtEveryStep)
{
    const SrgbEncodingTable table;
    int mismatches = 0;
    for (int step = 0; step <= SrgbEncodingTable::steps; ++step) {
        const long expected = std::lround(colorspace::srgbEncode(double(step) / SrgbEncodingTable::steps) * 65535.0);
        if (table.code(std::uint32_t(step)) != expected && ++mismatches <= 5)
            ADD_FAILURE() << "step " << step << ": " << table.code(std::uint32_t(step)) << " instead of " << expected;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(table.code(0), 0);
    EXPECT_EQ(table.code(SrgbEncodingTable::steps), 65535);
}

TEST(CameraColourEncoding, ClipsAndEncodesThroughTheCameraMatrix)
{
    // A camera that sees linear sRGB: the identity to linear sRGB.
    const float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const CameraColourEncoding encoding = cameraColourEncoding(identity, 3);
    struct Row {
        std::array<std::uint16_t, 4> camera;
        std::array<std::uint16_t, 4> expected;
    };
    // Linear 0.18 grey → 30235 in every channel (sRGB and Display P3 share white and curve);
    // black stays black and full white stays white.
    for (const Row& row : {Row{{11796, 11796, 11796, 0}, {30235, 30235, 30235, 65535}},
                           Row{{0, 0, 0, 0}, {0, 0, 0, 65535}},
                           Row{{65535, 65535, 65535, 0}, {65535, 65535, 65535, 65535}}}) {
        std::array<std::uint16_t, 4> rgba{};
        encoding.encode(row.camera.data(), rgba.data());
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(rgba[c], row.expected[c], 2) << "channel " << c << " of " << row.camera[0];
    }
    // Saturated sRGB red lies inside Display P3: green and blue stay above zero, red below full.
    std::array<std::uint16_t, 4> red{};
    const std::array<std::uint16_t, 4> camera{65535, 0, 0, 0};
    encoding.encode(camera.data(), red.data());
    EXPECT_LT(red[0], 65535);
    EXPECT_GT(red[1], 0);
    EXPECT_GT(red[2], 0);
}

}  // namespace
}  // namespace brisane
