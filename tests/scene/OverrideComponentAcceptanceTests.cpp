// Whether an override component keeps the crops' classes: each family's rule, a row on either side
// of each threshold it names.

#include <gtest/gtest.h>

#include <functional>

#include "app/scene/OverrideComponentAcceptance.h"

namespace quessel {
namespace {

using namespace RVSceneFamilyRefinement;
using F = RVSceneFamily;

// The proxy of most rows: 768 × 512 (s = 512: at least 3 pixels, large from 10).
constexpr std::int64_t width = 768, height = 512;

// A component of `count` pixels in a box of rows × columns whose top row is `top` (the centroid in
// its middle), flat neutral grey, with even colour and brightness and no votes.
ComponentEvidence component(F family, std::int64_t count, std::int64_t top, std::int64_t rows, std::int64_t columns)
{
    // Fields not set here keep the defaults of ComponentEvidence, among them the contact flags and
    // the vote figures. A row that needs a component touching an edge or the trusted core has to
    // set that flag itself; nothing derives it from the box.
    ComponentEvidence e;
    e.family = family;
    // The count and the box are independent arguments, and their ratio is how full the box is: 20
    // pixels in 2 × 10 fill it, 40 in 10 × 8 fill half. A row that later changes only one of them
    // changes the fill too.
    e.count = count;
    e.minimumRow = top;
    // Box bounds are inclusive, hence the minus one: 2 rows from row 400 end at row 401, and 10
    // columns from column 100 end at column 109.
    e.maximumRow = top + rows - 1;
    e.minimumColumn = 100;
    e.maximumColumn = 100 + columns - 1;
    // The middle of the inclusive rows: 400 with 2 rows gives 400.5. It is a plain field from here
    // on, so a row can move the centroid across a threshold without moving the box.
    e.centroidRow = double(top) + double(rows - 1) / 2;
    e.meanLuma = 0.4;
    e.meanSaturation = 0.02;
    // Equal thirds leave no green or blue excess, so the colour rules stay out of play until a row
    // calls setChroma.
    e.meanChromaR = e.meanChromaG = e.meanChromaB = 1.0 / 3.0;
    // This variance and the next are well inside the even range. Rows that need uneven colour
    // raise this one to 0.011 or more, and those that need uneven brightness raise the other to
    // 0.19.
    e.chromaVariance = 0.001;
    e.logLumaVariance = 0.05;
    return e;
}

// Overwrites the three chroma means in place and normalises nothing, so the caller passes shares
// that already add up to 1, as 0.3, 0.3 and 0.4 do. Saturation is a separate field and stays as it
// was.
void setChroma(ComponentEvidence& e, double r, double g, double b)
{
    e.meanChromaR = r;
    e.meanChromaG = g;
    e.meanChromaB = b;
}

// Sets the three vote figures together, since a strong vote is judged on more than one of them.
// The dominant class and its fraction are left alone; rows about confirmed water set those
// themselves.
void setStrongVote(ComponentEvidence& e)
{
    // On the edge of what counts as strong: a vegetation row that lowers only this to 0.89 is
    // rejected, while the same component with 0.9 is kept.
    e.strongConsensusFraction = 0.9;
    e.meanWinningVotes = 3;
    e.meanVoteMargin = 1.5;
}

// One case of a table: how to build the evidence and the verdict expected for it.
struct AcceptanceRow {
    // Printed when the row fails. A name that opens with "…" varies the case named in full above
    // it, so moving such a row away from its group makes the name meaningless.
    const char* name;
    // A function rather than a value, so that a row can name a builder such as land directly or
    // wrap one in a lambda that edits its own copy. Edits in one row cannot leak into another.
    std::function<ComponentEvidence()> evidence;
    bool accepted;
};

// Judges the rows on one frame size, by default the 768 × 512 proxy. The row positions are chosen
// for that height: a centroid limit of 0.24 is row 122.88 there and would fall elsewhere on
// another frame.
void expectRows(std::initializer_list<AcceptanceRow> rows, std::int64_t w = width, std::int64_t h = height)
{
    // EXPECT_EQ does not stop the loop, so one run reports every row that has the wrong verdict,
    // each by its name.
    for (const AcceptanceRow& row : rows)
        EXPECT_EQ(acceptsComponent(row.evidence(), w, h), row.accepted) << row.name;
}

// Other and sky have no further rule to fail, so the pixel count alone decides these rows. That
// two pixels are rejected even for them shows that the size test precedes the family's rule.
TEST(AcceptsComponent, TheSizeTestComesFirstThenOtherAndSkyStay)
{
    expectRows({
        {"two pixels of other", [] { return component(F::other, 2, 10, 1, 2); }, false},
        {"two pixels of sky", [] { return component(F::sky, 2, 0, 1, 2); }, false},
        {"three pixels of other", [] { return component(F::other, 3, 10, 1, 3); }, true},
        {"three pixels of sky", [] { return component(F::sky, 3, 0, 1, 3); }, true},
    });
    // s = 1,024: at least 4 pixels.
    EXPECT_FALSE(acceptsComponent(component(F::sky, 3, 0, 1, 3), 1100, 1024));
    // One pixel more than the rejected component above, with the same family and top row, so the
    // minimum count alone separates the two.
    EXPECT_TRUE(acceptsComponent(component(F::sky, 4, 0, 1, 4), 1100, 1024));
}

// The helper lays the pixels in a single row at row 400, which is grounded on both frames (0.78 of
// 512, 0.5 of 800) and wider than tall. With even colour and no structure, only the count is left
// to decide.
TEST(AcceptsComponent, LargeCountFollowsTheShortSide)
{
    // Grounded, even land without structure is kept only when large: 10 pixels from s = 512 on,
    // 12 on 1,000 × 800 (800 / 64).
    const auto land = [](std::int64_t count) { return component(F::land, count, 400, 1, count); };
    // 512 / 64 would be 8, yet 9 pixels are still too few: the floor of 10 applies here.
    EXPECT_FALSE(acceptsComponent(land(9), width, height));
    EXPECT_TRUE(acceptsComponent(land(10), width, height));
    // 800 / 64 is 12.5, which rounds down to 12. Eleven pixels would be large on the smaller frame
    // but are not on this one.
    EXPECT_FALSE(acceptsComponent(land(11), 1000, 800));
    EXPECT_TRUE(acceptsComponent(land(12), 1000, 800));
}

// Land: 20 grounded pixels (centroid row 400 of 512) in a 2 × 10 box, even, without structure or
// core; kept as large, grounded and even.
ComponentEvidence land() { return component(F::land, 20, 400, 2, 10); }
// The same up high (centroid row 50), where nothing grounds it.
ComponentEvidence highLand()
{
    // Starts from the grounded component, so the count, the 10 columns and the evenness carry over
    // and height in the frame is the only difference.
    ComponentEvidence e = land();
    // The box rows and the centroid have to move together here, because component() worked them
    // out from the old top row. The box stays 2 rows tall, and 49.5 is again its middle, far above
    // the grounding limit of 122.88.
    e.minimumRow = 49;
    e.maximumRow = 50;
    e.centroidRow = 49.5;
    return e;
}

// Most rows differ from a neighbour in one field, so that a changed verdict points at one rule.
// The smooth blue patch, for example, is rejected at centroid 230 and kept at 231, with 0.45 × 512
// = 230.4 between them. When a threshold changes, both rows of its pair need to move.
TEST(AcceptsComponent, Land)
{
    // The shapes come from the inclusive bounds. With maximumRow 410 and maximumColumn 101 the box
    // is 11 rows by 2 columns, hence taller than wide. highLand() is 10 wide and 2 tall, which
    // meets both width conditions of a band, so a boundary gradient of 0.014 is all it lacks to
    // become one.
    expectRows({
        {"grounded, even and large", land, true},
        {"the smooth blue patch high in the frame",
         [] { auto e = land(); setChroma(e, 0.3, 0.3, 0.4); e.centroidRow = 230; e.meanTexture = e.meanGradient = 0.01; return e; }, false},
        {"…with its centroid below 0.45 of the height (230.4)",
         [] { auto e = land(); setChroma(e, 0.3, 0.3, 0.4); e.centroidRow = 231; e.meanTexture = e.meanGradient = 0.01; return e; }, true},
        {"…with blue excess 0.04", [] { auto e = land(); setChroma(e, 0.32, 0.32, 0.36); e.centroidRow = 230; e.meanTexture = e.meanGradient = 0.01; return e; }, true},
        {"…with structure", [] { auto e = land(); setChroma(e, 0.3, 0.3, 0.4); e.centroidRow = 230; e.meanBoundaryGradient = 0.014; return e; }, true},
        {"not grounded: centroid row 122 (0.24 × 512 = 122.88)", [] { auto e = land(); e.centroidRow = 122; return e; }, false},
        {"grounded from row 123", [] { auto e = land(); e.centroidRow = 123; return e; }, true},
        {"high, touching the bottom", [] { auto e = highLand(); e.touchesBottom = true; return e; }, true},
        {"high, touching a side", [] { auto e = highLand(); e.touchesSide = true; return e; }, true},
        {"grounded without evidence (uneven colour)", [] { auto e = land(); e.chromaVariance = 0.011; return e; }, false},
        {"…rough", [] { auto e = land(); e.chromaVariance = 0.011; e.meanTexture = 0.022; return e; }, true},
        {"…with a gradient of 0.018", [] { auto e = land(); e.chromaVariance = 0.011; e.meanGradient = 0.018; return e; }, true},
        {"even but taller than wide", [] { auto e = land(); e.maximumRow = 410; e.maximumColumn = 101; return e; }, false},
        {"not large and without structure", [] { return component(F::land, 9, 400, 1, 9); }, false},
        {"not large but structured", [] { auto e = component(F::land, 9, 400, 1, 9); e.meanBoundaryGradient = 0.014; return e; }, true},
        // A band: structured, at least 8 and twice as wide as tall, even in colour.
        {"a high band of uneven brightness", [] { auto e = highLand(); e.meanBoundaryGradient = 0.014; e.logLumaVariance = 0.19; return e; }, false},
        {"…of even brightness", [] { auto e = highLand(); e.meanBoundaryGradient = 0.014; return e; }, true},
        {"…that is rough", [] { auto e = highLand(); e.meanBoundaryGradient = 0.014; e.logLumaVariance = 0.19; e.meanTexture = 0.022; return e; }, true},
        {"…beside the core", [] { auto e = highLand(); e.meanBoundaryGradient = 0.014; e.logLumaVariance = 0.19; e.touchesTrustedCore = true; return e; }, true},
        {"a band only 7 wide is none", [] { auto e = highLand(); e.meanBoundaryGradient = 0.014; e.maximumColumn = 106; e.logLumaVariance = 0.19; return e; }, false},
        // Beside the trusted core.
        {"core without evidence", [] { auto e = highLand(); e.touchesTrustedCore = true; e.chromaVariance = 0.011; return e; }, false},
        {"core, even colour", [] { auto e = highLand(); e.touchesTrustedCore = true; return e; }, true},
        {"core, rough but uneven, large and high: uneven brightness", [] { auto e = highLand(); e.touchesTrustedCore = true; e.chromaVariance = 0.011; e.meanTexture = 0.022; e.logLumaVariance = 0.19; return e; }, false},
        {"…grounded", [] { auto e = land(); e.touchesTrustedCore = true; e.chromaVariance = 0.011; e.meanTexture = 0.022; e.logLumaVariance = 0.19; return e; }, true},
        {"core, rough, uneven colour, small, even brightness", [] { auto e = component(F::land, 5, 49, 1, 5); e.touchesTrustedCore = true; e.chromaVariance = 0.011; e.meanTexture = 0.022; return e; }, true},
        {"…uneven brightness", [] { auto e = component(F::land, 5, 49, 1, 5); e.touchesTrustedCore = true; e.chromaVariance = 0.011; e.meanTexture = 0.022; e.logLumaVariance = 0.19; return e; }, false},
    });
}

// Built environment: 20 textured pixels (gradient 0.023) of uneven colour, not beside the core.
ComponentEvidence built()
{
    // The 4 × 5 box is solid, and its centroid of 101.5 lies far above 215.04, so the rule for low
    // and wide components cannot keep it.
    ComponentEvidence e = component(F::builtEnvironment, 20, 100, 4, 5);
    // Enough to be both textured and structured. The rows lower it to 0.022, where it is only
    // structured, and to 0.017, where it is neither.
    e.meanGradient = 0.023;
    // Uneven on purpose, so that texture has to carry the component. Rows about even colour bring
    // this down to 0.01.
    e.chromaVariance = 0.02;
    return e;
}

// Texture, gradient and boundary gradient can each make a component textured. Rows that test one
// of the other two therefore set the gradient to 0 first; otherwise the builder's 0.023 would keep
// the component whatever value is under test.
TEST(AcceptsComponent, BuiltEnvironment)
{
    // The low and wide rows start from component() instead of built(), which leaves them
    // untextured. They set the centroid by hand, because the 2-row box from row 215 would give
    // 215.5; 215 and 216 lie on either side of 0.42 × 512 = 215.04.
    expectRows({
        {"textured and large", built, true},
        {"a gradient of 0.017: neither textured nor structured", [] { auto e = built(); e.meanGradient = 0.017; return e; }, false},
        {"a gradient of 0.022: structured but not textured", [] { auto e = built(); e.meanGradient = 0.022; return e; }, false},
        {"textured by texture 0.032", [] { auto e = built(); e.meanGradient = 0; e.meanTexture = 0.032; return e; }, true},
        {"texture 0.031", [] { auto e = built(); e.meanGradient = 0; e.meanTexture = 0.031; return e; }, false},
        {"textured by its boundary (0.02)", [] { auto e = built(); e.meanGradient = 0; e.meanBoundaryGradient = 0.02; return e; }, true},
        {"textured but small and without structure", [] { auto e = built(); e.count = 9; e.meanGradient = 0; e.meanTexture = 0.032; return e; }, false},
        {"the smooth blue patch", [] { auto e = built(); setChroma(e, 0.3, 0.3, 0.4); e.meanGradient = 0.015; e.meanTexture = 0.017; return e; }, false},
        // Beside the trusted core, with even brightness.
        {"core, logLuma variance 0.1, boundary 0.025, 3 pixels", [] { auto e = built(); e.count = 3; e.meanGradient = 0; e.meanBoundaryGradient = 0.025; e.touchesTrustedCore = true; e.logLumaVariance = 0.1; return e; }, true},
        {"core, untextured, large, even colour with a gradient of 0.014", [] { auto e = built(); e.meanGradient = 0.014; e.chromaVariance = 0.01; e.touchesTrustedCore = true; return e; }, true},
        {"…a gradient of 0.013", [] { auto e = built(); e.meanGradient = 0.013; e.chromaVariance = 0.01; e.touchesTrustedCore = true; return e; }, false},
        {"…not large", [] { auto e = built(); e.count = 9; e.meanGradient = 0.014; e.chromaVariance = 0.01; e.touchesTrustedCore = true; return e; }, false},
        // Low and wide: centroid from 0.42 of the height (215.04), at least as wide as tall,
        // saturation up to 0.25, even colour.
        {"low and wide, untextured, large, even", [] { auto e = component(F::builtEnvironment, 20, 215, 2, 10); e.centroidRow = 216; return e; }, true},
        {"…centroid at 215", [] { auto e = component(F::builtEnvironment, 20, 215, 2, 10); e.centroidRow = 215; return e; }, false},
        {"…saturation 0.26", [] { auto e = component(F::builtEnvironment, 20, 215, 2, 10); e.centroidRow = 216; e.meanSaturation = 0.26; return e; }, false},
        {"…taller than wide", [] { auto e = component(F::builtEnvironment, 20, 215, 10, 2); e.centroidRow = 216; return e; }, false},
        {"…uneven brightness", [] { auto e = component(F::builtEnvironment, 20, 215, 2, 10); e.centroidRow = 216; e.logLumaVariance = 0.19; return e; }, false},
        {"…beside the core it stays as low and wide", [] { auto e = component(F::builtEnvironment, 20, 215, 2, 10); e.centroidRow = 216; e.touchesTrustedCore = true; return e; }, true},
    });
}

// Water: 40 calm, even pixels low in the frame (centroid 491), 4 rows × 10 columns, not beside the
// core; kept as large, calm and wide.
ComponentEvidence water()
{
    // A solid box over rows 490 to 493 with its centroid at 491.5. It is near the bottom but does
    // not count as touching it, since that flag is not set.
    ComponentEvidence e = component(F::water, 40, 490, 4, 10);
    // Low enough to count as calm, and together with the small gradient it gives no structure.
    // Rows about roughness raise the texture: 0.075 is still calm, 0.076 is not.
    e.meanTexture = 0.01;
    e.meanGradient = 0.005;
    return e;
}

// Strongly voted, rough and structured.
ComponentEvidence votedWater(ComponentEvidence e)
{
    // Works on a copy and returns it, so a call can wrap a fresh component. The texture and
    // gradient set below replace those of the component passed in: votedWater(water()) is no
    // longer calm, but keeps the box, count and centroid of water().
    setStrongVote(e);
    e.meanTexture = 0.04;
    e.meanGradient = 0.035;
    return e;
}

// A streak 4 wide and 20 tall in the upper half (centroid row 209.5), away from the sides and the
// bottom.
ComponentEvidence hiddenStreak()
{
    // The 20 × 4 box is solid and five times as tall as wide. Its centroid of 209.5 is above the
    // limit of 317.44 (0.62 × 512), which is what makes it count as hidden.
    ComponentEvidence e = component(F::water, 80, 200, 20, 4);
    e.meanTexture = 0.02;
    // Below the gradient that clears the suspicion: the same streak with 0.026 is kept.
    e.meanGradient = 0.02;
    return e;
}

// Water can be rejected on several grounds, so a row about one of them needs a base that passes
// the others. The voted component of 10 rows × 4 columns is such a base: with a building share of
// 0.74 it is kept, and raising only that share to 0.8 rejects it. Beside the core, or with class
// 178 in at least 0.9 of it, it is kept again.
TEST(AcceptsComponent, Water)
{
    // Rows that change the box have to keep the rest consistent. The patch a third of the width
    // wide spans columns 100 to 355, which is 256 = 768 / 3, and raises the count to 4 × 256 so
    // that the box stays solid and only the width differs. The spread of 0.046 is the largest
    // chroma share less the smallest, 0.356 − 0.31.
    expectRows({
        {"calm, wide and low", water, true},
        // Tall streaks over full-frame buildings.
        {"a tall streak over buildings (0.8)", [] { auto e = votedWater(component(F::water, 40, 490, 10, 4)); e.sourceBuiltFraction = 0.8; return e; }, false},
        {"…over 0.74 buildings", [] { auto e = votedWater(component(F::water, 40, 490, 10, 4)); e.sourceBuiltFraction = 0.74; return e; }, true},
        {"…beside the core", [] { auto e = votedWater(component(F::water, 40, 490, 10, 4)); e.sourceBuiltFraction = 0.8; e.touchesTrustedCore = true; return e; }, true},
        {"…confirmed other water, tall and voted", [] { auto e = votedWater(component(F::water, 40, 490, 10, 4)); e.sourceBuiltFraction = 0.8; e.dominantClassID = 178; e.dominantClassFraction = 0.9; return e; }, true},
        {"…other water in 0.89 of it", [] { auto e = votedWater(component(F::water, 40, 490, 10, 4)); e.sourceBuiltFraction = 0.8; e.dominantClassID = 178; e.dominantClassFraction = 0.89; return e; }, false},
        {"…mostly sea", [] { auto e = votedWater(component(F::water, 40, 490, 10, 4)); e.sourceBuiltFraction = 0.8; e.dominantClassID = 155; e.dominantClassFraction = 1; return e; }, false},
        // Suspicious patches.
        {"the hidden streak of gradient 0.02 is suspicious", hiddenStreak, false},
        {"…strongly voted but not rough: still suspicious", [] { auto e = hiddenStreak(); setStrongVote(e); return e; }, false},
        {"…with a gradient of 0.026 it is not", [] { auto e = hiddenStreak(); e.meanGradient = 0.026; return e; }, true},
        {"…centred at 0.62 of the height (317.44) it is not hidden", [] { auto e = hiddenStreak(); e.centroidRow = 318; return e; }, true},
        {"a bright, rough, narrow patch filling half its box", [] { auto e = water(); e.meanLuma = 0.68; e.meanSaturation = 0.12; e.meanTexture = 0.04; return e; }, false},
        {"…that is not bright (luma 0.67)", [] { auto e = water(); e.meanLuma = 0.67; e.meanSaturation = 0.12; e.meanTexture = 0.04; return e; }, true},
        {"…that touches the bottom", [] { auto e = water(); e.meanLuma = 0.68; e.meanTexture = 0.04; e.touchesBottom = true; return e; }, true},
        {"…confirmed by the crops", [] { auto e = votedWater(water()); e.meanLuma = 0.68; e.touchesBottom = false; e.maximumRow = 489 + 15; return e; }, true},
        {"a neutral, structured, wide, solid patch narrower than a third of the width", [] { auto e = water(); e.meanBoundaryGradient = 0.014; return e; }, false},
        {"…a third of the width wide (256)", [] { auto e = water(); e.meanBoundaryGradient = 0.014; e.maximumColumn = 100 + 255; e.count = 4 * 256; return e; }, true},
        {"…of spread 0.046", [] { auto e = water(); e.meanBoundaryGradient = 0.014; setChroma(e, 0.31, 0.334, 0.356); return e; }, true},
        // Uneven colour: only tall voted water or confirmed water low or at the side stays.
        {"uneven colour", [] { auto e = water(); e.chromaVariance = 0.011; return e; }, false},
        {"uneven colour, confirmed, low", [] { auto e = votedWater(water()); e.chromaVariance = 0.011; e.touchesBottom = true; return e; }, true},
        {"uneven colour, tall and voted, high", [] { auto e = votedWater(component(F::water, 40, 10, 10, 4)); e.chromaVariance = 0.011; return e; }, true},
        // Even colour: core, low or side, or tall and voted.
        {"high (centroid 143, 0.28 × 512 = 143.36)", [] { auto e = water(); e.centroidRow = 143; return e; }, false},
        {"centroid 144", [] { auto e = water(); e.centroidRow = 144; return e; }, true},
        {"high beside the core", [] { auto e = water(); e.centroidRow = 143; e.touchesTrustedCore = true; return e; }, true},
        {"high at a side", [] { auto e = water(); e.centroidRow = 143; e.touchesSide = true; return e; }, true},
        // Large: calm and lenient, or wide.
        {"large, rough and uneven in brightness, wide", [] { auto e = water(); e.meanTexture = 0.076; e.logLumaVariance = 0.19; return e; }, true},
        {"large, rough and uneven in brightness, tall", [] { auto e = component(F::water, 40, 400, 10, 8); e.meanTexture = 0.076; e.logLumaVariance = 0.19; return e; }, false},
        {"large, calm, tall, away from edges and without structure", [] { auto e = component(F::water, 40, 400, 10, 8); e.meanTexture = 0.075; e.logLumaVariance = 0.19; return e; }, false},
        {"…touching the bottom", [] { auto e = component(F::water, 40, 400, 10, 8); e.meanTexture = 0.075; e.touchesBottom = true; return e; }, true},
        // Not large.
        {"small, one column wide", [] { return component(F::water, 4, 400, 4, 1); }, false},
        {"small, two columns wide", [] { return component(F::water, 4, 400, 2, 2); }, true},
        {"small, texture 0.11", [] { auto e = component(F::water, 4, 400, 2, 2); e.meanTexture = 0.11; e.logLumaVariance = 0.19; return e; }, false},
    });
}

// Vegetation with green excess 0.025.
ComponentEvidence greenery(std::int64_t count)
{
    // One row of `count` columns, so the box is solid and wider than tall for the counts used
    // here, and the argument decides between large (10) and small (5).
    ComponentEvidence e = component(F::vegetation, count, 300, 1, count);
    // Red and blue give way equally, which keeps the sum at 1: 0.35 − 0.325 = 0.025. The row that
    // is not green uses 0.349 − 0.3255 = 0.0235, just short of the limit.
    setChroma(e, 0.325, 0.35, 0.325);
    return e;
}

// Vegetation without green excess, textured (0.025), of uneven colour.
ComponentEvidence brownery(std::int64_t count)
{
    // Chroma stays at equal thirds, so there is no green excess and the component has to earn its
    // place by other evidence.
    ComponentEvidence e = component(F::vegetation, count, 300, 1, count);
    // Just textured: at 0.024, with a gradient of 0.019, the component is rejected even when
    // strongly saturated.
    e.meanTexture = 0.025;
    e.chromaVariance = 0.02;
    return e;
}

// Green excess with a large count suffices alone, even at a colour variance of 0.5. Without green,
// texture is needed but not enough: 20 textured pixels are rejected until saturation, structure,
// or even colour beside the core is added. Small components need more still, such as structure
// together with strong votes.
TEST(AcceptsComponent, Vegetation)
{
    // The fill rows stretch the one-row box to two rows by setting maximumRow to 301. Five pixels
    // in 2 × 5 give 0.5. Eight pixels with maximumColumn 104 also sit in 2 × 5 and give 0.8, while
    // staying below the 10 that would make them large.
    expectRows({
        {"green and large, whatever its texture", [] { auto e = greenery(10); e.chromaVariance = 0.5; return e; }, true},
        {"green, small, even colour", [] { return greenery(5); }, true},
        {"green, small, uneven colour, no structure", [] { auto e = greenery(5); e.chromaVariance = 0.011; return e; }, false},
        {"green excess 0.023 is not green", [] { auto e = greenery(10); setChroma(e, 0.3255, 0.349, 0.3255); e.chromaVariance = 0.5; return e; }, false},
        {"green, small, structured, textured, strongly voted", [] { auto e = greenery(5); e.chromaVariance = 0.011; e.meanGradient = 0.02; setStrongVote(e); return e; }, true},
        {"not green and not textured", [] { auto e = brownery(20); e.meanTexture = 0.024; e.meanGradient = 0.019; e.meanSaturation = 0.5; return e; }, false},
        {"not green, large, textured only", [] { return brownery(20); }, false},
        {"…saturated (0.05)", [] { auto e = brownery(20); e.meanSaturation = 0.05; return e; }, true},
        {"…structured", [] { auto e = brownery(20); e.meanBoundaryGradient = 0.014; return e; }, true},
        {"…beside the core, even colour", [] { auto e = brownery(20); e.touchesTrustedCore = true; e.chromaVariance = 0.01; return e; }, true},
        {"not green, small, structured, strongly voted", [] { auto e = brownery(5); e.meanBoundaryGradient = 0.014; setStrongVote(e); return e; }, true},
        {"…structured, without strong votes", [] { auto e = brownery(5); e.meanBoundaryGradient = 0.014; return e; }, false},
        {"…very textured and compact (fill 0.5)", [] { auto e = brownery(5); e.meanTexture = 0.04; e.meanGradient = 0.028; e.maximumRow = 301; return e; }, true},
        {"…very textured but solid (fill 0.8)", [] { auto e = brownery(8); e.meanTexture = 0.04; e.meanGradient = 0.028; e.maximumRow = 301; e.maximumColumn = 104; return e; }, false},
        {"…strong votes, beside the core, even colour", [] { auto e = brownery(5); setStrongVote(e); e.touchesTrustedCore = true; e.chromaVariance = 0.01; return e; }, true},
        {"…strong votes of 0.89 consensus", [] { auto e = brownery(5); setStrongVote(e); e.strongConsensusFraction = 0.89; e.touchesTrustedCore = true; e.chromaVariance = 0.01; return e; }, false},
    });
}

}  // namespace
}  // namespace quessel
