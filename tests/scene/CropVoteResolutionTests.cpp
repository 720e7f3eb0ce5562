// The crop vote: geometries, the family vote, every decision of the class vote, and what it leaves
// for the refinement.

#include <gtest/gtest.h>

#include "app/scene/CropLayout.h"
#include "app/scene/CropVoteResolution.h"
#include "app/scene/EvidenceChecks.h"
#include "app/scene/RefinementInputValidity.h"

namespace quessel {
namespace {

using namespace RVSceneAnalysis;

// An index i of n cells maps to ⌊(2i + 1) × m / 2n⌋, so 1 of 2 onto 5 gives ⌊3 × 5 / 4⌋ = 3. An
// index outside the range is clamped to the first or last cell (-3 gives 0, 99 of 8 onto 4 gives
// 3), and an empty side on either hand gives 0 instead of a division by zero.
TEST(CentreSampleIndex, MapsCellCentres)
{
    const struct {
        std::int64_t i, n, m, index;
    } cases[] = {
        {0, 0, 5, 0},   {3, 5, 0, 0},   {0, 4, 8, 1},   {3, 4, 8, 7},  {0, 8, 4, 0},  {7, 8, 4, 3},
        {-3, 8, 4, 0},  {99, 8, 4, 3},  {2, 3, 3, 2},   {1, 2, 5, 3},  {0, 768, 448, 0},
        {767, 768, 448, 447},
    };
    for (const auto& c : cases)
        EXPECT_EQ(centreSampleIndex(c.i, c.n, c.m), c.index) << c.i << " of " << c.n << " onto " << c.m;
}

// The division rounds down and 4 is the floor: 180,000 / 50,000 would give 3 but yields 4, while
// 393,216 / 50,000 = 7.86 yields 7. At 200,000 both rules give 4, so the limit does not jump
// there.
TEST(SpeckLimit, FourBelow200000PixelsThenOneIn50000)
{
    EXPECT_EQ(speckLimit(180'000), 4);
    EXPECT_EQ(speckLimit(199'999), 4);
    EXPECT_EQ(speckLimit(200'000), 4);
    EXPECT_EQ(speckLimit(393'216), 7);
}

// A W × H grid over a source of the same size. Every crop covers the whole source (each with a
// rectangle of its own) and sees one class everywhere.
constexpr std::int64_t gridSide = 20;

// The test tables fill these fields by position, so reordering them would silently change the
// cases. The number of covering geometries is the votes plus the crops without a grid plus one for
// each twin pair.
struct UniformScene {
    SceneClassID fullClass;
    std::vector<SceneClassID> votes;    // one covering geometry each
    int coveringWithoutGrid = 0;        // geometries that cover without a prediction
    std::vector<std::pair<SceneClassID, SceneClassID>> disagreeingTwins = {};  // two crops, one rectangle
};

// Centre sampling onto a side of 1 gives index 0 for any pixel, so this single cell stands for a
// whole grid of one class.
ClassGrid uniformGrid(SceneClassID id) { return {{id}, 1, 1}; }

// Crops are told apart by their rectangle: two with the same one count as a single geometry. A new
// rectangle for each crop is therefore what makes each entry of `votes` a vote of its own.
std::vector<CropPrediction> cropsOf(const UniformScene& scene)
{
    std::vector<CropPrediction> crops;
    std::int64_t extra = 0;
    // Each call widens the rectangle by one, giving widths 20, 21, 22 and so on. The extra columns
    // lie beyond the 20-pixel source, so the coverage of the grid stays the same for all of them.
    const auto cover = [&] { return PixelRect{0, 0, gridSide + extra++, gridSide}; };
    for (SceneClassID vote : scene.votes)
        crops.push_back({0, 0, cover(), uniformGrid(vote), CropPrediction::Status::available});
    // These raise the covering count, and with it the majority a family needs, but cast no vote
    // because they have no grid.
    for (int k = 0; k < scene.coveringWithoutGrid; ++k)
        crops.push_back({0, 0, cover(), std::nullopt, CropPrediction::Status::inferenceFailed});
    for (const auto& [first, second] : scene.disagreeingTwins) {
        // Called once for the pair: a second call would give the twins different rectangles and
        // turn their disagreement into two ordinary votes.
        const PixelRect shared = cover();
        crops.push_back({0, 0, shared, uniformGrid(first), CropPrediction::Status::available});
        crops.push_back({0, 0, shared, uniformGrid(second), CropPrediction::Status::available});
    }
    return crops;
}

// Grid and source have the same size, so a grid pixel is a source pixel and no scaling enters the
// expected numbers.
Resolution resolveUniform(const UniformScene& scene)
{
    return resolveVotes(uniformGrid(scene.fullClass), cropsOf(scene), gridSide, gridSide, gridSide, gridSide);
}

// What the vote leaves at one pixel.
struct PixelOutcome {
    // The votes and the flag are independent: a sand pixel under votes 192, 192, 154 keeps its
    // class, unflagged, yet carries 3 votes. Zero votes beside a set family mean that a family won
    // but the class step settled nothing.
    SceneClassID resolved;
    bool overrode;
    int winningVotes, voteMargin;
    std::optional<RVSceneFamily> family;
    int familyVotes, familyMargin;

    // Comparing whole outcomes lets one assertion check all seven values, and the printer below
    // makes a failed case readable in the test log.
    friend bool operator==(const PixelOutcome&, const PixelOutcome&) = default;
    friend std::ostream& operator<<(std::ostream& out, const PixelOutcome& o)
    {
        return out << "class " << o.resolved << (o.overrode ? " overridden" : "") << ", votes " << o.winningVotes
                   << " margin " << o.voteMargin << ", family "
                   << (o.family ? std::string(description(*o.family)) : "none") << " votes " << o.familyVotes
                   << " margin " << o.familyMargin;
    }
};

// The arrays run in parallel, one entry per pixel, row by row, so p is y × width + x in each of
// them.
PixelOutcome outcomeAt(const Resolution& r, std::size_t p)
{
    return {r.resolvedClassIDs[p], bool(r.cropOverrode[p]),  r.winningVotes[p],
            r.voteMargins[p],      r.winningFamilies[p],    r.familyWinningVotes[p],
            r.familyVoteMargins[p]};
}

// A family wins with at least 2 votes and more than half of the covering geometries. A named
// family then hands over its top class only if that class is untied and has more than half of the
// family's votes: 155 with 2 of 4 fails, 197 with 2 of 3 passes. In that last case the stored
// numbers are the family's 3 and 3, not the 2 votes of the class itself.
TEST(ResolveVotes, EveryDecisionOfTheVote)
{
    using F = RVSceneFamily;
    const std::optional<F> none;
    // The outcome column reads: class, overridden, class votes, class margin, family, family
    // votes, family margin. A margin is the lead over the runner-up, so votes 192, 192, 192, 5
    // give land 3 votes and a margin of 2.
    const struct {
        const char* name;
        UniformScene scene;
        PixelOutcome outcome;
    } cases[] = {
        // Covering and the family vote.
        {"one covering crop: the full-frame class, no family", {154, {192}}, {154, false, 0, 0, none, 0, 0}},
        {"sky and land, one vote each: no family reaches 2", {184, {187, 192}}, {184, false, 0, 0, none, 0, 0}},
        {"two of four votes: 2 × 2 is not above 4", {5, {192, 192, 155, 148}}, {5, false, 0, 0, none, 0, 0}},
        // The winning family is `other`.
        {"an unlabelled pixel takes the crops' one object class", {0, {5, 5, 5}}, {5, true, 3, 3, F::other, 3, 3}},
        {"an unlabelled pixel keeps its class when the crops name only unlabelled ones", {0, {12, 12, 12}},
         {0, false, 3, 0, F::other, 3, 3}},
        {"a full-frame object the crops confirm gets the vote numbers", {5, {5, 5, 44}},
         {5, false, 2, 1, F::other, 3, 3}},
        {"a full-frame object keeps its class against another object", {5, {44, 44, 44}},
         {5, false, 3, 0, F::other, 3, 3}},
        {"a full-frame object without a clear class majority", {5, {44, 44, 16, 9}}, {5, false, 0, 0, F::other, 4, 4}},
        {"a named-family pixel becomes the object the crops see", {154, {5, 5, 5}}, {5, true, 3, 3, F::other, 3, 3}},
        {"a named-family pixel when the object lacks a majority", {154, {5, 5, 44, 16, 9}},
         {154, false, 0, 0, F::other, 5, 5}},
        {"a named-family pixel when the crops' top class is no object", {154, {12, 12, 12}},
         {154, false, 0, 0, F::other, 3, 3}},
        // A named family wins.
        {"a pixel of the winning family keeps its class with the family's votes", {154, {192, 192, 154}},
         {154, false, 3, 3, F::land, 3, 3}},
        // (The full-frame tree is vetoed before the vote, as two water votes contradict it; the sea
        // comes by the vote all the same.)
        {"sea, sea, tree over full-frame tree: sea", {184, {155, 155, 184}}, {155, true, 2, 1, F::water, 2, 1}},
        {"sea, sea, tree over full-frame sky: sea", {187, {155, 155, 184}}, {155, true, 2, 1, F::water, 2, 1}},
        {"two top classes of the winner: nothing", {187, {155, 148, 155, 148}}, {187, false, 0, 0, F::water, 4, 4}},
        {"a top class without half the family's votes: nothing", {187, {155, 155, 148, 178}},
         {187, false, 0, 0, F::water, 4, 4}},
        {"an unassigned pixel takes the winner's top class", {0, {192, 192, 192}}, {192, true, 3, 3, F::land, 3, 3}},
        {"a pixel with no class takes it too", {noSceneClass, {197, 197, 191}}, {197, true, 3, 3, F::builtEnvironment, 3, 3}},
        {"a large object region becomes land by a land vote", {5, {192, 192, 192}}, {192, true, 3, 3, F::land, 3, 3}},
        {"a large region of protected class 1 stays", {1, {192, 192, 192}}, {1, false, 0, 0, F::land, 3, 3}},
        {"a large region of protected class 9 stays", {9, {184, 184, 193}}, {9, false, 0, 0, F::vegetation, 3, 3}},
        {"a large object region the crops also name stays", {5, {192, 192, 192, 5}}, {5, false, 0, 0, F::land, 3, 2}},
        {"a large object region is not sky's to take", {5, {187, 187, 187}}, {5, false, 0, 0, F::sky, 3, 3}},
        {"a large object region is not water's to take", {5, {155, 155, 155}}, {5, false, 0, 0, F::water, 3, 3}},
        // Geometries.
        {"crops of one rectangle that disagree cast no vote", {187, {155, 155}, 0, {{184, 187}}},
         {155, true, 2, 2, F::water, 2, 2}},
        {"…and still cover: 2 votes of 4 covering pass nothing", {187, {155, 155}, 1, {{184, 187}}},
         {187, false, 0, 0, none, 0, 0}},
    };
    for (const auto& c : cases) {
        const Resolution r = resolveUniform(c.scene);
        // Pixel (3, 10) stands for the frame, since every pixel sees the same classes. Object
        // regions here span all 400 pixels, which is why the rule for large regions applies to
        // them and the one for specks does not.
        EXPECT_EQ(outcomeAt(r, 10 * gridSide + 3), c.outcome) << c.name;
    }
}

TEST(ResolveVotes, RawCropEvidenceCountsGeometries)
{
    // Covering is 7 votes + 1 crop without a grid + 1 twin pair = 9, and valid is 7. The twins 155
    // and 148 are both water, yet their pair still casts no vote: geometries must agree on the
    // class, not merely on the family.
    UniformScene scene{184, {155, 155, 148, 178, 16, 184, 187}, 1, {{155, 148}}};
    const Resolution r = resolveUniform(scene);
    // After covering and valid come the counts per class, here adding up to the 7 valid votes. The
    // sea count is 2; it would be 3 if the twin's 155 were counted.
    const RVSceneRawCropEvidence expected{9, 7, 2, 1, 1, 1, 1, 1};
    EXPECT_EQ(r.rawCropEvidence[0], expected);
    EXPECT_EQ(r.rawCropEvidence[gridSide * gridSide - 1], expected);
}

TEST(ResolveVotes, CountsAreCappedAt255)
{
    // 300 geometries over a 2 × 2 grid, all voting sea: every stored count stops at 255.
    std::vector<CropPrediction> crops;
    // Widths 2 to 301 make 300 distinct rectangles; with one shared rectangle they would count as
    // a single geometry and never reach the cap. Wrapped to eight bits, 300 would become 44.
    for (std::int64_t k = 0; k < 300; ++k)
        crops.push_back({0, k, {0, 0, 2 + k, 2}, uniformGrid(155), CropPrediction::Status::available});
    const Resolution r = resolveVotes(uniformGrid(187), crops, 2, 2, 2, 2);
    EXPECT_EQ(r.rawCropEvidence[3], (RVSceneRawCropEvidence{255, 255, 255, 0, 0, 0, 0, 0}));
    EXPECT_EQ(r.familyWinningVotes[3], 255);
    EXPECT_EQ(r.familyVoteMargins[3], 255);
    EXPECT_EQ(r.winningVotes[3], 255);
    EXPECT_EQ(r.voteMargins[3], 255);
    EXPECT_EQ(r.resolvedClassIDs[3], 155);
}

TEST(ResolveVotes, AnOverrideTheCleanUpTakesBackIsNoOverride)
{
    // Two crops over two pixels of a sky grid name object 5 with 2 votes: the vote overrides, the
    // clean-up takes the small weak region back, and the flag goes with it.
    std::vector<CropPrediction> crops;
    // The heights 1 and 2 keep the rectangles distinct. Only row 5 lies under both crops; row 6
    // has a single vote, below the 2 a family needs, so the overridden region is just two pixels.
    for (std::int64_t k = 0; k < 2; ++k)
        crops.push_back({0, k, {5, 5, 2, 1 + k}, uniformGrid(5), CropPrediction::Status::available});
    const Resolution r = resolveVotes(uniformGrid(187), crops, gridSide, gridSide, gridSide, gridSide);
    const std::size_t p = 5 * gridSide + 5;
    // The vote count outlives the clean-up, so a non-zero count must not be read as proof of an
    // override; only the flag tells that.
    EXPECT_EQ(r.winningVotes[p], 2) << "the vote did assign";
    EXPECT_EQ(r.resolvedClassIDs[p], 187);
    EXPECT_FALSE(r.cropOverrode[p]);
}

TEST(ResolveVotes, AConflictingTwinStillCountsOnceAsCovering)
{
    // One agreeing crop and one twin pair: the pair adds 1 to covering, not 2, and nothing to the
    // valid votes.
    const Resolution r = resolveUniform({184, {155}, 0, {{184, 187}}});
    EXPECT_EQ(r.rawCropEvidence[0].coveringGeometryVotes, 2);
    EXPECT_EQ(r.rawCropEvidence[0].validGeometryVotes, 1);
}

TEST(ResolveVotes, WithoutAFullFrameGridEveryFullClassIsMinus1)
{
    // With neither a grid nor crops the arrays still have 6 × 4 = 24 entries, holding no class,
    // zero evidence and no family. That differs from an empty size, which gives arrays of length
    // 0.
    const Resolution r = resolveVotes(std::nullopt, {}, 6, 4, 6, 4);
    EXPECT_EQ(r.fullClassIDs, std::vector<SceneClassID>(24, noSceneClass));
    EXPECT_EQ(r.resolvedClassIDs, std::vector<SceneClassID>(24, noSceneClass));
    EXPECT_EQ(r.cropOverrode, std::vector<bool>(24, false));
    EXPECT_EQ(r.rawCropEvidence, std::vector<RVSceneRawCropEvidence>(24));
    EXPECT_EQ(r.winningFamilies, std::vector<std::optional<RVSceneFamily>>(24));
}

TEST(ResolveVotes, AnEmptyGridOrSourceGivesEmptyArrays)
{
    const ClassGrid full = uniformGrid(5);
    // The tuples are grid width and height, then source width and height. A zero or negative side
    // in either pair is enough, even though a full-frame class is available.
    for (const auto& [w, h, sw, sh] : std::vector<std::array<std::int64_t, 4>>{{0, 4, 4, 4}, {4, 0, 4, 4}, {4, 4, 0, 4}, {4, 4, 4, -1}}) {
        const Resolution r = resolveVotes(full, {}, w, h, sw, sh);
        EXPECT_EQ(r, Resolution{}) << w << " " << h << " " << sw << " " << sh;
    }
}

TEST(ResolveVotes, TheFullFrameIsResampledByCellCentres)
{
    // Columns 0 to 3 sample ⌊(2i + 1) × 2 / 8⌋ = 0, 0, 1, 1, so each cell is doubled across. Going
    // down, the middle row falls exactly on the boundary and takes the lower cell, which is why 3,
    // 3, 4, 4 appears twice.
    const ClassGrid full{{1, 2, 3, 4}, 2, 2};
    const Resolution r = resolveVotes(full, {}, 4, 3, 4, 3);
    // Rows 0, 1, 2 of 3 sample rows 0, 1, 1 of 2 (⌊(2i + 1) × 2 / 6⌋).
    EXPECT_EQ(r.fullClassIDs, (std::vector<SceneClassID>{1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
}

TEST(ResolveVotes, CropCellsAreSampledInsideTheirRectangle)
{
    // Three crops over the right half of an 8 × 2 source, each a 2 × 1 grid: sand on its left
    // half, rock on its right.
    const ClassGrid halves{{154, 198}, 2, 1};
    std::vector<CropPrediction> crops;
    // The column is taken relative to the rectangle's left edge at 4: offsets 0 and 1 read cell 0,
    // offsets 2 and 3 read cell 1. Only the height varies, so the three geometries stay distinct
    // and still agree on where sand meets rock.
    for (std::int64_t k = 0; k < 3; ++k)
        crops.push_back({0, k, {4, 0, 4, 2 + k}, halves, CropPrediction::Status::available});
    const Resolution r = resolveVotes(uniformGrid(0), crops, 8, 2, 8, 2);
    EXPECT_EQ(r.resolvedClassIDs, (std::vector<SceneClassID>{0, 0, 0, 0, 154, 154, 198, 198,  //
                                                             0, 0, 0, 0, 154, 154, 198, 198}));
}

// The 3-pixel speck of an object class on a 600 × 300 grid (speck limit 4) under three geometries.
Resolution speckUnder(const std::vector<SceneClassID>& votes, std::int64_t speckLength)
{
    // 600 × 300 is 180,000 pixels, which keeps the speck limit at 4.
    constexpr std::int64_t width = 600, height = 300;
    ClassGrid full{std::vector<SceneClassID>(width * height, 192), width, height};  // mountain
    for (std::int64_t k = 0; k < speckLength; ++k)
        full.classIDs[std::size_t(150 * width + 300 + k)] = 5;
    std::vector<CropPrediction> crops;
    // The rectangles start at (280, 140) and are at least 40 × 20, so they contain the whole
    // speck, which starts at (300, 150), at either length tested.
    for (std::size_t k = 0; k < votes.size(); ++k)
        crops.push_back({0, std::int64_t(k), {280, 140, 40 + std::int64_t(k), 20}, uniformGrid(votes[k]),
                         CropPrediction::Status::available});
    return resolveVotes(full, crops, width, height, width, height);
}

TEST(ResolveVotes, SpecksOfObjectsGiveWayToAUnanimousVote)
{
    // The second pixel of the speck, inside the object for both lengths.
    const std::size_t speck = 150 * 600 + 301;
    const struct {
        const char* name;
        std::vector<SceneClassID> votes;
        std::int64_t length;
        SceneClassID resolved;
    } cases[] = {
        {"three sand votes over 3 pixels", {154, 154, 154}, 3, 154},
        {"two sand votes (V = 2)", {154, 154}, 3, 5},
        {"a 5-pixel object is no speck", {154, 154, 154}, 5, 5},
        {"a dissenting tree vote (R = 1)", {154, 154, 154, 184}, 3, 5},
    };
    // A speck gives way only if it has at most 4 pixels, at least 3 votes and no dissent. Two sand
    // votes, or three against one tree, would win the family vote but do not pass here.
    for (const auto& c : cases)
        EXPECT_EQ(speckUnder(c.votes, c.length).resolvedClassIDs[speck], c.resolved) << c.name;
}

// The mended fault: the large-region rule's overrides used to fail the refinement's
// admissibility test, so the whole refinement was rejected exactly when the rule fired.
TEST(ResolveVotes, LargeRegionOverridesPassTheRefinementChecks)
{
    const Resolution r = resolveUniform({5, {192, 192, 192}});
    // An assertion that stops the test, because without any override the checks below would say
    // nothing about overridden pixels.
    ASSERT_TRUE(std::all_of(r.cropOverrode.begin(), r.cropOverrode.end(), [](bool v) { return v; }));
    const auto table = RVSceneFamilyRefinement::classFamilyTable();
    // Covers all 400 pixels, so one inconsistent pixel anywhere fails the check.
    const RVSceneFamilyRefinement::PixelRange all{0, gridSide * gridSide};
    EXPECT_TRUE(RVSceneFamilyRefinement::familyVotesAreConsistent(all, r, table));
    EXPECT_TRUE(RVSceneFamilyRefinement::rawCropEvidenceIsConsistent(all, r, table));
    EXPECT_TRUE(RVSceneFamilyRefinement::inputIsValid(RVSceneImageFeatures::defaultRecord(gridSide, gridSide), r));
}

TEST(CropFamilyVotes, LeaveCropsWithoutAGridOut)
{
    const auto table = RVSceneFamilyRefinement::classFamilyTable();
    const CropFamilyVotes votes = cropFamilyVotes(cropsOf({0, {155, 148, 184, 187, 5}, 3, {{1, 2}}}), gridSide, gridSide,
                                                  gridSide, gridSide, table);
    // Six family counts per pixel, stored together. The test must stop on a wrong size, since the
    // slice below would otherwise read past the end.
    ASSERT_EQ(votes.familyCounts.size(), std::size_t(6 * gridSide * gridSide));
    EXPECT_EQ(votes.validGeometryCounts[0], 5);
    // The first pixel's counts add up to its 5 valid votes: water has 2 (155 and 148), vegetation,
    // sky and other have 1 each, land and built environment none. The three crops without a grid
    // and the disagreeing twins add nothing.
    EXPECT_EQ(std::vector<std::uint8_t>(votes.familyCounts.begin(), votes.familyCounts.begin() + 6),
              (std::vector<std::uint8_t>{1, 1, 0, 2, 1, 0}));
    EXPECT_TRUE(cropFamilyVotes({}, 0, 3, 3, 3, table).familyCounts.empty());
}

}  // namespace
}  // namespace quessel
