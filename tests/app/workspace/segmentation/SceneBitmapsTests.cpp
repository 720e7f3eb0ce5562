// The scene keys of a segmentation pass: placeholders and their messages, the delineation with
// the class grid behind it, the outcome by the scene model's status, the turn back into the
// positive's orientation, and the one wait for the shared scene analysis.

#include <gtest/gtest.h>

#include "SegmentationPassFixtures.h"

namespace quessel::test {
namespace {

using brisane::MaskKind;

// A 32 × 16 positive: its scene proxy is 32 × 16 as well. The scene grid is 4 × 2.
constexpr int positiveWidth = 32;
constexpr int positiveHeight = 16;

// Stands between a key's label and the reason, as in "Water", this text, then the reason given by
// the scene model's status or by the pass itself.
const std::string cannotComplete = " selection is unavailable because scene analysis could not be completed. ";

// Says where a case's scene result comes from: nowhere, already in the inputs, or from a producer
// the pass has to wait for.
enum class Analysis { none, cached, fromProducer };

struct SceneCase {
    const char* name;
    EditorSegmentationKey key;
    bool proxy;
    Analysis analysis;
    SharedSceneAnalysisResult scene;
    std::optional<SceneDelineationPixels> delineated;
    // Expected: nothing at all, or a bitmap of this size and bytes (empty: not checked) with this
    // outcome.
    bool written;
    int width = 0;
    int height = 0;
    Bytes bytes = {};
    std::optional<EditorSegmentationOutcome> outcome = std::nullopt;
};

// The top row is one class and the bottom row has two known cells, with -1 for cells without a
// class. A rock selection matches the 198 alone, which is the fifth of the eight cells.
SharedSceneAnalysisResult skyAndRock(RVSceneModelStatus status = RVSceneModelStatus::available())
{
    return sceneOf(4, 2, {187, 187, 187, 187, 198, -1, 155, -1}, std::move(status));
}

SharedSceneAnalysisResult nothingKnown(RVSceneModelStatus status = RVSceneModelStatus::available())
{
    return sceneOf(4, 2, std::vector<SceneClassID>(8, -1), std::move(status));
}

// The byte count isn't matched to the size. One case uses this to pass 5 bytes for a 4 × 2
// delineation that needs 8, from which no bitmap can be made.
SceneDelineationPixels delineation(Bytes bytes, std::int64_t width = 4, std::int64_t height = 2)
{
    return {std::move(bytes), width, height};
}

EditorSegmentationOutcome unavailable(std::string message)
{
    return EditorSegmentationOutcome::unavailable(std::move(message));
}

// Placeholders have the positive's 32 × 16 pixels while computed bitmaps have the grid's 4 × 2, so
// the size alone tells which of the two a key received.
const Bytes placeholder(positiveWidth* positiveHeight, 0);

TEST(SceneBitmaps, EachKeyGetsItsBitmapAndOutcome)
{
    const Bytes topRow = {255, 255, 255, 255, 0, 0, 0, 0};
    // The order of the decisions shows in the cases. Missing or unknown tokens are settled first,
    // even without a proxy, and known tokens such as "tree" are left out of the message, which
    // sorts the rest. Next a missing proxy writes nothing, and a missing analysis gives a
    // placeholder. After that the bitmap comes from the delineation or the class grid, and the
    // model's status decides between absent and unavailable.
    const std::vector<SceneCase> cases = {
        {"scene element without tokens", {MaskKind::land, {}}, false, Analysis::none, nullptr, std::nullopt, true,
         positiveWidth, positiveHeight, placeholder, EditorSegmentationOutcome::cleared()},
        {"unknown vegetation tokens", {MaskKind::vegetation, {"zeta", "alpha", "tree"}}, true, Analysis::cached,
         skyAndRock(), std::nullopt, true, positiveWidth, positiveHeight, placeholder,
         unavailable("This mask uses vegetation selectors this version of Quessel does not recognize: \u201Calpha\u201D, "
                     "\u201Czeta\u201D. The mask was left inactive instead of being mistaken for photographic absence.")},
        {"unknown built-environment token", {MaskKind::buildings, {"castle"}}, false, Analysis::none, nullptr,
         std::nullopt, true, positiveWidth, positiveHeight, placeholder,
         unavailable("This mask uses built environment selectors this version of Quessel does not recognize: "
                     "\u201Ccastle\u201D. The mask was left inactive instead of being mistaken for photographic absence.")},
        {"sky without a proxy", {MaskKind::sky, {}}, false, Analysis::cached, skyAndRock(), std::nullopt, false},
        {"land without a proxy", {MaskKind::land, {"rock"}}, false, Analysis::fromProducer, skyAndRock(),
         std::nullopt, false},
        {"no analysis", {MaskKind::water, {"sea"}}, true, Analysis::none, nullptr, std::nullopt, true, positiveWidth,
         positiveHeight, placeholder,
         unavailable("Water" + cannotComplete + "The shared analysis producer returned no result.")},
        {"land from the class grid", {MaskKind::land, {"rock"}}, true, Analysis::cached, skyAndRock(), std::nullopt,
         true, 4, 2, {0, 0, 0, 0, 255, 0, 0, 0}, EditorSegmentationOutcome::present()},
        {"water from the surface", {MaskKind::water, {"sea"}}, true, Analysis::cached,
         sceneOf(4, 2, std::vector<SceneClassID>(8, -1), RVSceneModelStatus::available(), {-1, -1, -1, -1, 155, 155, -1, 148}),
         std::nullopt, true, 4, 2, {0, 0, 0, 0, 255, 255, 0, 0}, EditorSegmentationOutcome::present()},
        {"water found nowhere", {MaskKind::water, {"sea"}}, true, Analysis::cached, nothingKnown(), std::nullopt, true,
         4, 2, Bytes(8, 0), EditorSegmentationOutcome::absent()},
        {"delineated sky", {MaskKind::sky, {}}, true, Analysis::fromProducer, nothingKnown(), delineation(topRow),
         true, 4, 2, topRow, EditorSegmentationOutcome::present()},
        {"delineated buildings found nowhere", {MaskKind::buildings, {"house"}}, true, Analysis::cached,
         skyAndRock(), delineation(Bytes(8, 0)), true, 4, 2, Bytes(8, 0), EditorSegmentationOutcome::absent()},
        {"land under an unavailable model", {MaskKind::land, {"rock"}}, true, Analysis::cached,
         skyAndRock(RVSceneModelStatus::unavailable("The model is missing.")), std::nullopt, true, 4, 2,
         {0, 0, 0, 0, 255, 0, 0, 0}, unavailable("Land" + cannotComplete + "The model is missing.")},
        {"sky seen under an unavailable model", {MaskKind::sky, {}}, true, Analysis::cached,
         nothingKnown(RVSceneModelStatus::unavailable("The model is missing.")), delineation(topRow), true, 4, 2,
         topRow, EditorSegmentationOutcome::present()},
        {"no sky under an unavailable model", {MaskKind::sky, {}}, true, Analysis::cached,
         nothingKnown(RVSceneModelStatus::unavailable("The model is missing.")), delineation(Bytes(8, 0)), true, 4,
         2, Bytes(8, 0), unavailable("Sky" + cannotComplete + "The model is missing.")},
        {"cancelled analysis", {MaskKind::water, {"river"}}, true, Analysis::fromProducer,
         nothingKnown(RVSceneModelStatus::cancelled()), std::nullopt, true, 4, 2, Bytes(8, 0),
         unavailable("Water" + cannotComplete + "Scene analysis was cancelled before it completed.")},
        {"a delineation that makes no bitmap", {MaskKind::vegetation, {"tree"}}, true, Analysis::cached,
         skyAndRock(), delineation(Bytes(5, 255)), true, positiveWidth, positiveHeight, placeholder,
         unavailable("Vegetation" + cannotComplete + "The mask bitmap could not be created.")},
    };
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSegmentation fake;
        // The three delineations get the same pixels, so a case needs no knowledge of which one
        // its key asks for. Land keys are tested without one and fall back on the class grid.
        fake.skyPixels = fake.waterPixels = fake.groundPixels = c.delineated;
        SegmentationPassInputs inputs;
        inputs.keys = {c.key};
        inputs.positive = filledMask(positiveWidth, positiveHeight, 128);
        if (c.proxy)
            inputs.sceneProxy = inputs.positive;
        if (c.analysis == Analysis::cached)
            inputs.cachedSceneAnalysis = c.scene;
        if (c.analysis == Analysis::fromProducer)
            inputs.sceneAnalysisProducer = std::make_shared<CountingProducer>(c.scene);

        const SegmentationResult result = computeSegmentationResult(fake, inputs);

        // A key that is not written has no outcome either, which differs from a placeholder with
        // an "unavailable" outcome.
        if (!c.written) {
            EXPECT_TRUE(result.keys.empty());
            EXPECT_TRUE(result.outcomes.empty());
            continue;
        }
        ASSERT_TRUE(result.keys.contains(c.key));
        const brisane::Image& bitmap = result.keys.at(c.key);
        EXPECT_EQ(bitmap.width(), c.width);
        EXPECT_EQ(bitmap.height(), c.height);
        EXPECT_EQ(bytesOf(bitmap), c.bytes);
        // An unavailable model turns an empty result into "unavailable" instead of "absent", as it
        // can't vouch for absence. Marked sky pixels still count as present, whereas marked land
        // cells remain unavailable.
        EXPECT_EQ(result.outcomes.at(c.key), c.outcome);
        // A scene key that is unavailable says so in its outcome; it is not listed as a key that
        // could not run.
        EXPECT_TRUE(result.couldNotRun.empty());
    }
}

TEST(SceneBitmaps, TheClassGridIsTheSkysFallbackWithoutADelineation)
{
    FakeSegmentation fake;
    SegmentationPassInputs inputs;
    inputs.keys = {{MaskKind::sky, {}}};
    inputs.positive = filledMask(positiveWidth, positiveHeight, 128);
    inputs.sceneProxy = inputs.positive;
    // The model is marked unavailable, yet the class grid it carries is still used. The sky found
    // there counts as present, just as a delineated one does.
    inputs.cachedSceneAnalysis = skyAndRock(RVSceneModelStatus::unavailable("The model is missing."));

    const SegmentationResult result = computeSegmentationResult(fake, inputs);

    const EditorSegmentationKey sky{MaskKind::sky, {}};
    ASSERT_TRUE(result.keys.contains(sky));
    EXPECT_FALSE(isAllZero(result.keys.at(sky)));
    EXPECT_EQ(result.outcomes.at(sky), EditorSegmentationOutcome::present());
}

TEST(SceneBitmaps, BitmapsAreTurnedBackIntoThePositivesOrientationButPlaceholdersAreNot)
{
    for (const int degrees : {0, 90, 180, 270}) {
        SCOPED_TRACE(degrees);
        FakeSegmentation fake;
        // One marked cell in a corner: a turn moves it but must leave exactly one, so both losing
        // it and blending it into its neighbours would show in the count below.
        fake.skyPixels = delineation({255, 0, 0, 0, 0, 0, 0, 0});
        SegmentationPassInputs inputs;
        inputs.keys = {{MaskKind::sky, {}}, {MaskKind::water, {"sea"}}};
        inputs.positive = filledMask(positiveWidth, positiveHeight, 128);
        const bool sideways = degrees % 180 != 0;
        // The proxy is the positive already turned, so for 90 and 270 degrees its sides are
        // exchanged to 16 × 32.
        inputs.sceneProxy = filledMask(sideways ? positiveHeight : positiveWidth,
                                       sideways ? positiveWidth : positiveHeight, 128);
        inputs.sceneRotationDegrees = degrees;
        inputs.sceneAnalysisProducer = std::make_shared<CountingProducer>(
            nothingKnown(RVSceneModelStatus::cancelled()));

        const SegmentationResult result = computeSegmentationResult(fake, inputs);

        const brisane::Image& sky = result.keys.at({MaskKind::sky, {}});
        // The 4 × 2 result belongs to the turned proxy. Bringing it back by a quarter turn makes
        // it 2 × 4, while a half turn keeps the size.
        EXPECT_EQ(sky.width(), sideways ? 2 : 4);
        EXPECT_EQ(sky.height(), sideways ? 4 : 2);
        const Bytes skyBytes = bytesOf(sky);
        EXPECT_EQ(std::count(skyBytes.begin(), skyBytes.end(), 255), 1);
        // The cancelled analysis still gives the water its grid bitmap, turned the same way.
        const brisane::Image& water = result.keys.at({MaskKind::water, {"sea"}});
        EXPECT_EQ(water.width(), sideways ? 2 : 4);
    }
    FakeSegmentation fake;
    SegmentationPassInputs inputs;
    // Neither key gets a computed bitmap here: land has no tokens, and water has no analysis to
    // draw on. Their placeholders are made at the positive's size from the outset, so turning them
    // by the 90 degrees would wrongly give 16 × 32.
    inputs.keys = {{MaskKind::land, {}}, {MaskKind::water, {"sea"}}};
    inputs.positive = filledMask(positiveWidth, positiveHeight, 128);
    inputs.sceneProxy = filledMask(positiveHeight, positiveWidth, 128);
    inputs.sceneRotationDegrees = 90;
    const SegmentationResult result = computeSegmentationResult(fake, inputs);
    for (const auto& [key, bitmap] : result.keys) {
        EXPECT_EQ(bitmap.width(), positiveWidth);
        EXPECT_EQ(bitmap.height(), positiveHeight);
    }
}

TEST(SceneBitmaps, TheSharedAnalysisIsWaitedForOnceAndOnlyByKeysThatNeedIt)
{
    const RVSceneAnalysisKey sceneKey{*brisane::Uuid::fromString("11111111-2222-3333-4444-555555555555"), 32, 16, "v1"};
    const SharedSceneAnalysisResult scene = skyAndRock();
    struct WaitCase {
        const char* name;
        std::unordered_set<EditorSegmentationKey> keys;
        bool proxy;
        int waits;
    };
    // In the second case land without tokens and the unknown vegetation token are settled by their
    // tokens, and the subject isn't a scene key, so a producer that is there is left alone. In the
    // first, three keys share one wait.
    const std::vector<WaitCase> cases = {
        {"three scene keys", {{MaskKind::sky, {}}, {MaskKind::water, {"sea"}}, {MaskKind::land, {"rock"}}}, true, 1},
        {"keys settled before the analysis",
         {{MaskKind::land, {}}, {MaskKind::vegetation, {"unknown"}}, {MaskKind::subject, {}}},
         true,
         0},
        {"no proxy", {{MaskKind::sky, {}}, {MaskKind::water, {"sea"}}}, false, 0},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSegmentation fake;
        // The subject key among the cases asks for a foreground analysis; this one answers with
        // nobody found.
        fake.foreground = analysisOfColumns({});
        SegmentationPassInputs inputs;
        inputs.keys = c.keys;
        inputs.positive = filledMask(positiveWidth, positiveHeight, 128);
        if (c.proxy)
            inputs.sceneProxy = inputs.positive;
        inputs.sceneAnalysisKey = sceneKey;
        // The producer is kept here as well as in the inputs, so its count of waits can be read
        // after the pass.
        auto producer = std::make_shared<CountingProducer>(scene);
        inputs.sceneAnalysisProducer = producer;

        const SegmentationResult result = computeSegmentationResult(fake, inputs);

        EXPECT_EQ(producer->waits, c.waits);
        // The scene and its key are handed back together, and just when the pass waited for them.
        // A pass that had no need of the scene returns neither.
        EXPECT_EQ(result.sceneAnalysis, c.waits ? scene : nullptr);
        EXPECT_EQ(result.sceneAnalysisKey, c.waits ? std::optional(sceneKey) : std::nullopt);
    }
}

TEST(SceneBitmaps, WithoutAnyAnalysisEverySceneKeySaysTheProducerGaveNothing)
{
    FakeSegmentation fake;
    SegmentationPassInputs inputs;
    inputs.keys = {{MaskKind::sky, {}}, {MaskKind::buildings, {"road"}}};
    inputs.positive = filledMask(positiveWidth, positiveHeight, 128);
    inputs.sceneProxy = inputs.positive;

    const SegmentationResult result = computeSegmentationResult(fake, inputs);

    EXPECT_EQ(result.outcomes.at({MaskKind::sky, {}}),
              unavailable("Sky" + cannotComplete + "The shared analysis producer returned no result."));
    EXPECT_EQ(result.outcomes.at({MaskKind::buildings, {"road"}}),
              unavailable("Built Environment" + cannotComplete + "The shared analysis producer returned no result."));
    EXPECT_FALSE(result.sceneAnalysis);
    // Without a scene analysis the pass doesn't ask for a delineation either, although the proxy
    // is there: no call reaches the segmentation at all.
    EXPECT_TRUE(fake.callLog().empty());
}

}  // namespace
}  // namespace quessel::test
