#include <cmath>
#include <random>
#include <vector>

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
        // Counted by the compiler's built-in (as on processors with the instruction).
        if (table.code<true>(std::uint32_t(step)) != expected && ++mismatches <= 5)
            ADD_FAILURE() << "step " << step << ", built-in count: " << table.code<true>(std::uint32_t(step))
                          << " instead of " << expected;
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

struct RowEncodingCase {
    const char* name;
    float rgbCam[3][4];
    int colours;
};

void PrintTo(const RowEncodingCase& row, std::ostream* out)
{
    *out << row.name;
}

class CameraColourRowEncoding : public testing::TestWithParam<RowEncodingCase> {};

// A row's pixels come out as encode gives them one by one: random colours, then black, white and
// every channel alone at full scale, where the matrix's negative weights and the clip meet.
TEST_P(CameraColourRowEncoding, GivesEachPixelsOwnEncoding)
{
    const RowEncodingCase& row = GetParam();
    const CameraColourEncoding encoding = cameraColourEncoding(row.rgbCam, row.colours);
    std::mt19937 random(5);
    std::vector<std::uint16_t> camera;
    for (int pixel = 0; pixel < 4000; ++pixel)
        for (int c = 0; c < 4; ++c)
            camera.push_back(static_cast<std::uint16_t>(random() >> (pixel % 17)));
    for (std::uint16_t value : {std::uint16_t(0), std::uint16_t(1), std::uint16_t(65535)})
        camera.insert(camera.end(), 4, value);
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
            camera.push_back(k == c ? 65535 : 0);
    const int count = int(camera.size() / 4);

    std::vector<std::uint16_t> rowWise(camera.size(), 1), pixelWise(camera.size(), 2);
    encoding.encodeRow(camera.data(), rowWise.data(), count);
    for (int pixel = 0; pixel < count; ++pixel)
        encoding.encode(&camera[std::size_t(pixel) * 4], &pixelWise[std::size_t(pixel) * 4]);
    int mismatches = 0;
    for (std::size_t i = 0; i < camera.size(); ++i)
        if (rowWise[i] != pixelWise[i] && ++mismatches <= 5)
            ADD_FAILURE() << "pixel " << i / 4 << " channel " << i % 4 << ": " << rowWise[i] << " instead of "
                          << pixelWise[i];
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Matrices, CameraColourRowEncoding,
    testing::Values(
        RowEncodingCase{"identity", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 3},
        // A camera's matrix: strong negative weights off the diagonal.
        RowEncodingCase{"cameraLike", {{1.71f, -0.58f, -0.13f, 0}, {-0.21f, 1.52f, -0.31f, 0}, {0.05f, -0.52f, 1.47f, 0}}, 3},
        RowEncodingCase{"oneChannel", {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}, 1},
        RowEncodingCase{"twoChannels", {{0.6f, 0.4f, 0, 0}, {0.3f, 0.7f, 0, 0}, {0.5f, 0.5f, 0, 0}}, 2},
        RowEncodingCase{"fourColours",
                        {{1.2f, -0.1f, -0.3f, 0.2f}, {-0.1f, 0.6f, 0.1f, 0.4f}, {0.1f, -0.2f, 1.3f, -0.2f}},
                        4}),
    [](const testing::TestParamInfo<RowEncodingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brisane
