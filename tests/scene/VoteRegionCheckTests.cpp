// The region passes around the crop vote: the veto before it, the object region sizes during it
// and the clean-up after it.

#include <gtest/gtest.h>

#include "app/scene/ObjectComponents.h"
#include "app/scene/VoteRegionChecks.h"

namespace quessel {
namespace {

using namespace RVSceneAnalysis;
// Exercises three region passes with hand-made class maps: the veto that erases full-frame regions
// the crops contradict, the object region sizes, and the clean-up of the resolved map after the
// vote. Most cases place one region in a uniform field and move a single quantity, such as size,
// votes or contact with an edge, across its limit. This table gives the family of each class id
// and goes into the passes, which judge regions by family as well as by class. CleanUpGrid keeps
// the clean-up's five arrays at the same length; on a given pixel setFull comes before override,
// since it resets the resolved class.
const auto voteRegionFamilyTable = RVSceneFamilyRefinement::classFamilyTable();

TEST(RegionLimits, FollowTheGridSize)
{
    // Area limits round down and have a floor. For landOrWater, 768 × 768 = 589,824 pixels over
    // 40,000 is 14.7 and gives 14, while 400 × 400 gives 4 and is raised to 6. The region limits
    // follow the unit: a unit of 4 gives 4 × 4 = 16 for objects and four times that, 64, for sky.
    // At a unit of 1 they stay at 4 and 16.
    const struct {
        std::int64_t width, height;
        RegionLimits limits;
    } cases[] = {
        {400, 400, {6, 6, 8, 2, 2, 4, 16}},            // n 160,000; s 400
        {500, 400, {6, 6, 8, 2, 2, 4, 16}},            // n 200,000
        {600, 400, {6, 6, 8, 2, 2, 4, 16}},            // n 240,000: land, water and sky past their floor
        {768, 512, {8, 9, 13, 2, 2, 4, 16}},           // n 393,216
        {768, 768, {13, 14, 19, 4, 4, 16, 64}},        // s 768
        {100, 50, {6, 6, 8, 1, 2, 4, 16}},
    };
    for (const auto& c : cases) {
        const RegionLimits l = RegionLimits::forGrid(c.width, c.height);
        EXPECT_EQ(l.builtOrVegetation, c.limits.builtOrVegetation) << c.width << "×" << c.height;
        EXPECT_EQ(l.landOrWater, c.limits.landOrWater) << c.width << "×" << c.height;
        EXPECT_EQ(l.sky, c.limits.sky) << c.width << "×" << c.height;
        EXPECT_EQ(l.regionUnit, c.limits.regionUnit) << c.width << "×" << c.height;
        EXPECT_EQ(l.edgeSpanLimit, c.limits.edgeSpanLimit) << c.width << "×" << c.height;
        EXPECT_EQ(l.objectRegionLimit, c.limits.objectRegionLimit) << c.width << "×" << c.height;
        EXPECT_EQ(l.skyRegionLimit, c.limits.skyRegionLimit) << c.width << "×" << c.height;
    }
    // 240,000 / 40,000 is exactly 6 and 270,000 / 40,000 is 6.75, so growing past the floor does
    // not change the limit until the next whole number.
    EXPECT_EQ(RegionLimits::forGrid(600, 400).landOrWater, 6);
    EXPECT_EQ(RegionLimits::forGrid(600, 450).landOrWater, 6);   // 270,000 / 40,000
    EXPECT_EQ(RegionLimits::forGrid(600, 450).builtOrVegetation, 6);
}

// ---- The veto ----

// A 10 × 10 full-frame map with a 20-pixel region (rows 2 and 3) of `regionClass` in a field of
// object class 5, and crop counts given per pixel of the region.
struct VetoCase {
    const char* name;
    SceneClassID regionClass;
    int multiPixels;                 // region pixels seen by more than one geometry
    RVSceneFamily contrary;          // the family voted against the region…
    int contraryPixels;              // …with more than one vote at this many pixels
    int ownPixels;                   // pixels with more than one vote for the region's own family
    bool erased;
};

TEST(VetoUnconfirmedFullFrameRegions, ErasesRegionsTheCropsConsistentlyContradict)
{
    using F = RVSceneFamily;
    // The region has N = 20 pixels, so the shares fall on whole numbers: 0.3 N is 6 and N / 2 is
    // 10. Six contrary pixels erase it and five do not, six pixels with its own family's votes
    // save it, and at least ten must have been seen by more than one geometry. All three limits
    // are inclusive.
    const VetoCase cases[] = {
        {"buildings voted land everywhere", 197, 20, F::land, 20, 0, true},
        {"land voted water", 154, 20, F::water, 20, 0, true},
        {"vegetation voted sky", 184, 20, F::sky, 20, 0, true},
        {"contrary at exactly 0.3 N", 197, 20, F::land, 6, 0, true},
        {"contrary below 0.3 N", 197, 20, F::land, 5, 0, false},
        {"own votes at 0.3 N keep it", 197, 20, F::land, 20, 6, false},
        {"own votes below 0.3 N", 197, 20, F::land, 20, 5, true},
        {"multi at N / 2", 197, 10, F::land, 20, 0, true},
        {"multi below N / 2", 197, 9, F::land, 20, 0, false},
        {"votes for `other` are no contradiction", 197, 20, F::other, 20, 0, false},
        {"sky is never vetoed", 187, 20, F::land, 20, 0, false},
        {"water is never vetoed", 155, 20, F::land, 20, 0, false},
        {"objects are never vetoed", 44, 20, F::land, 20, 0, false},
    };
    for (const VetoCase& c : cases) {
        std::vector<SceneClassID> full(100, 5);
        // Family counts hold six entries a pixel, so the count of family f at pixel p is at 6 p +
        // f; valid counts hold one entry a pixel.
        std::vector<std::uint8_t> familyCounts(600, 0), validCounts(100, 0);
        for (int k = 0; k < 20; ++k) {
            const std::size_t p = std::size_t(20 + k);
            full[p] = c.regionClass;
            // Three geometries count as more than one, a single one does not. The contrary and own
            // votes below are set to 2 for the same reason, as one vote alone would not count.
            validCounts[p] = k < c.multiPixels ? 3 : 1;
            if (k < c.contraryPixels)
                familyCounts[6 * p + rawValue(c.contrary)] = 2;
            if (k < c.ownPixels)
                familyCounts[6 * p + rawValue(voteRegionFamilyTable[std::size_t(c.regionClass)])] = 2;
        }
        std::vector<SceneClassID> vetoed = full;
        // The veto edits the map in place and returns the number of pixels it erased. Pixel 25
        // lies inside the region and pixel 0 in the surrounding field, which must keep its class.
        const std::int64_t erased = vetoUnconfirmedFullFrameRegions(vetoed, familyCounts, validCounts, 10, 10, voteRegionFamilyTable);
        EXPECT_EQ(erased, c.erased ? 20 : 0) << c.name;
        EXPECT_EQ(vetoed[25], c.erased ? noSceneClass : c.regionClass) << c.name;
        EXPECT_EQ(vetoed[0], 5) << c.name;
    }
}

TEST(VetoUnconfirmedFullFrameRegions, RegionsAreWholeFamiliesNotClasses)
{
    // Land of two classes side by side is one region: 10 pixels voted water, 10 not.
    std::vector<SceneClassID> full(100, 5);
    std::vector<std::uint8_t> familyCounts(600, 0), validCounts(100, 3);
    for (std::size_t p = 20; p < 40; ++p) {
        // Row 2 gets class 154 and row 3 class 192, both land, and the water votes cover row 2
        // alone. Regions split by class would lose 10 pixels, whereas one region of the family
        // loses all 20.
        full[p] = p < 30 ? 154 : 192;
        if (p < 30)
            familyCounts[6 * p + rawValue(RVSceneFamily::water)] = 2;
    }
    EXPECT_EQ(vetoUnconfirmedFullFrameRegions(full, familyCounts, validCounts, 10, 10, voteRegionFamilyTable), 20)
        << "10 contrary of 20 is at least 0.3 N";
}

TEST(VetoUnconfirmedFullFrameRegions, DoesNothingForArraysOfTheWrongLength)
{
    std::vector<SceneClassID> full(100, 197);
    const std::vector<SceneClassID> before = full;
    // Each call breaks one length: 599 counts where 6 × 100 are needed, 99 valid counts, a 10 × 9
    // grid for 100 classes, and a width of 0. The answer is 0 erased pixels and an untouched map,
    // with no partial work.
    std::vector<std::uint8_t> counts(600, 2), valid(100, 3), short6(599, 2), short1(99, 3);
    EXPECT_EQ(vetoUnconfirmedFullFrameRegions(full, short6, valid, 10, 10, voteRegionFamilyTable), 0);
    EXPECT_EQ(vetoUnconfirmedFullFrameRegions(full, counts, short1, 10, 10, voteRegionFamilyTable), 0);
    EXPECT_EQ(vetoUnconfirmedFullFrameRegions(full, counts, valid, 10, 9, voteRegionFamilyTable), 0);
    EXPECT_EQ(vetoUnconfirmedFullFrameRegions(full, counts, valid, 0, 10, voteRegionFamilyTable), 0);
    EXPECT_EQ(full, before);
}

// ---- Object region sizes ----

TEST(ObjectComponentSizes, TheVoteAndTheRefinementDifferAbove200)
{
    // 4 × 2: object 5 (two pixels), 6 surrounded by other classes, sky, -1, unlabelled 0, and an
    // id above 200 (two pixels).
    const std::vector<SceneClassID> map = {5, 5, 6, 187, -1, 0, 250, 250};
    // The result gives each pixel the size of its own region, and 0 where the pixel is no object.
    // The two functions differ just in the last two entries: the vote ignores id 250, while the
    // refinement counts it as a region of 2.
    EXPECT_EQ(RVSceneAnalysis::objectComponentSizes(map, 4, 2, voteRegionFamilyTable), (std::vector<std::int64_t>{2, 2, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(RVSceneFamilyRefinement::objectComponentSizes(map, 4, 2, voteRegionFamilyTable),
              (std::vector<std::int64_t>{2, 2, 1, 0, 0, 0, 2, 2}));
    // Six cells for eight classes, or a width of 0, give an empty vector, which a caller can tell
    // from a map without objects, where the zeros have one entry a pixel.
    EXPECT_TRUE(RVSceneAnalysis::objectComponentSizes(map, 3, 2, voteRegionFamilyTable).empty());
    EXPECT_TRUE(RVSceneFamilyRefinement::objectComponentSizes(map, 0, 8, voteRegionFamilyTable).empty());
}

TEST(ObjectComponentSizes, CountFourConnectedRegionsOfOneClass)
{
    // Diagonal neighbours are separate regions; a ring of 5 is one region of 8.
    const std::vector<SceneClassID> map = {
        5, 1, 1, 1,  //
        1, 5, 1, 9,  //
        1, 1, 1, 9,  //
    };
    // The two 5s touch at a corner and count 1 each. The eight 1s link up around the middle 5,
    // through column 2 and the bottom row, so each of them reports 8, and the two 9s report 2.
    EXPECT_EQ(RVSceneAnalysis::objectComponentSizes(map, 4, 3, voteRegionFamilyTable), (std::vector<std::int64_t>{1, 8, 8, 8, 8, 1, 8, 2, 8, 8, 8, 2}));
}

// ---- The clean-up ----

struct CleanUpGrid {
    std::int64_t width, height;
    // The class maps before and after the crop vote. They start equal, and the clean-up judges a
    // pixel by how they differ as well as by its flag and votes.
    std::vector<SceneClassID> full, resolved;
    std::vector<bool> overrode;
    std::vector<std::uint8_t> votes, margins;

    // The later members are built from full, so this relies on full being declared ahead of them.
    // A fresh grid has no overrides and no votes: the crops said nothing.
    CleanUpGrid(std::int64_t w, std::int64_t h, SceneClassID background)
        : width(w), height(h), full(std::size_t(w * h), background), resolved(full), overrode(full.size(), false),
          votes(full.size(), 0), margins(full.size(), 0)
    {
    }
    std::size_t at(std::int64_t x, std::int64_t y) const { return std::size_t(y * width + x); }
    // Writes both maps, as for a pixel the crops left alone. It does not clear the override flag
    // or the votes, so it does not undo an earlier override completely.
    void setFull(std::int64_t x, std::int64_t y, SceneClassID id) { full[at(x, y)] = resolved[at(x, y)] = id; }
    // Changes the resolved class and records the vote behind it, but leaves the full-frame class
    // in place, because that is what the clean-up goes back to when it refuses the override.
    void override(std::int64_t x, std::int64_t y, SceneClassID id, std::uint8_t v, std::uint8_t m)
    {
        resolved[at(x, y)] = id;
        overrode[at(x, y)] = true;
        votes[at(x, y)] = v;
        margins[at(x, y)] = m;
    }
    // Returns a new map and leaves the grid as it was, so a test can compare the result with
    // resolved afterwards.
    std::vector<SceneClassID> cleaned() const
    {
        return cleanUpResolvedRegions(resolved, full, overrode, votes, margins, width, height, voteRegionFamilyTable);
    }
};

TEST(CleanUpResolvedRegions, UnconfirmedFullFrameFragmentsAreDropped)
{
    // The vegetation limit is 6 on both grids, so 5 pixels go and 6 stay. A fragment at the edge
    // is held to more: the 10-pixel sliver touches row 0 in one column and goes, although 10
    // pixels are enough inside the grid. The 8 pixels at the bottom touch the edge in two columns
    // and stay.
    const struct {
        const char* name;
        std::int64_t width, height;
        std::vector<std::pair<std::int64_t, std::int64_t>> fragment;  // of grass (193) in a field of objects
        bool confirmOne;
        bool dropped;
    } cases[] = {
        {"a 5-pixel grass island on 400 × 400 (limit 6)", 400, 400, {{200, 200}, {201, 200}, {202, 200}, {200, 201}, {201, 201}}, false, true},
        {"…confirmed by a vegetation vote of 2 with margin 1", 400, 400, {{200, 200}, {201, 200}, {202, 200}, {200, 201}, {201, 201}}, true, false},
        {"a 6-pixel island is at the limit", 400, 400, {{200, 200}, {201, 200}, {202, 200}, {200, 201}, {201, 201}, {202, 201}}, false, false},
        {"a 10-pixel sliver touching the top row in one column on 300 × 300", 300, 300,
         {{150, 0}, {150, 1}, {150, 2}, {150, 3}, {150, 4}, {150, 5}, {150, 6}, {150, 7}, {150, 8}, {150, 9}}, false, true},
        {"the same sliver away from every edge", 300, 300,
         {{150, 100}, {150, 101}, {150, 102}, {150, 103}, {150, 104}, {150, 105}, {150, 106}, {150, 107}, {150, 108}, {150, 109}}, false, false},
        {"a sliver of 12 touching the left edge is twice the limit", 300, 300,
         {{0, 100}, {0, 101}, {0, 102}, {0, 103}, {0, 104}, {0, 105}, {0, 106}, {0, 107}, {0, 108}, {0, 109}, {0, 110}, {0, 111}}, false, false},
        {"a sliver along two rows of the bottom edge spans 2", 300, 300,
         {{10, 299}, {11, 299}, {10, 298}, {11, 298}, {10, 297}, {11, 297}, {10, 296}, {11, 296}}, false, false},
    };
    for (const auto& c : cases) {
        CleanUpGrid grid(c.width, c.height, 5);
        for (const auto& [x, y] : c.fragment)
            grid.setFull(x, y, 193);
        if (c.confirmOne) {
            // Sets votes without an override flag, since the crops agreed with the full frame here
            // instead of changing it. One confirmed pixel is enough to save all five.
            grid.votes[grid.at(c.fragment[0].first, c.fragment[0].second)] = 2;
            grid.margins[grid.at(c.fragment[0].first, c.fragment[0].second)] = 1;
        }
        const std::vector<SceneClassID> cleaned = grid.cleaned();
        for (const auto& [x, y] : c.fragment)
            EXPECT_EQ(cleaned[grid.at(x, y)], c.dropped ? noSceneClass : 193) << c.name;
    }
}

TEST(CleanUpResolvedRegions, ADroppedFragmentKeepsItsCropOverrides)
{
    CleanUpGrid grid(400, 400, 5);
    // Four pixels of grass are under the limit of 6, so the fragment as a whole is dropped; what
    // differs is which of its pixels are cleared.
    for (std::int64_t x = 100; x < 104; ++x)
        grid.setFull(x, 100, 193);
    grid.override(101, 100, 155, 3, 3);  // the crops made this one sea
    grid.resolved[grid.at(102, 100)] = 154;  // …and this one's resolved class is of another family
    // Only the two end pixels still resolve to the fragment's own family, and those are cleared.
    // The third pixel has no override flag, so its resolved class alone is what keeps it.
    const std::vector<SceneClassID> cleaned = grid.cleaned();
    EXPECT_EQ(cleaned[grid.at(100, 100)], noSceneClass);
    EXPECT_EQ(cleaned[grid.at(101, 100)], 155);
    EXPECT_EQ(cleaned[grid.at(102, 100)], 154);
    EXPECT_EQ(cleaned[grid.at(103, 100)], noSceneClass);
}

// A crop-sky region of 12 pixels (3 rows × 4 columns) on 500 × 400 (unit 2, sky limit 16), votes 2
// and margins 1, over full-frame objects. A large block of full-frame sky lies against its right
// side (3 contacts); a fourth contact is a pixel of that block reaching under its bottom right.
std::vector<SceneClassID> skyRegion(std::int64_t top, int skyContacts)
{
    // Returns the cleaned classes of the region's top left and bottom right pixels, so a caller
    // can see that the region was decided as a whole.
    CleanUpGrid grid(500, 400, 5);
    for (std::int64_t y = top; y < top + 3; ++y)
        for (std::int64_t x = 200; x < 204; ++x)
            grid.override(x, y, 187, 2, 1);
    // The block starts at column 204, right beside the region's last column 203, which makes one
    // contact in each of its 3 rows. The start row is clipped so that a region at row 0 does not
    // index above the grid.
    for (std::int64_t y = std::max<std::int64_t>(top - 10, 0); y < top + 20; ++y)
        for (std::int64_t x = 204; x < 230; ++x)
            grid.setFull(x, y, 187);
    // This pixel is directly under the region's bottom right corner and beside the block, so it
    // joins the block and adds exactly one contact.
    if (skyContacts == 4)
        grid.setFull(203, top + 3, 187);
    const std::vector<SceneClassID> cleaned = grid.cleaned();
    return {cleaned[grid.at(200, top)], cleaned[grid.at(203, top + 2)]};
}

TEST(CleanUpResolvedRegions, WeakCropSkyIsTakenBack)
{
    // At 12 pixels the region is under the sky limit of 16, so it has to touch row 0 and also meet
    // enough full-frame sky. Either one alone is not enough. A region that is taken back gets the
    // full frame's class 5, not an unassigned one.
    const struct {
        const char* name;
        std::int64_t top;
        int skyContacts;
        SceneClassID kept;
    } cases[] = {
        {"away from row 0", 100, 3, 5},
        {"away from row 0 even with 4 contacts", 100, 4, 5},
        {"touching row 0 with 3 contacts with full-frame sky", 0, 3, 5},
        {"touching row 0 with 4 contacts (⌊12 / 3⌋)", 0, 4, 187},
    };
    for (const auto& c : cases)
        EXPECT_EQ(skyRegion(c.top, c.skyContacts), (std::vector<SceneClassID>{c.kept, c.kept})) << c.name;
}

TEST(CleanUpResolvedRegions, CropSkyNeverCutsHolesIntoSolidGround)
{
    // A full-frame mountain fills rows 0…9 of a 40 × 20 grid; the crops say sky over a 6 × 4 block
    // at its top. Sky stays where mountain pixels are not interior (row 0 and the block's rim
    // against the edge), and the mountain comes back inside.
    CleanUpGrid grid(40, 20, 5);
    for (std::int64_t y = 0; y < 10; ++y)
        for (std::int64_t x = 0; x < 40; ++x)
            grid.setFull(x, y, 192);
    // The block has 24 pixels, more than the sky limit of 16 that a 100 × 50 grid gets, with 3
    // votes and a margin of 2. It is therefore not weak sky; the solid ground under it is what
    // brings rows 1 to 3 back.
    for (std::int64_t y = 0; y < 4; ++y)
        for (std::int64_t x = 10; x < 16; ++x)
            grid.override(x, y, 187, 3, 2);
    const std::vector<SceneClassID> cleaned = grid.cleaned();
    for (std::int64_t y = 0; y < 4; ++y)
        for (std::int64_t x = 10; x < 16; ++x)
            EXPECT_EQ(cleaned[grid.at(x, y)], y == 0 ? 187 : 192) << x << "," << y;
}

TEST(CleanUpResolvedRegions, ObjectOverrides)
{
    const struct {
        const char* name;
        SceneClassID id;
        int pixels;
        std::uint8_t votes, margin;
        bool stays;
    } cases[] = {
        {"strong, 4 pixels (the object limit)", 44, 4, 2, 1, true},
        {"strong, 3 pixels with 2 votes", 44, 3, 2, 1, false},
        {"strong, 3 pixels with 3 votes", 44, 3, 3, 1, true},
        {"no margin", 44, 6, 3, 0, false},
        {"a single vote", 44, 6, 1, 1, false},
        {"an unlabelled class is no object", 12, 6, 3, 3, false},
    };
    for (const auto& c : cases) {
        CleanUpGrid grid(50, 50, 193);
        // Lays the pixels in one row, so they form a single connected region whose size is the
        // case's count. The field around them is full-frame grass, the class a refused override
        // returns to.
        for (int k = 0; k < c.pixels; ++k)
            grid.override(20 + k, 20, c.id, c.votes, c.margin);
        const std::vector<SceneClassID> cleaned = grid.cleaned();
        EXPECT_EQ(cleaned[grid.at(20, 20)], c.stays ? c.id : 193) << c.name;
    }
}

TEST(CleanUpResolvedRegions, ReturnsTheMapUnchangedForArraysOfTheWrongLength)
{
    CleanUpGrid grid(10, 10, 5);
    grid.setFull(3, 3, 193);  // a fragment the clean-up would drop
    // 99 votes for 100 pixels, and below it a height of 0: in both calls the resolved map must
    // come back as it went in, with the fragment still present.
    std::vector<std::uint8_t> shortVotes(99, 0);
    EXPECT_EQ(cleanUpResolvedRegions(grid.resolved, grid.full, grid.overrode, shortVotes, grid.margins, 10, 10, voteRegionFamilyTable),
              grid.resolved);
    EXPECT_EQ(cleanUpResolvedRegions(grid.resolved, grid.full, grid.overrode, grid.votes, grid.margins, 10, 0, voteRegionFamilyTable),
              grid.resolved);
    // The control for the two checks above: it shows that this grid does have something to clean,
    // so the unchanged maps come from the wrong lengths.
    EXPECT_NE(grid.cleaned(), grid.resolved) << "with the right lengths it does drop the fragment";
}

}  // namespace
}  // namespace quessel
