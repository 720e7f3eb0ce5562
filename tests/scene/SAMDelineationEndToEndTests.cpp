// The sky of a real landscape through the sky entry point: the proxy of the Canon EOS 30D RAW seen
// from a tower (hazy sky and clouds above, dark forest below, 768 × 512), a scene result made by a
// brightness rule on 16 × 16 blocks (sky over the upper part, trees below, a patch of water cells
// across the skyline), and fake models whose masks follow the same rule per pixel. The composed sky
// is delivered, follows the skyline more closely than the upsampled seed, and never holds a pixel of
// the water reference.

#include <gtest/gtest.h>

#include "Brisane/io/ImageDecoding.h"
#include "SAMFakeModels.h"
#include "SceneTestSupport.h"
#include "app/scene/RgbaBytes.h"
#include "app/scene/SAMDelineationEntryPoints.h"
#include "app/scene/SAMMaskMorphology.h"
#include "app/scene/SAMSceneReferences.h"

namespace quessel {
namespace {

using namespace RVSAMDelineation;

constexpr std::int64_t cell = 16;
constexpr std::int64_t skyRows = 24;  // sky cells only in the upper 24 of 32 cell rows

bool bright(float r, float g, float b)
{
    return r + g + b > 200.0f;  // the hazy sky and its clouds; the forest and the far hills are darker
}

TEST(SAMDelineationEndToEnd, TheComposedSkyOfALandscapeFollowsTheSkyline)
{
    const brisane::Image proxy =
        brisane::decodeFullResolution(test::fixturePath("segmentation/landscape_eos30d_768.jpg"));
    const std::int64_t W = proxy.width(), H = proxy.height(), gw = W / cell, gh = H / cell;
    ASSERT_EQ(W, 768);
    ASSERT_EQ(H, 512);
    const auto rgba = rgbaBytes(proxy);
    ASSERT_TRUE(rgba);
    const auto isBright = [&](std::int64_t x, std::int64_t y) {
        const std::uint8_t* p = rgba->data() + 4 * (y * W + x);
        return bright(p[0], p[1], p[2]);
    };

    // The scene: a cell is sky when most of its pixels are bright and it lies in the upper part.
    std::vector<std::string> rows(std::size_t(gh), std::string(std::size_t(gw), 'T'));
    for (std::int64_t cy = 0; cy < skyRows; ++cy)
        for (std::int64_t cx = 0; cx < gw; ++cx) {
            int count = 0;
            for (std::int64_t y = cy * cell; y < (cy + 1) * cell; ++y)
                for (std::int64_t x = cx * cell; x < (cx + 1) * cell; ++x)
                    count += isBright(x, y) ? 1 : 0;
            if (2 * count > cell * cell)
                rows[std::size_t(cy)][std::size_t(cx)] = 'S';
        }
    // Water cells across the skyline of columns 30…35.
    std::int64_t skyline = 0;
    while (skyline < gh && rows[std::size_t(skyline)][32] == 'S')
        ++skyline;
    ASSERT_GT(skyline, 3);
    ASSERT_LT(skyline, skyRows);
    for (std::int64_t cy = skyline - 2; cy < skyline + 2; ++cy)
        for (std::int64_t cx = 30; cx < 36; ++cx)
            rows[std::size_t(cy)][std::size_t(cx)] = 'W';
    const auto scene = test::sceneFromRows(rows, W, H, "landscape");

    // The models: a sky prompt gets every bright pixel of the upper part, a water prompt its cells.
    const std::int64_t limit = skyRows * cell;
    test::FakeSAM followingColours([&](const test::FakeDecoderCall& call) -> std::optional<test::FakeMask> {
        const auto [cx, cy] = call.firstCell(gw, gh);
        if (rows[std::size_t(cy)][std::size_t(cx)] == 'W')
            return test::FakeMask{test::logitsOfCells(gw, gh, [&](std::int64_t x, std::int64_t y) {
                                      return rows[std::size_t(y)][std::size_t(x)] == 'W';
                                  }),
                                  0.9f};
        return test::FakeMask{test::logitsWhere([&](int x, int y) {
                                  if (std::int64_t(y) * H / test::logitSide >= limit)
                                      return false;
                                  const auto [r, g, b] = call.colourAt(4 * x + 2, 4 * y + 2);
                                  return bright(255 * r, 255 * g, 255 * b);
                              }),
                              0.9f};
    });

    const Delineation sky = composedSkyPixels(followingColours.context(), scene, proxy);

    ASSERT_TRUE(sky.composed) << sky.diagnostics.reason;
    const std::vector<std::uint8_t>& composed = sky.composed->pixels;
    EXPECT_TRUE(test::isProxyMask(composed, W, H));
    EXPECT_GE(sky.diagnostics.componentsAccepted, 1);

    const auto water = waterReferencePixels(followingColours.context(), scene, proxy);
    ASSERT_TRUE(water);
    ASSERT_GT(test::setPixels(*water), 0);
    const auto seed = nearestUpsampledMask(scene.resolvedClassMask({187}), gw, gh, W, H);
    std::int64_t composedMisses = 0, seedMisses = 0, onWater = 0;
    for (std::int64_t y = 0; y < H; ++y)
        for (std::int64_t x = 0; x < W; ++x) {
            const auto i = std::size_t(y * W + x);
            if ((*water)[i] != 0) {
                onWater += composed[i] != 0 ? 1 : 0;
                continue;
            }
            const bool target = y < limit && isBright(x, y);
            composedMisses += (composed[i] != 0) != target ? 1 : 0;
            seedMisses += (seed[i] != 0) != target ? 1 : 0;
        }
    EXPECT_EQ(onWater, 0);
    // Pixels where each mask and the rule disagree: about 8,000 for the composed sky (the logits' own
    // resolution, the two rows of extension) against about 10,600 for the seed's blocks.
    EXPECT_LT(10 * composedMisses, 9 * seedMisses) << composedMisses << " against " << seedMisses;
}

}  // namespace
}  // namespace quessel
