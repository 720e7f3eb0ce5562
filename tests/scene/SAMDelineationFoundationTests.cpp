// The SAM delineation's vocabulary, its model set loaded once, and its grid and tensor routines.

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <fstream>
#include <sstream>

#include "Brisane/platform/Logging.h"
#include "SAMFakeModels.h"
#include "app/scene/SAMDelineationRecords.h"
#include "app/scene/SAMGridRoutines.h"
#include "app/scene/SAMModelSet.h"
#include "support/TestPaths.h"

namespace quessel {
namespace {

using namespace RVSAMDelineation;

// ---- Records --------------------------------------------------------------------------------------

TEST(SAMDelineationRecords, FamiliesAndPromptModes)
{
    // Listed in the order of allFamilies, because the loop pairs the two by index. The loop runs
    // to the size of allFamilies, so a family added there needs its string here as well.
    const std::vector<std::string_view> raw = {"sky", "water", "land", "vegetation", "buildings"};
    for (std::size_t i = 0; i < allFamilies.size(); ++i) {
        EXPECT_EQ(rawValue(allFamilies[i]), raw[i]);
        EXPECT_EQ(familyFromRawValue(raw[i]), allFamilies[i]);
        // A family hashes exactly as its raw string does, so the hash depends on the spelling and
        // not on the enumerator's position.
        EXPECT_EQ(std::hash<Family>{}(allFamilies[i]), std::hash<std::string_view>{}(raw[i]));
    }
    // The lookup is case-sensitive and knows only the delineation's own names. The scene's name
    // for buildings, builtEnvironment, is reached through sceneFamily and is not accepted as a raw
    // value.
    EXPECT_EQ(familyFromRawValue("Sky"), std::nullopt);
    EXPECT_EQ(familyFromRawValue("builtEnvironment"), std::nullopt);
    EXPECT_EQ(sceneFamily(Family::buildings), RVSceneFamily::builtEnvironment);
    EXPECT_EQ(sceneFamily(Family::water), RVSceneFamily::water);

    // The raw strings are shorter than the enumerator names, so looking up the enumerator's own
    // name, as done below with boxAndMaxima, must find nothing.
    EXPECT_EQ(rawValue(PromptMode::boxAndMaxima), "box");
    EXPECT_EQ(rawValue(PromptMode::pointsOnly), "points");
    EXPECT_EQ(promptModeFromRawValue("points"), PromptMode::pointsOnly);
    EXPECT_EQ(promptModeFromRawValue("boxAndMaxima"), std::nullopt);
    for (Family family : allFamilies)
        EXPECT_EQ(defaultPromptMode(family), family == Family::water ? PromptMode::boxAndMaxima : PromptMode::pointsOnly);
}

TEST(SAMDelineationRecords, FamilyClassSetsComeFromTheSceneClassTables)
{
    // sceneFromRows in SAMFakeModels.h writes ids from these sets for its letters, such as 187 for
    // S and 155, 148 and 178 for W, R and O. Moving an id to another family therefore also changes
    // what those test scenes mean.
    EXPECT_EQ(familyClassIDs(Family::sky), (SceneClassIDSet{187}));
    EXPECT_EQ(familyClassIDs(Family::water), (SceneClassIDSet{155, 148, 178}));
    EXPECT_EQ(familyClassIDs(Family::land), (SceneClassIDSet{192, 198, 194, 154, 125, 159}));
    EXPECT_EQ(familyClassIDs(Family::vegetation), (SceneClassIDSet{184, 193, 119, 64}));
    EXPECT_EQ(familyClassIDs(Family::buildings), (SceneClassIDSet{197, 128, 151, 171, 175, 176, 177, 199, 180, 181,
                                                                  112, 185, 95, 161, 166, 149, 191, 147, 144}));
}

TEST(SAMDelineationRecords, DiagnosticsStartEmpty)
{
    // Default initialisation would leave plain members indeterminate, so the false and the zeros
    // read below have to come from the record's own initialisers.
    const Diagnostics d;
    EXPECT_FALSE(d.deliveredComposed);
    EXPECT_TRUE(d.reason.empty());
    EXPECT_TRUE(d.scores.empty());
    EXPECT_EQ(d.composedPixels, 0);
    EXPECT_EQ(d.encoderSeconds, 0.0);
}

// ---- Model set ------------------------------------------------------------------------------------

using test::DelineationLog;

// These tests check loading and not inference, so a model without inputs, outputs or results is
// enough. The load succeeds with it, which shows that loading does not depend on the names a model
// declares.
class FakeModel : public brisane::TensorModel {
public:
    const std::vector<brisane::TensorInfo>& inputs() const override { return none_; }
    const std::vector<brisane::TensorInfo>& outputs() const override { return none_; }
    brisane::TensorMap predict(const brisane::TensorMap&) const override { return {}; }

private:
    std::vector<brisane::TensorInfo> none_;
};

void install(const test::TemporaryDirectory& folder, std::string_view name)
{
    // The content is arbitrary because the injected loader never opens the file; what counts is
    // that a file of this name with the .onnx extension exists.
    std::ofstream(folder / (std::string(name) + ".onnx")) << "a model";
}

TEST(SAMModelSet, MissingFilesAreReportedOnce)
{
    test::TemporaryDirectory folder;
    install(folder, imageEncoderName);
    install(folder, maskDecoderName);  // the prompt encoder is missing
    // Stays at 0 to the end although two of the three files exist: presence of the whole set is
    // checked before the first load.
    int loads = 0;
    DelineationContext context({folder.path()}, [&](const std::filesystem::path&) {
        ++loads;
        return std::make_shared<FakeModel>();
    });
    // Constructing the context attempts nothing, and state() only looks; the attempt is made by
    // loadedModelSet().
    EXPECT_EQ(context.state().stateCase, ModelLoadState::Case::notAttempted);
    // Must exist before the first call, since it sees only lines written while its sink is
    // attached. Two calls follow, and one line is expected.
    DelineationLog log;
    for (int call = 0; call < 2; ++call) {
        const ModelLoadState& state = context.loadedModelSet();
        EXPECT_EQ(state.stateCase, ModelLoadState::Case::failed);
        EXPECT_EQ(state.message, "SAM 2.1 packages are missing from the application bundle.");
    }
    // The folder is now complete, yet the context keeps its failure and does not look again.
    install(folder, promptEncoderName);
    EXPECT_EQ(context.loadedModelSet().stateCase, ModelLoadState::Case::failed);
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"RVSAMDelineation: SAM 2.1 packages are missing from the application bundle."});
}

TEST(SAMModelSet, LoadsInOrderOnceAndNeverBackToLoaded)
{
    test::TemporaryDirectory folder;
    for (std::string_view name : {imageEncoderName, promptEncoderName, maskDecoderName})
        install(folder, name);
    std::vector<std::string> order;
    DelineationContext context({folder.path()}, [&](const std::filesystem::path& file) {
        order.push_back(file.stem().string());
        return std::make_shared<FakeModel>();
    });
    const ModelLoadState& state = context.loadedModelSet();
    ASSERT_EQ(state.stateCase, ModelLoadState::Case::loaded);
    EXPECT_TRUE(state.models.imageEncoder && state.models.promptEncoder && state.models.maskDecoder);
    EXPECT_EQ(order, (std::vector<std::string>{std::string(imageEncoderName), std::string(promptEncoderName),
                                                std::string(maskDecoderName)}));
    // A further call must be served from the stored set, so the loader's record stays at three
    // entries.
    context.loadedModelSet();
    EXPECT_EQ(order.size(), 3u);

    // A failure reported after loading replaces the loaded state and drops the models. The calls
    // that follow do not load again, which the unchanged count of three confirms.
    context.fail("The embedding was out of bounds.");
    EXPECT_EQ(context.loadedModelSet().stateCase, ModelLoadState::Case::failed);
    EXPECT_EQ(context.loadedModelSet().message, "The embedding was out of bounds.");
    EXPECT_FALSE(context.state().models.imageEncoder);
    EXPECT_EQ(order.size(), 3u);
}

TEST(SAMModelSet, ALoadErrorIsReportedOnceWithItsDescription)
{
    test::TemporaryDirectory folder;
    for (std::string_view name : {imageEncoderName, promptEncoderName, maskDecoderName})
        install(folder, name);
    std::vector<std::string> order;
    DelineationContext context({folder.path()}, [&](const std::filesystem::path& file) -> std::shared_ptr<const brisane::TensorModel> {
        order.push_back(file.stem().string());
        // The throw comes at the second load, when the image encoder has already been made, so the
        // test also covers a partial set being discarded. The braces in the text would act as a
        // placeholder if the message were used as a format string; the log line must carry them
        // unchanged.
        if (file.stem() == promptEncoderName)
            throw std::runtime_error("bad graph {0}");
        return std::make_shared<FakeModel>();
    });
    DelineationLog log;
    // The state's message holds only the general sentence; the exception's own text is appended in
    // the log line alone.
    EXPECT_EQ(context.loadedModelSet().message, "SAM 2.1 packages could not be loaded.");
    EXPECT_EQ(context.loadedModelSet().stateCase, ModelLoadState::Case::failed);
    EXPECT_FALSE(context.state().models.imageEncoder);
    EXPECT_EQ(order.size(), 2u);  // the decoder is never tried, nothing is retried
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"RVSAMDelineation: SAM 2.1 packages could not be loaded. bad graph {0}"});
}

// ---- Grid routines --------------------------------------------------------------------------------

std::vector<std::uint8_t> flood(const std::vector<std::uint8_t>& mask, std::int64_t width, std::int64_t height)
{
    // floodFromBorder takes the height before the width, the reverse of this helper. The stack is
    // working storage, and visited starts zeroed at the mask's size and receives a 1 for each
    // pixel reached.
    std::vector<std::int32_t> stack;
    std::vector<std::uint8_t> visited(mask.size(), 0);
    floodFromBorder(stack, height, width, mask, visited);
    return visited;
}

TEST(SAMGridRoutines, FloodFromBorderReachesTheUnmaskedPixelsConnectedToTheBorder)
{
    // A masked ring around an unmasked hole, inside an unmasked border region.
    const std::vector<std::uint8_t> ring = {
        0, 0,   0,   0,   0,   0,  //
        0, 255, 255, 255, 255, 0,  //
        0, 255, 0,   0,   255, 0,  //
        0, 255, 255, 255, 255, 0,  //
        0, 0,   0,   0,   0,   0,  //
    };
    const auto visited = flood(ring, 6, 5);
    // Indices 14 and 15 are columns 2 and 3 of row 2 (2 · 6 + 2 and 2 · 6 + 3), the hole:
    // unmasked, but cut off from the border by the ring.
    for (std::size_t i = 0; i < ring.size(); ++i)
        EXPECT_EQ(visited[i], ring[i] == 0 && i != 14 && i != 15 ? 1 : 0) << i;

    std::vector<std::uint8_t> walled(5 * 4, 255);
    // In rows of 5 these are columns 1 and 2 of row 1. No border pixel is unmasked, so the flood
    // has nowhere to start and visits nothing.
    walled[6] = walled[7] = 0;  // unmasked inside a fully masked border
    EXPECT_EQ(flood(walled, 5, 4), std::vector<std::uint8_t>(20, 0));
    EXPECT_EQ(flood(std::vector<std::uint8_t>(20, 0), 5, 4), std::vector<std::uint8_t>(20, 1));
    // In a single row every pixel lies on the border, so pixels 2 and 3 are reached even though
    // the masked pixel 1 separates them from pixel 0.
    EXPECT_EQ(flood({0, 255, 0, 0}, 4, 1), (std::vector<std::uint8_t>{1, 0, 1, 1}));  // one row
    EXPECT_EQ(flood({0, 0, 0}, 1, 3), (std::vector<std::uint8_t>{1, 1, 1}));           // one column
}

TEST(SAMGridRoutines, ComponentsSortLargestFirstAndStable)
{
    // minX serves as a tag for the original position, so the two components of 5 pixels can be
    // told apart: 0 must still come before 2 after sorting.
    std::vector<SeedComponent> components(4);
    const std::int64_t counts[] = {5, 9, 5, 12};
    for (std::size_t i = 0; i < 4; ++i) {
        components[i].pixelCount = counts[i];
        components[i].minX = std::int64_t(i);
    }
    sortSeedComponentsLargestFirst(components);
    std::vector<std::pair<std::int64_t, std::int64_t>> order;
    for (const SeedComponent& c : components)
        order.emplace_back(c.pixelCount, c.minX);
    EXPECT_EQ(order, (std::vector<std::pair<std::int64_t, std::int64_t>>{{12, 3}, {9, 1}, {5, 0}, {5, 2}}));
}

TEST(SAMGridRoutines, SquaredDistanceTransformIsTheLowerEnvelope)
{
    // Marks a cell without a source, far above any squared distance in these rows. Being finite,
    // it keeps differences between heights defined, where infinity minus infinity would give NaN.
    const double big = 1e20;
    std::vector<double> twoEnds = {0, big, big, 0};
    squaredDistanceTransform1D(twoEnds);
    EXPECT_EQ(twoEnds, (std::vector<double>{0, 1, 1, 0}));
    // A lone cell has only its own height to take, so it keeps 7.5 and is not reset to 0.
    std::vector<double> single = {7.5};
    squaredDistanceTransform1D(single);
    EXPECT_EQ(single, std::vector<double>{7.5});
    // Each result is the minimum over all q of height[q] + (p − q)². Cell 0 takes 3 + 4 = 7 from
    // cell 2; cell 4 could take 3 + 4 = 7 from there too, but gets 0 + 4 = 4 from cell 6.
    std::vector<double> heights = {big, big, 3, big, big, big, 0};
    squaredDistanceTransform1D(heights);
    EXPECT_EQ(heights, (std::vector<double>{7, 4, 3, 4, 4, 1, 0}));
}

TEST(SAMGridRoutines, PointsArePackedAsHalvesThroughTheStrides)
{
    // The filler is a bit pattern that neither point packs to, so a write into a gap would show.
    std::vector<std::uint16_t> buffer(12, 0xFFFF);
    const std::vector<std::pair<double, double>> points = {{1.5, 2.0}, {1000.3, -0.25}};
    // Coordinate c of point i goes to element 5 · i + c, which puts the second point at 5 and 6.
    const std::vector<std::int64_t> strides = {12, 5, 1};  // rows of 5 elements, 3 of them gaps
    packPointsFloat16(buffer, points, strides);
    const auto half = [](float v) { return cv::float16_t(v).bits(); };
    EXPECT_EQ(buffer[0], half(1.5f));
    EXPECT_EQ(buffer[1], half(2.0f));
    EXPECT_EQ(buffer[5], half(1000.5f));  // halves lie 0.5 apart there: 1000.3 is nearest 1000.5
    EXPECT_EQ(buffer[6], half(-0.25f));
    for (std::size_t i : {2u, 3u, 4u, 7u, 8u, 9u, 10u, 11u})
        EXPECT_EQ(buffer[i], 0xFFFF) << i;
    // Without points nothing may be written, not even a clearing pass: the buffer is shorter than
    // the leading stride of 12.
    std::vector<std::uint16_t> untouched(6, 7);
    packPointsFloat16(untouched, {}, strides);
    EXPECT_EQ(untouched, std::vector<std::uint16_t>(6, 7));
}

TEST(SAMGridRoutines, SelectedLowResMaskHonoursShapeStridesAndHalves)
{
    // [1, 3, 256, 256] stored masks-last (element (0, m, i, j) at 3 · (256 · i + j) + m).
    auto storage = std::make_shared<std::vector<float>>(3 * 256 * 256);
    // Each value spells out its own position as 1000 · m + i + j / 1000. Mask 2, row 5, column 7
    // holds 2005.007, so a wrong stride shows up in the number itself.
    for (std::int64_t i = 0; i < 256; ++i)
        for (std::int64_t j = 0; j < 256; ++j)
            for (std::int64_t m = 0; m < 3; ++m)
                (*storage)[std::size_t(3 * (256 * i + j) + m)] = float(m * 1000 + i) + float(j) / 1000.0f;
    // Strides count elements while the final argument is a size in bytes. The first stride can be
    // 0 because that dimension has a single entry.
    const brisane::Tensor masksLast(brisane::TensorElementType::float32, {1, 3, 256, 256}, {0, 1, 3 * 256, 3}, storage,
                                    storage->data(), storage->size() * sizeof(float));
    const auto third = selectedLowResMask(masksLast, 2);
    ASSERT_TRUE(third);
    EXPECT_FLOAT_EQ((*third)[0], 2000.0f);
    EXPECT_FLOAT_EQ((*third)[5 * 256 + 7], 2005.007f);
    // A mask index outside 0…2 gives an empty result and is not clamped to the nearest mask.
    EXPECT_FALSE(selectedLowResMask(masksLast, 3));
    EXPECT_FALSE(selectedLowResMask(masksLast, -1));

    // The index asked for is valid and the layout is plain, so the side of 128 is the only ground
    // for refusal.
    auto small = std::make_shared<std::vector<float>>(3 * 128 * 128);
    const brisane::Tensor smallMasks(brisane::TensorElementType::float32, {1, 3, 128, 128}, {3 * 128 * 128, 128 * 128, 128, 1},
                                     small, small->data(), small->size() * sizeof(float));
    EXPECT_FALSE(selectedLowResMask(smallMasks, 0));

    // Both 0.5 and −2.25 are exact in half precision, so the widened floats can be compared for
    // equality. The odd one out sits at row 3, column 4, to catch a result that merely repeats one
    // value.
    auto halves = std::make_shared<std::vector<std::uint16_t>>(256 * 256, cv::float16_t(0.5f).bits());
    (*halves)[256 * 3 + 4] = cv::float16_t(-2.25f).bits();
    const brisane::Tensor halfMasks(brisane::TensorElementType::float16, {1, 1, 256, 256}, {65536, 65536, 256, 1}, halves,
                                    halves->data(), halves->size() * 2);
    const auto widened = selectedLowResMask(halfMasks, 0);
    ASSERT_TRUE(widened);
    EXPECT_EQ((*widened)[0], 0.5f);
    EXPECT_EQ((*widened)[256 * 3 + 4], -2.25f);
}

}  // namespace
}  // namespace quessel
