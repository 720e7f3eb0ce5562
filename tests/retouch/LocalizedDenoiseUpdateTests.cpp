/*
 * Checks how a denoised image is brought up to date after parts of its source change, without
 * running the model over the whole picture. Dirty rectangles select the tiles they touch, whose
 * pixels change; the tiles overlapping those are the contributors that must run again, because
 * overlapping tiles are blended. If that plan is too large, the pass either falls back to a full
 * run or throws, as the caller allows. The tests drive this with fake tile models and use the full
 * pass over the new source as the reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "Brisane/io/CancellationError.h"
#include "Brisane/retouch/DenoisePass.h"
#include "retouch/RetouchTestSupport.h"

using brisane::AlphaMode;
using brisane::CancellationError;
using brisane::CancellationToken;
using brisane::ColorSpace;
using brisane::DenoisePass;
using brisane::Image;
using brisane::Rect;
using quessel::test::FakeTileModel;
using quessel::test::randomPremultiplied;

namespace {

constexpr int updateSide = 96;  // tiles of 96 at a stride of 32: most pixels lie in up to nine tiles

Image updateImageOf(const cv::Mat& pixels, ColorSpace space = ColorSpace::sRGB())
{
    return brisane::makeImage(pixels, std::move(space), AlphaMode::premultiplied);
}

// A tile model that is not the identity: each channel of the tile through a 3 × 3 box blur,
// the tile's edge pixels repeated beyond it (a horizontal pass of three, then a vertical one).
std::shared_ptr<FakeTileModel> blurModel()
{
    // A blurred value depends on its neighbours and on where the tile ends, so overlapping tiles
    // disagree about a pixel near their edges. A contributor left out of the blend then changes
    // the result, which an identity model would hide.
    auto model = std::make_shared<FakeTileModel>(updateSide);
    model->onTile = [](int, std::vector<float>& output) {
        // The horizontal sums go to a buffer of their own. The vertical pass overwrites `values`
        // row by row while it still needs the untouched sums of the rows above and below.
        std::vector<float> across(output.size());
        for (std::size_t plane = 0; plane < 3; ++plane) {
            float* values = output.data() + plane * updateSide * updateSide;
            float* rows = across.data() + plane * updateSide * updateSide;
            for (int y = 0; y < updateSide; ++y) {
                const float* in = values + y * updateSide;
                // Clamping the index repeats the edge pixel: at x = 0 the sum is in[0] + in[0] +
                // in[1]. The sums stay undivided until the vertical pass.
                for (int x = 0; x < updateSide; ++x)
                    rows[y * updateSide + x] = in[std::max(x - 1, 0)] + in[x] + in[std::min(x + 1, updateSide - 1)];
            }
            for (int y = 0; y < updateSide; ++y) {
                const float* above = rows + std::max(y - 1, 0) * updateSide;
                const float* row = rows + y * updateSide;
                const float* below = rows + std::min(y + 1, updateSide - 1) * updateSide;
                // Three sums of three values make nine, so one division finishes the mean: a flat
                // 0.5 gives sums of 1.5, then 4.5 / 9 = 0.5.
                for (int x = 0; x < updateSide; ++x)
                    values[y * updateSide + x] = (above[x] + row[x] + below[x]) / 9;
            }
        }
    };
    return model;
}

// 1 on every pixel of a plan tile that overlaps a dirty rectangle.
cv::Mat changedTilesMask(int width, int height, const std::vector<cv::Rect>& dirty)
{
    cv::Mat mask(height, width, CV_8U, cv::Scalar(0));
    for (int y : DenoisePass::tilePositions(height, updateSide))
        for (int x : DenoisePass::tilePositions(width, updateSide)) {
            // Tiles are cut at the image's right and bottom edges, since OpenCV refuses a
            // sub-matrix that reaches outside its parent. A dirty rectangle hanging over the edge
            // needs no such cut, because the intersection below drops its outer part.
            const cv::Rect tile(x, y, std::min(updateSide, width - x), std::min(updateSide, height - y));
            for (const cv::Rect& d : dirty)
                if ((tile & d).area() > 0)
                    mask(tile).setTo(1);
        }
    return mask;
}

// The source with random new pixels inside each dirty rectangle (the part inside the image).
cv::Mat changedInside(const cv::Mat& source, const std::vector<cv::Rect>& dirty, int seed)
{
    // Copying a cv::Mat shares its pixels, so without the clone the old source would change as
    // well and there would be nothing to update.
    cv::Mat changed = source.clone();
    for (std::size_t k = 0; k < dirty.size(); ++k) {
        const cv::Rect inside = dirty[k] & cv::Rect(0, 0, source.cols, source.rows);
        // Rectangles wholly outside the image are skipped. The seed moves with k, so each patch
        // gets its own noise; where two overlap, the later one stays.
        if (inside.area() > 0)
            randomPremultiplied(inside.width, inside.height, seed + int(k)).copyTo(changed(inside));
    }
    return changed;
}

Rect rectOf(const cv::Rect& r) { return {double(r.x), double(r.y), double(r.width), double(r.height)}; }

}  // namespace

TEST(LocalizedDenoiseUpdate, ReturnPaths)
{
    // 600 × 400: 17 × 11 = 187 tiles.
    const int width = 600, height = 400;
    const Image source = updateImageOf(randomPremultiplied(width, height, 3));
    const Image previous = updateImageOf(randomPremultiplied(width, height, 4));
    // One column narrower is enough to make a previous result useless, since its pixels cannot be
    // carried over.
    const Image smaller = updateImageOf(randomPremultiplied(width - 1, height, 5));
    const Rect corner{10, 10, 4, 4};     // only in the first tile: 9 contributors
    // Across, the tiles at 224, 256 and 288 hold x = 300, and those at 160 to 352 overlap them,
    // which makes seven. Down, the tiles at 128 to 192 hold y = 200 and those at 64 to 256 overlap
    // them, again seven.
    const Rect middle{300, 200, 4, 4};   // in 3 × 3 tiles: 7 × 7 contributors
    // Tile rows 32 to 192 touch the band and rows 0 to 256 overlap those: 9 rows × 17 = 153. The
    // limit is crossed because 153 × 10 = 1530 exceeds 187 × 7 = 1309.
    const Rect band{0, 100, 600, 100};   // 153 contributors: more than 70 % of the plan
    struct Row {
        const char* name;
        Image previous;
        std::vector<Rect> dirty;
        bool allowFullFallback;
        // expected
        int processed;
        bool usedFullPass;
        // In a localized update this is the bounding box of the tiles whose pixels change, not of
        // the contributors: for `middle` it is x 224 to 384, although tiles from 160 on are run.
        std::optional<Rect> affected;
        // A message here means the call must throw. The expected result fields above are then not
        // looked at.
        std::optional<std::string> refusal;
    };
    // The two fallback rows report different areas. With a previous image of the wrong size the
    // whole picture is new, whereas after a refused plan the full pass still reports the bounds of
    // the changed tiles, here rows 32 to 288.
    const Row rows[] = {
        {"no dirty rectangle", previous, {}, true, 0, false, std::nullopt, std::nullopt},
        {"previous of another size, fallback", smaller, {corner}, true, 187, true, Rect{0, 0, 600, 400}, std::nullopt},
        {"previous of another size, no fallback", smaller, {corner}, false, 0, false, std::nullopt,
         "The safe denoise update requires a full pass (localized plan: 187 of 187 model tiles)"},
        {"plan refused, fallback", previous, {band}, true, 187, true, Rect{0, 32, 600, 256}, std::nullopt},
        {"plan refused, no fallback", previous, {band}, false, 0, false, std::nullopt,
         "The safe denoise update requires a full pass (localized plan: 153 of 187 model tiles)"},
        {"localized, one changed tile", previous, {corner}, false, 9, false, Rect{0, 0, 96, 96}, std::nullopt},
        {"localized, nine changed tiles", previous, {middle}, false, 49, false, Rect{224, 128, 160, 160}, std::nullopt},
    };
    for (const Row& row : rows) {
        // Each row gets a fresh model so that its call count starts at zero.
        auto model = std::make_shared<FakeTileModel>(updateSide);
        DenoisePass pass(model, 2);
        std::vector<double> progress;
        const auto onProgress = [&](double fraction) { progress.push_back(fraction); };
        if (row.refusal) {
            // A plain try block is used because the error's case and text are checked too, which
            // EXPECT_THROW cannot do.
            try {
                pass.updatedDenoisedImage(source, row.previous, row.dirty, row.allowFullFallback, onProgress);
                ADD_FAILURE() << row.name;
            } catch (const DenoisePass::PassError& error) {
                EXPECT_EQ(error.errorCase(), DenoisePass::PassError::Case::localUpdateRequiresFullPass) << row.name;
                EXPECT_EQ(error.what(), *row.refusal) << row.name;
            }
            // The refusal has to come from the plan alone, before any tile has been run.
            EXPECT_EQ(model->calls(), 0) << row.name;
            continue;
        }
        const DenoisePass::LocalUpdateResult result =
            pass.updatedDenoisedImage(source, row.previous, row.dirty, row.allowFullFallback, onProgress);
        EXPECT_EQ(result.processedTileCount, row.processed) << row.name;
        EXPECT_EQ(result.totalTileCount, 187) << row.name;
        EXPECT_EQ(result.usedFullPass, row.usedFullPass) << row.name;
        EXPECT_EQ(result.affectedRect, row.affected) << row.name;
        EXPECT_EQ(result.image.width(), width) << row.name;
        // This must stop the test, since back() on an empty vector is undefined.
        ASSERT_FALSE(progress.empty()) << row.name;
        EXPECT_DOUBLE_EQ(progress.back(), 1.0) << row.name;
        // With nothing to do, the previous image itself comes back, not an equal copy, and
        // progress jumps to 1 in a single report so that a caller waiting for the end still gets
        // it.
        if (row.processed == 0) {
            EXPECT_TRUE(result.image.isSameImage(row.previous)) << row.name;
            EXPECT_EQ(progress.size(), 1u) << row.name;
        }
        // One dirty rectangle makes one component, so no tile is shared and the runs equal the
        // planned count. With several components the runs can be fewer.
        if (!row.usedFullPass) {
            EXPECT_EQ(model->calls(), row.processed) << row.name << ": one run per contribution here";
        }
    }
}

TEST(LocalizedDenoiseUpdate, DirtyRectanglesThatCoverNoPixelAreIgnored)
{
    const Image source = updateImageOf(randomPremultiplied(200, 150, 8));
    const Image previous = updateImageOf(randomPremultiplied(200, 150, 9));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        Rect dirty;
    };
    // Three rows lie exactly on a border: {-30, 10, 30, 10} ends at x = 0, while the others start
    // at x = 200 and y = 150, the image's size. Right and bottom edges are exclusive, so none of
    // them holds a pixel.
    const Row rows[] = {
        {"zero width", {50, 50, 0, 20}},
        {"zero height", {50, 50, 20, 0}},
        {"left of the image", {-30, 10, 30, 10}},
        {"below the image", {10, 150, 10, 10}},
        {"right of the image", {200.0, 10, 5, 5}},
        {"NaN origin", {nan, 10, 5, 5}},
        {"NaN size", {10, 10, nan, 5}},
        {"infinite size", {10, 10, inf, 5}},
        {"infinite origin", {-inf, 10, 5, 5}},
        {"null rectangle", Rect::null()},
    };
    for (const Row& row : rows) {
        auto model = std::make_shared<FakeTileModel>(updateSide);
        std::vector<double> progress;
        // Fallback is off, so a rectangle that was counted after all and led to a refused plan
        // would end in an exception instead of hiding behind a full pass.
        const auto result = DenoisePass(model, 1).updatedDenoisedImage(
            source, previous, {row.dirty}, false, [&](double f) { progress.push_back(f); });
        EXPECT_TRUE(result.image.isSameImage(previous)) << row.name;
        EXPECT_EQ(result.processedTileCount, 0) << row.name;
        EXPECT_FALSE(result.affectedRect.has_value()) << row.name;
        EXPECT_EQ(progress, std::vector<double>{1.0}) << row.name;
        EXPECT_EQ(model->calls(), 0) << row.name;
    }
}

TEST(LocalizedDenoiseUpdate, AnInvertedRectangleCountsAsItsStandardisedForm)
{
    // Dropping it would leave stale pixels where the source changed.
    const Image source = updateImageOf(randomPremultiplied(500, 300, 8));
    const Image previous = updateImageOf(randomPremultiplied(500, 300, 9));
    DenoisePass pass(std::make_shared<FakeTileModel>(updateSide), 1);
    // A negative size runs back from the origin: 104 − 4 = 100 and 74 − 4 = 70, the same pixels as
    // the upright rectangle below.
    const auto inverted = pass.updatedDenoisedImage(source, previous, {Rect{104, 74, -4, -4}}, false);
    const auto upright = pass.updatedDenoisedImage(source, previous, {Rect{100, 70, 4, 4}}, false);
    // Without this check the comparisons that follow would also hold if both rectangles had been
    // dropped.
    EXPECT_GT(inverted.processedTileCount, 0);
    EXPECT_EQ(inverted.affectedRect, upright.affectedRect);
    EXPECT_EQ(cv::norm(brisane::imagePixels(inverted.image), brisane::imagePixels(upright.image), cv::NORM_INF), 0);
}

TEST(LocalizedDenoiseUpdate, EqualsTheFullPassOverTheNewSourceAndKeepsEveryOtherPixel)
{
    // Random sources and dirty rectangles through a 3 × 3 blur model. With the full pass over the
    // old source as the previous result, the update is the full pass over the new source; with
    // an unrelated previous result, the pixels of the changed tiles are the new full pass's (alpha
    // the source's) and every other pixel is the previous result's.
    auto model = blurModel();
    DenoisePass pass(model, 3);
    // The fixed seed gives the same sizes and rectangles on each run, so a failing trial can be
    // repeated.
    cv::RNG rng(2024);
    int localized = 0;
    for (int trial = 0; trial < 8; ++trial) {
        const int width = rng.uniform(300, 560), height = rng.uniform(250, 420);
        const cv::Mat oldPixels = randomPremultiplied(width, height, 100 + trial);
        // The upper bounds of uniform() are exclusive, so a trial has one to three rectangles.
        // They may start up to 20 pixels outside the image or run past its far edges, which brings
        // in partly and wholly outside ones.
        std::vector<cv::Rect> dirty;
        const int count = rng.uniform(1, 4);
        for (int k = 0; k < count; ++k)
            dirty.emplace_back(rng.uniform(-20, width), rng.uniform(-20, height), rng.uniform(1, 40), rng.uniform(1, 40));
        // Seeds of neighbouring trials are 10 apart, more than the three patches of a trial can
        // use up.
        const cv::Mat newPixels = changedInside(oldPixels, dirty, 500 + trial * 10);
        std::vector<Rect> dirtyRects;
        for (const cv::Rect& r : dirty)
            dirtyRects.push_back(rectOf(r));

        const Image oldFull = pass.denoisedImage(updateImageOf(oldPixels));
        const Image newFull = pass.denoisedImage(updateImageOf(newPixels));
        // Fallback is allowed because random rectangles may need too many tiles; the result must
        // be the same whichever way it was made.
        const auto update = pass.updatedDenoisedImage(updateImageOf(newPixels), oldFull, dirtyRects, true);
        // The difference must be exactly zero. Pixels outside the changed tiles can be taken from
        // `oldFull` because every tile covering them reads the same source in both passes.
        EXPECT_EQ(cv::norm(brisane::imagePixels(update.image), brisane::imagePixels(newFull), cv::NORM_INF), 0)
            << "trial " << trial;
        // The second half of the trial forbids the fallback, so it would throw for a plan that was
        // refused here.
        if (update.usedFullPass)
            continue;
        ++localized;

        // With noise as the previous result, a pixel written without need, or one left stale, no
        // longer matches by chance as it could with `oldFull`.
        const cv::Mat unrelated = randomPremultiplied(width, height, 900 + trial);
        const auto kept = pass.updatedDenoisedImage(updateImageOf(newPixels), updateImageOf(unrelated), dirtyRects, false);
        const cv::Mat& result = brisane::imagePixels(kept.image);
        const cv::Mat& expected = brisane::imagePixels(newFull);
        const cv::Mat changedTiles = changedTilesMask(width, height, dirty);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const cv::Vec4w got = result.at<cv::Vec4w>(y, x);
                if (changedTiles.at<std::uint8_t>(y, x)) {
                    const cv::Vec4w full = expected.at<cv::Vec4w>(y, x);
                    // The whole condition is one bool, so a pixel adds at most 1 however many
                    // channels differ. Counting also keeps a bad trial to one message instead of
                    // thousands.
                    wrong += got[0] != full[0] || got[1] != full[1] || got[2] != full[2]
                             || got[3] != newPixels.at<cv::Vec4w>(y, x)[3];
                } else {
                    wrong += got != unrelated.at<cv::Vec4w>(y, x);
                }
            }
        EXPECT_EQ(wrong, 0) << "trial " << trial;
    }
    // This keeps the test honest: if every trial fell back, the stricter half of the loop would
    // never run and the test would still pass.
    EXPECT_GE(localized, 4) << "most trials should take the localized plan";
}

TEST(LocalizedDenoiseUpdate, FarApartRegionsAreTwoComponentsAndASharedTileRunsOnce)
{
    // One row of tiles at 0, 32, 64 …: a dirty pixel at x = 10 lies only in tile 0; one at
    // x = 170 lies in tiles 3, 4 and 5. Tiles 0 and 3 do not overlap, so these are two
    // components: contributors 0…2 and 1…7. Tiles 1 and 2 count in both (planned 10) but run once.
    const std::vector<Rect> dirty{{10, 40, 2, 2}, {170, 40, 2, 2}};
    {
        // At a height of 90 the image is lower than a tile, which leaves a single row. The largest
        // start is 14 × 32 = 448, and 448 + 96 = 544 covers the width of 540.
        const int width = 540;  // 15 tiles: 10 × 10 < 15 × 7, localized
        const cv::Mat oldPixels = randomPremultiplied(width, 90, 1);
        const cv::Mat newPixels = changedInside(oldPixels, {{10, 40, 2, 2}, {170, 40, 2, 2}}, 2);
        auto model = blurModel();
        DenoisePass pass(model, 1);
        const Image previous = pass.denoisedImage(updateImageOf(oldPixels));
        const Image full = pass.denoisedImage(updateImageOf(newPixels));
        // The two full passes have already used this model, so its runs are taken as a difference.
        const int before = model->calls();
        std::vector<double> progress;
        const auto result = pass.updatedDenoisedImage(updateImageOf(newPixels), previous, dirty, false,
                                                      [&](double f) { progress.push_back(f); });
        EXPECT_EQ(result.totalTileCount, 15);
        EXPECT_EQ(result.processedTileCount, 10);
        EXPECT_EQ(model->calls() - before, 8) << "tiles 0…7, each once";
        // Progress goes by planned contributions, not by model runs: ten reports with a first step
        // of 1 / 10, although eight tiles are predicted.
        EXPECT_EQ(progress.size(), 10u);
        EXPECT_DOUBLE_EQ(progress.front(), 0.1);
        // One rectangle encloses both components: tile 0 ends at 96, where tile 3 begins, and tile
        // 5 ends at 160 + 96 = 256.
        EXPECT_EQ(result.affectedRect, (Rect{0, 0, 256, 90}));
        EXPECT_EQ(cv::norm(brisane::imagePixels(result.image), brisane::imagePixels(full), cv::NORM_INF), 0);
    }
    {
        // The double count decides here. With the shared tiles counted once, 8 × 10 = 80 would be
        // below 98 and the plan would be taken.
        const int width = 500;  // 14 tiles: 10 × 10 ≥ 14 × 7, refused with the double count
        DenoisePass pass(std::make_shared<FakeTileModel>(updateSide), 1);
        const Image source = updateImageOf(randomPremultiplied(width, 90, 3));
        try {
            pass.updatedDenoisedImage(source, source, dirty, false);
            ADD_FAILURE();
        } catch (const DenoisePass::PassError& error) {
            EXPECT_EQ(error.plannedTileCount(), 10);
            EXPECT_EQ(error.totalTileCount(), 14);
        }
    }
}

TEST(LocalizedDenoiseUpdate, PlanRuleTable)
{
    struct Row {
        const char* name;
        // `planned` is measured against `total`, and `largest` is a pixel count measured against
        // the image's area and a fixed cap.
        long long planned, total, largest;
        int width, height;
        bool taken;
    };
    // The rows come in pairs on either side of one limit while the other limits stay far off. In
    // the last pair half the image is 50,000,000 pixels, so it is the cap that refuses, not the
    // half-image rule.
    const Row rows[] = {
        {"69 of 100", 69, 100, 1000, 100, 100, true},
        {"70 of 100", 70, 100, 1000, 100, 100, false},
        {"bounds just under half", 1, 100, 4999, 100, 100, true},
        {"bounds of half the image", 1, 100, 5000, 100, 100, false},
        {"largest buffers allowed", 1, 100, 21'474'836, 10000, 10000, true},
        {"buffers one pixel too large", 1, 100, 21'474'837, 10000, 10000, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DenoisePass::takesLocalizedPlan(row.planned, row.total, row.largest, row.width, row.height), row.taken)
            << row.name;
}

TEST(LocalizedDenoiseUpdate, NonFiniteModelOutputTakesTheTileInputAsInTheFullPass)
{
    const float poison[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (float bad : poison) {
        auto model = std::make_shared<FakeTileModel>(updateSide);
        model->onTile = [bad](int, std::vector<float>& output) {
            // Values 0, 5, 10 and so on turn bad and values 1, 6, 11 and so on are halved, while
            // the rest pass. The halving keeps the good part of the output different from the
            // input, so the model is not an identity once the bad values have been replaced.
            for (std::size_t i = 0; i < output.size(); i += 5)
                output[i] = bad;
            for (std::size_t i = 1; i < output.size(); i += 5)
                output[i] *= 0.5f;
        };
        DenoisePass pass(model, 2);
        const cv::Mat oldPixels = randomPremultiplied(500, 300, 31);
        const cv::Mat newPixels = changedInside(oldPixels, {{120, 90, 8, 8}}, 32);
        const Image previous = pass.denoisedImage(updateImageOf(oldPixels));
        // The dirty square touches 3 × 4 tiles and 6 × 6 contribute, 36 of 112, so the localized
        // path is the one compared with the full pass.
        const auto update = pass.updatedDenoisedImage(updateImageOf(newPixels), previous, {Rect{120, 90, 8, 8}}, false);
        const Image full = pass.denoisedImage(updateImageOf(newPixels));
        EXPECT_FALSE(update.usedFullPass);
        EXPECT_EQ(cv::norm(brisane::imagePixels(update.image), brisane::imagePixels(full), cv::NORM_INF), 0) << bad;
    }
}

TEST(LocalizedDenoiseUpdate, SourcesOfOtherFormatsAreConvertedWhereTilesRead)
{
    // An 8-bit Display P3 source: the update converts only the regions its tiles read, and gives
    // what the full pass gives.
    auto model = blurModel();
    DenoisePass pass(model, 2);
    cv::Mat oldRgb(300, 500, CV_8UC3), newRgb;
    // The upper bound of randu is exclusive for integers, so 256 gives the full range of 0 to 255.
    cv::randu(oldRgb, 0, 256);
    newRgb = oldRgb.clone();
    // The sub-matrix is a view, so this writes straight into `newRgb`; `oldRgb` keeps its values
    // because of the clone above.
    cv::randu(newRgb(cv::Rect(100, 60, 10, 10)), 0, 256);
    const Image oldSource = brisane::makeImage(oldRgb, ColorSpace::displayP3());
    const Image newSource = brisane::makeImage(newRgb, ColorSpace::displayP3());
    const auto update = pass.updatedDenoisedImage(newSource, pass.denoisedImage(oldSource), {Rect{100, 60, 10, 10}}, false);
    const Image full = pass.denoisedImage(newSource);
    EXPECT_FALSE(update.usedFullPass);
    // The tiles are converted for the model, yet the result must come back in the source's colour
    // space.
    EXPECT_EQ(update.image.colorSpace(), ColorSpace::displayP3());
    EXPECT_EQ(cv::norm(brisane::imagePixels(update.image), brisane::imagePixels(full), cv::NORM_INF), 0);
}

TEST(LocalizedDenoiseUpdate, CancellationAndModelErrorsEndWithoutAResult)
{
    const Image source = updateImageOf(randomPremultiplied(600, 400, 12));
    const Image previous = updateImageOf(randomPremultiplied(600, 400, 13));
    const std::vector<Rect> dirty{{300, 200, 4, 4}};  // 49 contributors
    struct Row {
        const char* name;
        bool cancelBefore;
        int cancelAtProgress;
        int cancelInTile;
        int expectedCalls;
    };
    // Zero switches a trigger off, since both progress reports and tile calls are counted from 1.
    // In the last row all 49 contributions are done, and the cancellation still wins over the
    // finished result.
    const Row rows[] = {
        {"before the work starts", true, 0, 0, 0},
        {"after the fifth contribution", false, 5, 0, 5},
        {"during the seventh prediction", false, 0, 7, 7},
        {"after the last contribution", false, 49, 0, 49},
    };
    for (const Row& row : rows) {
        auto model = std::make_shared<FakeTileModel>(updateSide);
        CancellationToken token;
        if (row.cancelBefore)
            token.cancel();
        // Cancelling inside a prediction does not undo that prediction: the seventh call counts,
        // and no eighth may start.
        model->onTile = [&](int call, std::vector<float>&) {
            if (call == row.cancelInTile)
                token.cancel();
        };
        int reported = 0;
        EXPECT_THROW(DenoisePass(model, 1).updatedDenoisedImage(source, previous, dirty, false,
                                                                [&](double) {
                                                                    if (++reported == row.cancelAtProgress)
                                                                        token.cancel();
                                                                },
                                                                token),
                     CancellationError)
            << row.name;
        EXPECT_EQ(model->calls(), row.expectedCalls) << row.name;
    }

    // A type known to this test alone shows that the model's own error comes out as it was thrown,
    // neither wrapped nor turned into a PassError.
    struct Failure : std::runtime_error {
        Failure() : std::runtime_error("tile failed") {}
    };
    auto failing = std::make_shared<FakeTileModel>(updateSide);
    failing->onTile = [](int call, std::vector<float>&) {
        if (call == 3)
            throw Failure();
    };
    EXPECT_THROW(DenoisePass(failing, 2).updatedDenoisedImage(source, previous, dirty, false), Failure);
    try {
        // An empty source is an error even with the fallback allowed, because a full pass has
        // nothing to read either.
        DenoisePass(failing, 1).updatedDenoisedImage(Image(), previous, dirty, true);
        ADD_FAILURE();
    } catch (const DenoisePass::PassError& error) {
        EXPECT_EQ(error.errorCase(), DenoisePass::PassError::Case::contextCreationFailed);
    }
}
