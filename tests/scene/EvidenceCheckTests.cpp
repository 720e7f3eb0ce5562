// The refinement's consistency checks: each failing rule shown by one row, and the admissibility
// of crop overrides.

#include <gtest/gtest.h>

#include <functional>

#include "app/scene/EvidenceChecks.h"

namespace quessel {
namespace {

using namespace RVSceneFamilyRefinement;
using RVSceneAnalysis::Resolution;
using F = RVSceneFamily;
// Passed to every check below; being const, it stays the same whichever tests run and in whatever
// order.
const auto evidenceFamilyTable = classFamilyTable();

// The votes of one pixel, as a table row writes them.
struct Pixel {
    // The defaults describe a pixel that keeps its full-frame class 5 with no override, no family
    // and no votes. Both consistency checks accept it as it stands, so a row needs to set only the
    // fields its rule is about.
    SceneClassID full = 5, res = 5;
    bool ov = false;
    // Winning votes and margin of the class; fwv and fvm below are the same pair for the family. A
    // margin is the lead over the runner-up, so votes minus margin gives the runner-up's votes: 3
    // votes with margin 1 mean a runner-up of 2.
    int wv = 0, vm = 0;
    // Without a value no family has won, and the family counts must then be zero too: a single
    // family vote beside an empty wf already fails the family check.
    std::optional<F> wf = std::nullopt;
    int fwv = 0, fvm = 0;
    RVSceneRawCropEvidence raw{};
};

// Spreads one pixel over the parallel arrays of a Resolution, one element each. Callers must
// therefore ask for pixel 0 or for the range {0, 1}; a larger range would read past the arrays
// unless more elements are appended first.
Resolution resolutionOf(const Pixel& p)
{
    Resolution r;
    r.fullClassIDs = {p.full};
    r.resolvedClassIDs = {p.res};
    r.cropOverrode = {p.ov};
    // The cast is required: the count is an int, and a braced list does not accept a narrowing
    // conversion to a byte. Test counts must stay within 0 to 255, or they would wrap and test
    // another number.
    r.winningVotes = {std::uint8_t(p.wv)};
    r.voteMargins = {std::uint8_t(p.vm)};
    r.winningFamilies = {p.wf};
    r.familyWinningVotes = {std::uint8_t(p.fwv)};
    r.familyVoteMargins = {std::uint8_t(p.fvm)};
    r.rawCropEvidence = {p.raw};
    return r;
}

// Raw evidence: covering, valid, sea, river, other water, class 16, tree, sky.
RVSceneRawCropEvidence raw(int cov, int val, int sea = 0, int river = 0, int otherWater = 0, int c16 = 0, int tree = 0)
{
    // The trailing 0 is the sky count, which has no parameter, so no row built through this helper
    // has sky votes.
    return {std::uint8_t(cov), std::uint8_t(val), std::uint8_t(sea), std::uint8_t(river), std::uint8_t(otherWater),
            std::uint8_t(c16), std::uint8_t(tree), 0};
}

// Full-frame tree turned to sea by sea, sea, tree (the vote's own example).
Pixel seaOverride() { return {184, 155, true, 2, 1, F::water, 2, 1, raw(3, 3, 2, 0, 0, 0, 1)}; }
// Sand kept by a unanimous land vote.
Pixel keptSand() { return {154, 154, false, 3, 3, F::land, 3, 3, raw(3, 3)}; }
// An unlabelled pixel the crops named object 5.
Pixel namedObject() { return {0, 5, true, 3, 3, F::other, 3, 3, raw(3, 3)}; }
// Mountain turned to tree by four tree votes.
Pixel treeOverride() { return {192, 184, true, 4, 4, F::vegetation, 4, 4, raw(4, 4, 0, 0, 0, 0, 4)}; }

// The pixel is held as a function so that a row can start from one of the valid pixels above,
// change a field or two in its own copy and return it, without affecting other rows.
struct Row {
    const char* name;
    std::function<Pixel()> pixel;
    bool consistent;
};

// The rows start from a pixel that passes and then break one relation, so a false result can be
// traced to that change. Some limits hold for one family only: 3 class votes against 2 family
// votes fail for a water override, while 5 against 4 pass for a tree override.
TEST(FamilyVotesAreConsistent, EachRuleFails)
{
    const Row rows[] = {
        {"the sea override", seaOverride, true},
        {"kept sand", keptSand, true},
        {"no family and no votes", [] { return Pixel{}; }, true},
        {"no family but 1 family vote", [] { Pixel p; p.fwv = 1; p.fvm = 1; return p; }, false},
        {"a margin above the votes", [] { Pixel p = keptSand(); p.fvm = 4; return p; }, false},
        {"a winner with 1 vote", [] { Pixel p = keptSand(); p.fwv = 1; p.fvm = 1; return p; }, false},
        {"a winner without a margin", [] { Pixel p = keptSand(); p.fvm = 0; return p; }, false},
        {"an override out of the winning family", [] { Pixel p = seaOverride(); p.res = 154; return p; }, false},
        {"an override with 1 class vote", [] { Pixel p = seaOverride(); p.wv = 1; p.vm = 1; return p; }, false},
        {"an override without a class margin", [] { Pixel p = seaOverride(); p.vm = 0; return p; }, false},
        {"a water override with more class than family votes", [] { Pixel p = seaOverride(); p.wv = 3; return p; }, false},
        {"a tree override with more class than family votes is no water", [] { Pixel p = treeOverride(); p.wv = 5; return p; }, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(familyVotesAreConsistent({0, 1}, resolutionOf(row.pixel()), evidenceFamilyTable), row.consistent) << row.name;
}

// The numbers in the comments group the rows by rule. Several rules compare the winner with what
// the raw counts allow: with 3 valid votes of which sea and river have 1 each, water holds two of
// three, so a land winner cannot be right. Where a rule has a limit, neighbouring rows sit on both
// sides of it.
TEST(RawCropEvidenceIsConsistent, EachRuleFails)
{
    // Two sums help when reading or adding rows. The rest is valid votes minus family votes: grass
    // with 4 of 5 leaves 1, too few for 2 water votes, while 4 of 6 leaves 2 and passes. The
    // runner-up is votes minus margin: 3 class votes with margin 2 leave a runner-up of 1, below 2
    // water votes, while margin 1 leaves 2 and passes. Majorities are strict: 3 class votes fail
    // against 6 covering geometries and pass against 5.
    const Row rows[] = {
        {"the sea override", seaOverride, true},
        {"kept sand", keptSand, true},
        {"a named object", namedObject, true},
        {"a tree override", treeOverride, true},
        {"nothing at all", [] { return Pixel{}; }, true},
        // 1: covering and valid votes.
        {"ten covering geometries", [] { Pixel p = keptSand(); p.raw.coveringGeometryVotes = 10; return p; }, false},
        {"more votes than geometries", [] { Pixel p = keptSand(); p.raw.validGeometryVotes = 4; return p; }, false},
        // 2: override and classes.
        {"an override that kept the class", [] { Pixel p = seaOverride(); p.full = 155; return p; }, false},
        {"no override but another class", [] { Pixel p = keptSand(); p.res = 192; return p; }, false},
        {"no override and no class", [] { Pixel p = keptSand(); p.res = -1; return p; }, true},
        // 3: class counts within the votes.
        {"more tree votes than votes", [] { Pixel p = keptSand(); p.raw.treeVotes = 4; return p; }, false},
        {"water, 16 and tree above the votes", [] { Pixel p = keptSand(); p.raw = raw(3, 3, 1, 1, 0, 1, 1); return p; }, false},
        // 4, 5: winning counts.
        {"class votes above the votes", [] { Pixel p = keptSand(); p.raw = raw(3, 2); return p; }, false},
        {"class votes without a family", [] { Pixel p{}; p.wv = 2; p.raw = raw(3, 3); return p; }, false},
        // 6: a clear majority names the family.
        {"two of three for water, won by land", [] { Pixel p = keptSand(); p.raw = raw(3, 3, 1, 1); return p; }, false},
        {"two of three for 16, won by land", [] { Pixel p = keptSand(); p.raw = raw(3, 3, 0, 0, 0, 2); return p; }, false},
        {"two of three for tree, won by land", [] { Pixel p = keptSand(); p.raw = raw(3, 3, 0, 0, 0, 0, 2); return p; }, false},
        // 7: an override needs its vote.
        {"an override without a family", [] { Pixel p = seaOverride(); p.wf = std::nullopt; p.fwv = p.fvm = 0; return p; }, false},
        {"an override with one class vote", [] { Pixel p = seaOverride(); p.wv = 1; return p; }, false},
        // 8a: the family's share.
        {"water won with fewer family votes than water votes", [] { Pixel p = seaOverride(); p.raw.otherWaterVotes = 1; p.raw.validGeometryVotes = 3; p.raw.treeVotes = 0; return p; }, false},
        {"land won without a majority of the geometries", [] { Pixel p = keptSand(); p.raw.coveringGeometryVotes = 6; return p; }, false},
        // 8b: the runner-up.
        {"a runner-up above the other votes", [] { Pixel p = keptSand(); p.fvm = 1; p.vm = 1; return p; }, false},
        {"all votes the winner's but a margin below them", [] { Pixel p = keptSand(); p.raw = raw(4, 4); p.fwv = 4; p.wv = 4; p.fvm = 3; p.vm = 3; return p; }, false},
        {"others voted, yet the margin is all the winner's votes", [] { Pixel p = keptSand(); p.raw = raw(9, 9); p.fwv = p.wv = 5; p.fvm = p.vm = 5; return p; }, false},
        // 8c: family-specific counts.
        {"other won with fewer votes than its 16 votes", [] { Pixel p = namedObject(); p.res = 16; p.raw = raw(5, 5, 0, 0, 0, 4); p.fwv = 3; p.fvm = 1; p.wv = 3; p.vm = 1; return p; }, false},
        {"grass kept by vegetation with water votes the rest cannot hold", [] { return Pixel{193, 193, false, 4, 3, F::vegetation, 4, 3, raw(5, 5, 2, 0, 0, 0, 2)}; }, false},
        {"…and with a rest that holds them", [] { return Pixel{193, 193, false, 4, 2, F::vegetation, 4, 2, raw(6, 6, 2, 0, 0, 0, 2)}; }, true},
        {"land's runner-up below the tree votes", [] { Pixel p = keptSand(); p.raw = raw(5, 5, 0, 0, 0, 0, 2); p.fwv = p.wv = 3; p.fvm = p.vm = 2; return p; }, false},
        // 8d: class and family numbers of a named family agree.
        {"kept sand with class votes other than the family's", [] { Pixel p = keptSand(); p.wv = 2; p.vm = 2; return p; }, false},
        {"kept sand with another margin", [] { Pixel p = keptSand(); p.raw = raw(4, 4, 0, 0, 0, 0, 1); p.fwv = p.wv = 3; p.fvm = 2; p.vm = 1; return p; }, false},
        // 9a: water overrides.
        {"a river override with one river vote", [] { Pixel p = seaOverride(); p.res = 148; return p; }, false},
        {"a river override with 2 of 4 water votes", [] { Pixel p = seaOverride(); p.res = 148; p.raw = raw(5, 5, 2, 2, 0, 0, 1); p.fwv = p.wv = 4; p.fvm = p.vm = 3; return p; }, false},
        {"a river override with 2 river votes of 3", [] { Pixel p = seaOverride(); p.res = 148; p.raw = raw(5, 5, 1, 2, 0, 0, 2); p.fwv = p.wv = 3; p.fvm = p.vm = 1; return p; }, true},
        // 9b: tree overrides.
        {"a tree override with half the family's votes for tree", [] { Pixel p = treeOverride(); p.raw = raw(4, 4, 0, 0, 0, 0, 2); return p; }, false},
        // 9d: object overrides.
        {"an override into an unlabelled class", [] { Pixel p = namedObject(); p.res = 12; return p; }, false},
        {"an override into 16 with all 16 votes", [] { Pixel p = namedObject(); p.res = 16; p.raw = raw(3, 3, 0, 0, 0, 3); return p; }, true},
        {"an override into 16 with other 16 votes", [] { Pixel p = namedObject(); p.res = 16; p.raw = raw(3, 3, 0, 0, 0, 2); return p; }, false},
        {"an object override with 16 votes beside it", [] { Pixel p = namedObject(); p.raw = raw(3, 3, 0, 0, 0, 1); return p; }, false},
        {"an object override with class votes of half the geometries", [] { return Pixel{0, 5, true, 3, 2, F::other, 4, 4, raw(6, 4)}; }, false},
        {"…and of more than half", [] { return Pixel{0, 5, true, 3, 2, F::other, 4, 4, raw(5, 4)}; }, true},
        {"an object override with water votes above the runner-up class", [] { return Pixel{0, 5, true, 3, 2, F::other, 3, 1, raw(5, 5, 2)}; }, false},
        {"…and with a runner-up class of as many votes", [] { return Pixel{0, 5, true, 3, 1, F::other, 3, 1, raw(5, 5, 2)}; }, true},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports every
    // wrong row, each by its name.
    for (const Row& row : rows)
        EXPECT_EQ(rawCropEvidenceIsConsistent({0, 1}, resolutionOf(row.pixel()), evidenceFamilyTable), row.consistent) << row.name;
}

// Ranges are half open: {a, b} reads pixels a to b - 1. The test shows this with an empty range
// over a bad pixel, then with ranges that leave out, include or start at the bad one.
TEST(ConsistencyChecks, AnEmptyRangePassesAndTheFirstFailingPixelEndsIt)
{
    Resolution r = resolutionOf(keptSand());
    // One pixel that breaks both checks, so it serves for either: 10 covering geometries fail the
    // raw evidence check, and a family margin of 9 above 3 family votes fails the family check.
    const Resolution bad = resolutionOf([] { Pixel p = keptSand(); p.raw.coveringGeometryVotes = 10; p.fvm = 9; return p; }());
    // The only pixel is bad, so true can come only from the range being empty and the pixel not
    // being judged.
    EXPECT_TRUE(familyVotesAreConsistent({0, 0}, bad, evidenceFamilyTable));
    EXPECT_TRUE(rawCropEvidenceIsConsistent({0, 0}, bad, evidenceFamilyTable));
    // Two pixels: a good one, then the bad one; the range decides which are read.
    for (auto* array : {&r}) {
        // Each array that resolutionOf fills has to grow by one here. They are parallel, so
        // leaving one out would make index 1 read past its end in the checks below.
        array->fullClassIDs.push_back(bad.fullClassIDs[0]);
        array->resolvedClassIDs.push_back(bad.resolvedClassIDs[0]);
        array->cropOverrode.push_back(bad.cropOverrode[0]);
        array->winningVotes.push_back(bad.winningVotes[0]);
        array->voteMargins.push_back(bad.voteMargins[0]);
        array->winningFamilies.push_back(bad.winningFamilies[0]);
        array->familyWinningVotes.push_back(bad.familyWinningVotes[0]);
        array->familyVoteMargins.push_back(bad.familyVoteMargins[0]);
        array->rawCropEvidence.push_back(bad.rawCropEvidence[0]);
    }
    // The bad pixel now sits at index 1, just beyond this range, and must not influence the
    // result. Widening the range by one on the next line is all that turns it false.
    EXPECT_TRUE(rawCropEvidenceIsConsistent({0, 1}, r, evidenceFamilyTable));
    EXPECT_FALSE(rawCropEvidenceIsConsistent({0, 2}, r, evidenceFamilyTable));
    // Starts at the bad pixel, which shows that the first number is honoured as an index and not
    // taken as 0.
    EXPECT_FALSE(familyVotesAreConsistent({1, 2}, r, evidenceFamilyTable));
}

// ---- Admissibility ----

TEST(CropOverrideIsAdmissible, OnlyObjectsTurnedIntoANamedFamilyNeedAReason)
{
    // Half of this is 196'608, the size at which the large-region rule starts to apply; the row
    // with n / 2 - 1, or 196'607, is refused.
    constexpr std::int64_t n = 393'216;  // 768 × 512: specks up to 7 pixels
    const struct {
        const char* name;
        // Rows give the leading fields of Pixel in order and leave the rest at their defaults.
        // With {5, 5} that means no override at all; raw evidence stays at its default in every
        // row, so the results differ without it.
        Pixel pixel;
        // Size of the full-frame object the pixel belongs to. The value 100'000 lies between the
        // two limits, far above a speck of 7 and below half the frame, so rows using it are
        // admissible for another reason than size.
        std::int64_t objectSize;
        // False withdraws the family votes as a reason: the 7-pixel speck that passes with
        // unanimous votes is refused once this is off, with nothing else changed.
        bool familyEvidence;
        bool admissible;
    } rows[] = {
        {"no override", {5, 5}, 100'000, true, true},
        {"a full-frame pixel of a named family", {184, 155, true, 3, 3, F::water, 3, 3}, 0, true, true},
        {"a full-frame pixel of no class", {-1, 155, true, 3, 3, F::water, 3, 3}, 0, true, true},
        {"an unlabelled full-frame pixel", {0, 155, true, 3, 3, F::water, 3, 3}, 0, true, true},
        {"an object into an object", {5, 44, true, 3, 3, F::other, 3, 3}, 100'000, true, true},
        {"an object into an id above 200", {5, 250, true, 3, 3, F::other, 3, 3}, 100'000, true, true},
        {"an object speck of 7 into sea, unanimous of 3", {5, 155, true, 3, 3, F::water, 3, 3}, 7, true, true},
        {"…of 8 pixels", {5, 155, true, 3, 3, F::water, 3, 3}, 8, true, false},
        {"…with a dissenting family", {5, 155, true, 3, 2, F::water, 3, 2}, 7, true, false},
        {"…with 2 votes", {5, 155, true, 2, 2, F::water, 2, 2}, 7, true, false},
        {"…without family evidence", {5, 155, true, 3, 3, F::water, 3, 3}, 7, false, false},
        {"half the frame into land (the large-region rule)", {5, 192, true, 3, 3, F::land, 3, 3}, n / 2, true, true},
        {"half the frame into buildings, not unanimous", {5, 197, true, 3, 1, F::builtEnvironment, 3, 1}, n / 2, true, true},
        {"just under half the frame into land", {5, 192, true, 3, 3, F::land, 3, 3}, n / 2 - 1, true, false},
        {"half the frame of protected class 1", {1, 192, true, 3, 3, F::land, 3, 3}, n / 2, true, false},
        {"half the frame of protected class 9", {9, 184, true, 3, 3, F::vegetation, 3, 3}, n / 2, true, false},
        {"half the frame into water", {5, 155, true, 3, 3, F::water, 3, 3}, n / 2, true, false},
        {"half the frame into sky", {5, 187, true, 3, 3, F::sky, 3, 3}, n / 2, true, false},
        {"half the frame into a class of another family than the winner", {5, 192, true, 3, 3, F::vegetation, 3, 3}, n / 2, true, false},
    };
    for (const auto& row : rows) {
        const Resolution r = resolutionOf(row.pixel);
        // A single entry is enough because the call asks about pixel 0. The frame's pixel count is
        // passed separately as n, which lets a Resolution of one pixel be judged as part of a 768
        // × 512 frame.
        const std::vector<std::int64_t> sizes = {row.objectSize};
        EXPECT_EQ(cropOverrideIsAdmissible(0, r, evidenceFamilyTable, row.familyEvidence, sizes, n), row.admissible) << row.name;
    }
}

// The speck limit depends on the frame size. A unanimous sea override passes with 7 pixels in the
// larger frame above, but at 199'999 pixels 4 pass and 5 are refused.
TEST(CropOverrideIsAdmissible, SpecksBelow200000PixelsAreAtMost4)
{
    // The same votes as the passing speck row above, so only the frame and object sizes can
    // account for a different answer.
    const Resolution r = resolutionOf({5, 155, true, 3, 3, F::water, 3, 3});
    EXPECT_TRUE(cropOverrideIsAdmissible(0, r, evidenceFamilyTable, true, std::vector<std::int64_t>{4}, 199'999));
    EXPECT_FALSE(cropOverrideIsAdmissible(0, r, evidenceFamilyTable, true, std::vector<std::int64_t>{5}, 199'999));
}

}  // namespace
}  // namespace quessel
