// Scene masks as grey images: the wrapper and the scene-class masks of a result.

#include <gtest/gtest.h>

#include "Brisane/platform/ImageMat.h"
#include "app/scene/GrayMaskImage.h"
#include "app/scene/RVSceneAnalysisError.h"
#include "app/scene/SceneClassMaskImage.h"

namespace quessel {
namespace {

using RVSceneAnalysis::RVSceneAnalysisError;

// Reads each row through its own pointer, so the result has no padding even if the image's rows
// do. It takes one byte a pixel, which fits single-channel 8-bit images only.
std::vector<std::uint8_t> bytesOf(const brisane::Image& image)
{
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < image.height(); ++y)
        bytes.insert(bytes.end(), image.row(y), image.row(y) + image.width());
    return bytes;
}

TEST(MakeGrayMaskImage, WrapsTheBytesAsLinearGrey)
{
    // The values run 0, 20, up to 11 * 20 = 220, all different and within a byte, so swapped rows
    // or columns would show.
    std::vector<std::uint8_t> bytes(12);
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = std::uint8_t(k * 20);
    const brisane::Image image = makeGrayMaskImage(bytes, 4, 3);
    EXPECT_EQ(image.width(), 4);
    EXPECT_EQ(image.height(), 3);
    EXPECT_EQ(image.channels(), 1);
    EXPECT_EQ(image.depth(), brisane::PixelDepth::uint8);
    EXPECT_FALSE(image.hasAlpha());
    EXPECT_EQ(image.colorSpace(), brisane::ColorSpace::named(brisane::NamedColorSpace::linearGray));
    EXPECT_EQ(bytesOf(image), bytes) << "rows top to bottom";
    // Changing the source after the call tells a copy from a view: a view would now read 99.
    bytes[0] = 99;
    EXPECT_EQ(image.row(0)[0], 0) << "the bytes are copied";
}

TEST(MakeGrayMaskImage, RefusesBytesThatDoNotFillTheSize)
{
    // Too many bytes are refused just like too few. With width 0 the count does match, 0 * 4 = 0,
    // so the size has to be checked for itself.
    const struct {
        const char* name;
        std::size_t count;
        std::int64_t width, height;
    } cases[] = {
        {"12 bytes for 4 × 4", 12, 4, 4}, {"17 bytes for 4 × 4", 17, 4, 4}, {"width 0", 0, 0, 4},
        {"height -1", 4, 4, -1},         {"no bytes for 1 × 1", 0, 1, 1},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes(c.count, 255);
        // The error is caught by hand because its case is checked too, not just its type. Reaching
        // ADD_FAILURE means nothing was thrown.
        try {
            makeGrayMaskImage(bytes, c.width, c.height);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const RVSceneAnalysisError& error) {
            EXPECT_EQ(error.errorCase(), RVSceneAnalysisError::Case::bufferConversionFailed) << c.name;
        }
    }
}

// A 3 × 2 result: resolved classes, and a water surface of sea over the first two pixels (one of
// them resolved sand) and of river over the last.
RVSceneAnalysis::Result resultForMasks()
{
    // Both maps run row by row, and -1 marks a pixel without water surface. Pixel 0 is sand under
    // the sea surface; pixel 4 is resolved as sea but has no surface.
    RVSceneAnalysis::Result result;
    result.width = 3;
    result.height = 2;
    result.resolvedClassIDs = {154, 155, 154, 184, 155, 148};
    result.waterSurfaceSubtypes = {155, 155, -1, -1, -1, 148};
    return result;
}

TEST(MakeSceneClassMaskImage, MasksOfTokenSelections)
{
    using brisane::MaskKind;
    // The two maps disagree on purpose. Sea is read from the surface, so pixel 0 is set and pixel
    // 4 is not; sand is read from the resolved classes less the surface, so of pixels 0 and 2 only
    // pixel 2 remains.
    const struct {
        const char* name;
        MaskKind kind;
        std::vector<std::string> tokens;
        std::vector<std::uint8_t> mask;
    } cases[] = {
        {"sea: the surface's sea, whatever the resolved class", MaskKind::water, {"sea"}, {255, 255, 0, 0, 0, 0}},
        {"sea and river", MaskKind::water, {"river", "sea"}, {255, 255, 0, 0, 0, 255}},
        {"sand: not where the water surface lies", MaskKind::land, {"sand"}, {0, 0, 255, 0, 0, 0}},
        {"trees", MaskKind::vegetation, {"tree"}, {0, 0, 0, 255, 0, 0}},
        {"a token of another kind gives no class: all zero", MaskKind::land, {"sea"}, {0, 0, 0, 0, 0, 0}},
        {"no tokens: all zero", MaskKind::buildings, {}, {0, 0, 0, 0, 0, 0}},
        {"a kind without a table: all zero", MaskKind::sky, {"sky"}, {0, 0, 0, 0, 0, 0}},
    };
    const RVSceneAnalysis::Result result = resultForMasks();
    for (const auto& c : cases) {
        const brisane::Image image = makeSceneClassMaskImage(result, c.kind, c.tokens);
        EXPECT_EQ(image.width(), 3) << c.name;
        EXPECT_EQ(image.height(), 2) << c.name;
        EXPECT_EQ(bytesOf(image), c.mask) << c.name;
    }
}

TEST(MakeSceneClassMaskImage, AResultWhoseMapsDoNotFillItsSizeFails)
{
    RVSceneAnalysis::Result result = resultForMasks();
    result.resolvedClassIDs.pop_back();
    const std::vector<std::string> sand = {"sand"};
    EXPECT_THROW(makeSceneClassMaskImage(result, brisane::MaskKind::land, sand), RVSceneAnalysisError);
    // The result is rebuilt so that the width is the only thing wrong with it.
    result = resultForMasks();
    result.width = 0;
    EXPECT_THROW(makeSceneClassMaskImage(result, brisane::MaskKind::land, sand), RVSceneAnalysisError);
    // On a valid result an empty selection gives a zero mask, so the size has to be refused even
    // when there is nothing to select.
    EXPECT_THROW(makeSceneClassMaskImage(result, brisane::MaskKind::land, {}), RVSceneAnalysisError)
        << "an empty selection of an empty size";
}

}  // namespace
}  // namespace quessel
