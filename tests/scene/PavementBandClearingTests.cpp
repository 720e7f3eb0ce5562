// The second pass: a grey pavement band along the bottom edge, continuous with a large class-1
// region that touches it along most of its width and height, is cleared.

#include <gtest/gtest.h>

#include <functional>

#include "RefinementFixture.h"
#include "app/scene/PavementBandClearing.h"

namespace quessel {
namespace {

using test::Look;
using test::Rect;
using test::SyntheticProxy;
using RVSceneFamilyRefinement::clearPavementBandsBesideClassOne;

constexpr SceneClassID classOne = 1, pavement = 191, tree = 184;

// Class 1 over a 64 × 48 proxy (n = 3,072: bands of 128 to 512 pixels) with a pavement band in
// its bottom rows that the crops called water once.
struct Street {
    explicit Street(std::int64_t width = 64, std::int64_t height = 48, Rect band = {8, 40, 48, 8})
        : proxy(width, height), band(band)
    {
        // The whole frame comes first because the band then overwrites part of it. paintClass sets
        // the full-frame and resolved maps alike, so no override arises.
        proxy.paintClass({0, 0, width, height}, classOne);
        proxy.paintClass(band, pavement);
        RVSceneRawCropEvidence once;
        // The three counts rise together to keep the evidence consistent; a case below shows that
        // valid votes above covering votes stop the whole pass.
        once.coveringGeometryVotes = once.validGeometryVotes = once.seaVotes = 1;
        proxy.paintEvidence(band, once);
    }
    std::vector<bool> run() const
    {
        return clearPavementBandsBesideClassOne(proxy.features, proxy.votes.fullClassIDs, proxy.votes.resolvedClassIDs,
                                                proxy.votes.rawCropEvidence);
    }
    SyntheticProxy proxy;
    Rect band;
};

// Every cleared pixel lies in the band, and most of the band is cleared; or nothing is.
void expectCleared(Street& street, const std::vector<bool>& clear, bool cleared)
{
    // Checked before the mask is indexed. A fatal assertion leaves this helper only, not the
    // calling test.
    ASSERT_EQ(std::int64_t(clear.size()), street.proxy.width * street.proxy.height);
    std::int64_t inside = 0, outside = 0;
    for (std::int64_t y = 0; y < street.proxy.height; ++y)
        for (std::int64_t x = 0; x < street.proxy.width; ++x) {
            const Rect& b = street.band;
            // Half-open bounds: the default band covers columns 8 to 55 and rows 40 to 47.
            const bool inBand = x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
            (inBand ? inside : outside) += clear[std::size_t(y * street.proxy.width + x)];
        }
    EXPECT_EQ(outside, 0);
    // Four band pixels may stay uncleared, so a band of 48 × 8 needs at least 380 of its 384.
    if (cleared)
        EXPECT_GE(inside, street.band.width * street.band.height - 4);
    else
        EXPECT_EQ(inside, 0);
}

TEST(PavementBandClearing, BandsBesideClassOneAreCleared)
{
    struct Case {
        const char* name;
        Rect band;
        std::function<void(Street&)> change;
        bool cleared;
    };
    const auto noChange = [](Street&) {};
    // The size cases straddle the limits: 48 × 3 = 144 pixels pass the minimum of 128 and 40 × 3 =
    // 120 do not, while 48 × 11 = 528 exceed the maximum of 512.
    const Case cases[] = {
        {"a band of 8 rows", {8, 40, 48, 8}, noChange, true},
        {"a band of 3 rows (140 pixels)", {8, 45, 48, 3}, noChange, true},
        {"40 columns of 3 rows: below 128 pixels", {8, 45, 40, 3}, noChange, false},
        {"11 rows: above 512 pixels", {8, 37, 48, 11}, noChange, false},
        {"above the bottom row", {8, 39, 48, 8},
         [](Street& s) { s.proxy.paintClass({8, 47, 48, 1}, classOne); }, false},
        {"no class 1 anywhere", {8, 40, 48, 8},
         [](Street& s) {
             // Three rectangles replace all of class 1: the 40 rows above the band and the 8 × 8
             // blocks at its left and right, 2,688 pixels that with the band's 384 make up the
             // frame.
             s.proxy.paintClass({0, 0, 64, 40}, tree);
             s.proxy.paintClass({0, 40, 8, 8}, tree);
             s.proxy.paintClass({56, 40, 8, 8}, tree);
         },
         false},
        {"class 1 in the resolved map only", {8, 40, 48, 8},
         [](Street& s) {
             // Writes the full-frame map alone, so above the band class 1 survives only in the
             // resolved map. The two maps still agree on it in the small blocks beside the band,
             // which is not enough.
             s.proxy.forEach({0, 0, 64, 40}, [&](std::size_t i) { s.proxy.votes.fullClassIDs[i] = tree; });
         },
         false},
        {"two class-1 regions sharing the contacts", {8, 40, 48, 8},
         [](Street& s) { s.proxy.paintClass({32, 0, 1, 40}, tree); }, false},
        {"inconsistent evidence anywhere", {8, 40, 48, 8},
         [](Street& s) {
             // Pixel 3 is in row 0, far from the band, yet nothing is cleared: one inconsistent
             // record rejects the whole input.
             s.proxy.votes.rawCropEvidence[3].validGeometryVotes = 2;
             s.proxy.votes.rawCropEvidence[3].coveringGeometryVotes = 1;
         },
         false},
        {"fewer than 90 % with a water vote", {8, 40, 48, 8},
         [](Street& s) { s.proxy.paintEvidence({8, 40, 48, 1}, {}); }, false},
        {"more than 5 % with two water votes", {8, 40, 48, 8},
         [](Street& s) {
             // One band row of eight gets two votes, 48 of 384 pixels or 12.5 %, above the 5 %
             // limit. The case before empties one row instead, which leaves 87.5 % with a vote,
             // below 90 %.
             RVSceneRawCropEvidence twice;
             twice.coveringGeometryVotes = twice.validGeometryVotes = twice.seaVotes = 2;
             s.proxy.paintEvidence({8, 44, 48, 1}, twice);
         },
         false},
        {"saturated", {8, 40, 48, 8}, [](Street& s) { s.proxy.paint(s.band, Look{.saturation = 0.2f}); }, false},
        {"another colour", {8, 40, 48, 8},
         [](Street& s) { s.proxy.paint(s.band, Look{0.36f, 1.0f / 3, 0.97f - 1.0f / 3 - 0.33f}); }, false},
        {"another brightness", {8, 40, 48, 8}, [](Street& s) { s.proxy.paint(s.band, Look{.logLuma = -1.1f}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Street street(64, 48, c.band);
        c.change(street);
        expectCleared(street, street.run(), c.cleared);
    }
}

// A 128-column proxy: a band of 100 columns whose bottom row is interrupted by class 1.
TEST(PavementBandClearing, TheBottomRowMustRunAlongHalfTheBand)
{
    struct Case {
        std::int64_t firstRun, gap;
        bool cleared;
    };
    // Runs of 40 and 30 fail and runs of 50 and 30 pass. Both bottom rows hold more than 50 band
    // pixels in total (70 and 80), so it is the longest single run that must reach half of the 100
    // columns.
    const Case cases[] = {{40, 30, false}, {50, 20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "runs of " << c.firstRun << " and " << 100 - c.firstRun - c.gap);
        Street street(128, 48, {10, 44, 100, 4});
        street.proxy.paintClass({10 + c.firstRun, 47, c.gap, 1}, classOne);
        const std::vector<bool> clear = street.run();
        // Pixel (60, 45) lies two rows above the interrupted row and inside the band in both
        // cases, so it shows the verdict for the band as a whole.
        EXPECT_EQ(clear[std::size_t(45 * 128 + 60)], c.cleared);
    }
}

TEST(PavementBandClearing, UnusableInputClearsNothing)
{
    Street street;
    auto& v = street.proxy.votes;
    const std::vector<bool> none(64 * 48, false);
    std::vector<SceneClassID> shortMap(v.fullClassIDs.begin(), v.fullClassIDs.end() - 1);
    EXPECT_EQ(clearPavementBandsBesideClassOne(street.proxy.features, shortMap, v.resolvedClassIDs, v.rawCropEvidence), none);
    EXPECT_EQ(clearPavementBandsBesideClassOne(street.proxy.features, v.fullClassIDs, v.resolvedClassIDs, {}), none);
    RVSceneImageFeatures invalid = street.proxy.features;
    // One NaN is enough to refuse the features. The copy leaves the street's own record intact.
    invalid.luma[0] = std::nanf("");
    EXPECT_EQ(clearPavementBandsBesideClassOne(invalid, v.fullClassIDs, v.resolvedClassIDs, v.rawCropEvidence), none);
    // With no columns the mask has no entries, so the result is empty and not a mask of false.
    invalid.width = 0;
    EXPECT_TRUE(clearPavementBandsBesideClassOne(invalid, v.fullClassIDs, v.resolvedClassIDs, v.rawCropEvidence).empty());
}

}  // namespace
}  // namespace quessel
