// The three delineation entry points: their seed and sibling grids, the ground entry's refusal of
// sky and water, the diagnostics on every path, the delineation queue, and a machine without the
// model files.

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "SAMFakeModels.h"
#include "SceneTestSupport.h"
#include "app/scene/SAMDelineationEntryPoints.h"
#include "app/scene/SAMDelineationQueue.h"
#include "app/scene/SAMFamilyComposition.h"
#include "app/scene/SAMSceneReferences.h"
#include "tests/support/HangBackstop.h"

namespace quessel {
namespace {

using namespace RVSAMDelineation;
using test::FakeMask;
using test::FakeSAM;

using test::proxySide;

const brisane::Image& proxy()
{
    static const brisane::Image image = test::solidImage(int(proxySide), int(proxySide), {90, 110, 80});
    return image;
}

// Every delivered mask: the proxy's size, 0 or 255, and the count the diagnostics give.
void expectDelivered(const Delineation& delineation)
{
    ASSERT_TRUE(delineation.composed);
    EXPECT_EQ(delineation.composed->width, proxySide);
    EXPECT_EQ(delineation.composed->height, proxySide);
    EXPECT_TRUE(test::isProxyMask(delineation.composed->pixels, proxySide, proxySide));
    EXPECT_TRUE(delineation.diagnostics.deliveredComposed);
    EXPECT_EQ(delineation.diagnostics.composedPixels, test::setPixels(delineation.composed->pixels));
}

// Sea on the left, river in the middle, other water on the right, each answered by SAM with the
// whole water band: what is delivered shows which classes formed the seed and which the siblings.
TEST(SAMEntryPoints, WaterSiblingsAreTheWaterClassesNotAskedFor)
{
    std::vector<std::string> rows(16, std::string(16, '.'));
    for (int y = 8; y < 14; ++y)
        rows[std::size_t(y)] = "WWWWWWRRRRROOOOO";
    const auto band = [] { return FakeMask{test::logitsWhere([](int, int y) { return y >= 128 && y < 224; }), 0.9f}; };
    const auto scene = test::sceneFromRows(rows, proxySide, proxySide);
    struct Case {
        const char* name;
        SceneClassIDSet asked;
        std::string delivered;
    };
    const std::vector<Case> cases = {
        {"every water class", {155, 148, 178}, "WRO"},
        {"the sea only", {155}, "W"},
        {"sea and river", {155, 148}, "WR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSAM sam(test::decoderByLetter(rows, {{'W', band}, {'R', band}, {'O', band}}));
        const Delineation water = composedWaterPixels(sam.context(), scene, c.asked, proxy());
        expectDelivered(water);
        if (water.composed) {
            EXPECT_EQ(water.composed->pixels, test::cellsAtProxy(rows, c.delivered, proxySide, proxySide));
        }
    }
}

// Building (197) and roof (151) cells side by side; SAM answers each with both.
TEST(SAMEntryPoints, GroundSiblingsAreTheFamilysClassesNotAskedFor)
{
    std::vector<std::string> rows(16, std::string(16, '.'));
    for (int y = 6; y < 12; ++y)
        rows[std::size_t(y)] = "..BBBBBBFFFFFF..";
    const auto both = [&] {
        return FakeMask{test::logitsOfCells(16, 16, [&](std::int64_t x, std::int64_t y) {
                            return rows[std::size_t(y)][std::size_t(x)] != '.';
                        }),
                        0.9f};
    };
    const auto scene = test::sceneFromRows(rows, proxySide, proxySide);
    struct Case {
        const char* name;
        SceneClassIDSet asked;
        std::string delivered;
    };
    const std::vector<Case> cases = {
        {"every buildings class", familyClassIDs(Family::buildings), "BF"},
        {"buildings only", {197}, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSAM sam(test::decoderByLetter(rows, {{'B', both}, {'F', both}}));
        const Delineation buildings = composedScenePixels(sam.context(), scene, Family::buildings, c.asked, proxy());
        expectDelivered(buildings);
        if (buildings.composed) {
            EXPECT_EQ(buildings.composed->pixels, test::cellsAtProxy(rows, c.delivered, proxySide, proxySide));
        }
    }
}

TEST(SAMEntryPoints, TheSkyEntryDeliversTheComposedSky)
{
    std::vector<std::string> rows(16, std::string(16, '.'));
    for (int y = 0; y < 6; ++y)
        rows[std::size_t(y)] = std::string(16, 'S');
    FakeSAM sam(test::decoderByLetter(rows));
    const Delineation sky = composedSkyPixels(sam.context(), test::sceneFromRows(rows, proxySide, proxySide), proxy());
    expectDelivered(sky);
    EXPECT_EQ(sky.diagnostics.componentsAccepted, 1);
    EXPECT_EQ(sky.diagnostics.composedPixels, 98 * proxySide);  // six cell rows and two rows of extension
    EXPECT_TRUE(sam.encodedOnQueueOnly());
}

// The queue is held busy while the ground entry is asked for sky and water: it answers at once.
TEST(SAMEntryPoints, TheGroundEntryRefusesSkyAndWaterAtOnceWithoutQueueing)
{
    std::vector<std::string> rows(16, std::string(16, 'S'));
    rows[15] = std::string(16, 'W');
    FakeSAM sam(test::decoderByLetter(rows));
    const auto scene = test::sceneFromRows(rows, proxySide, proxySide);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    queue().async([released] { released.wait(); });
    for (const Family family : {Family::sky, Family::water}) {
        auto ask = [&] { return composedScenePixels(sam.context(), scene, family, {187, 155}, proxy()); };
        auto answer = std::async(std::launch::async, ask);
        const bool answeredAtOnce = answer.wait_for(test::hangBackstop) == std::future_status::ready;
        EXPECT_TRUE(answeredAtOnce);
        if (!answeredAtOnce)
            release.set_value();
        const Delineation refused = answer.get();
        EXPECT_FALSE(refused.composed);
        EXPECT_EQ(refused.diagnostics.reason, "family has no composed-scene contract");
        EXPECT_EQ(refused.diagnostics.seedGridPixels, 0);
        if (!answeredAtOnce)
            return;
    }
    release.set_value();
    EXPECT_EQ(sam.context().state().stateCase, ModelLoadState::Case::notAttempted);
}

// Compositions run on the queue labelled "com.kestrale.Varnel.rvsamdelineation"; an entry asked
// from a work item of that queue runs there inline.
TEST(SAMEntryPoints, CompositionsRunOnTheDelineationQueue)
{
    EXPECT_EQ(queue().label(), "com.kestrale.Varnel.rvsamdelineation");
    std::vector<std::string> rows(16, std::string(16, '.'));
    for (int y = 4; y < 10; ++y)
        rows[std::size_t(y)] = "...LLLLLLLL.....";
    FakeSAM sam(test::decoderByLetter(rows));
    const auto scene = test::sceneFromRows(rows, proxySide, proxySide);
    auto fromTheQueue = [&] { return composedScenePixels(sam.context(), scene, Family::land, {125}, proxy()); };
    const Delineation land = queue().sync(std::move(fromTheQueue));
    expectDelivered(land);
    EXPECT_EQ(sam.encodes(), 1);
    EXPECT_TRUE(sam.encodedOnQueueOnly());
}

// No model files: every entry gives the model set's reason with the counts gathered before it, and
// the process is told once.
TEST(SAMEntryPoints, WithoutModelFilesEveryEntryGivesTheReasonAndOneLogLine)
{
    std::vector<std::string> rows(16, std::string(16, '.'));
    for (int y = 0; y < 4; ++y)
        rows[std::size_t(y)] = std::string(16, 'S');
    for (int y = 6; y < 10; ++y)
        rows[std::size_t(y)] = "TTTTTTTT........";
    for (int y = 12; y < 16; ++y)
        rows[std::size_t(y)] = std::string(16, 'W');
    const auto scene = test::sceneFromRows(rows, proxySide, proxySide);
    DelineationContext context({});
    test::DelineationLog log;
    const std::vector<Delineation> answers = {
        composedSkyPixels(context, scene, proxy()),
        composedWaterPixels(context, scene, {155}, proxy()),
        composedScenePixels(context, scene, Family::vegetation, {184}, proxy()),
        composedSkyPixels(context, scene, proxy()),
    };
    for (const Delineation& answer : answers) {
        EXPECT_FALSE(answer.composed);
        EXPECT_EQ(answer.diagnostics.reason, "SAM 2.1 packages are missing from the application bundle.");
        EXPECT_EQ(answer.diagnostics.componentsFloored, 1);
        EXPECT_GT(answer.diagnostics.seedGridPixels, 0);
    }
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"RVSAMDelineation: SAM 2.1 packages are missing from the application bundle."});
}

}  // namespace
}  // namespace quessel
