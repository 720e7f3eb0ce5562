#pragma once

namespace brisane {

struct NegativeConversionRecipe;

// The four tone-band amounts of a recipe (`shadows`, `darks`, `lights`, `highlights`), slider
// units −100…100, and the offset they give an encoded value.
struct ToneBandAmounts {
    double shadows = 0;
    double darks = 0;
    double lights = 0;
    double highlights = 0;

    // The recipe's `shadows`, `darks`, `lights` and `highlights`.
    static ToneBandAmounts of(const NegativeConversionRecipe& recipe);

    // All four exactly 0: the bands change nothing and are left out.
    bool isNeutral() const { return shadows == 0 && darks == 0 && lights == 0 && highlights == 0; }
    // A non-finite amount counts as 0, so one broken value cannot blacken a whole render.
    ToneBandAmounts sanitized() const;

    // The sum of the four bands at the encoded value e: each amount contributes
    // amount / 100 × 0.12 × its raised-cosine weight, the bands centred on 0.05 (shadows),
    // 0.28 (darks), 0.72 (lights) with distance 4 |e − centre| (no effect a quarter of the range
    // away), and the highlights band on `highlightsCentre` with distance
    // |e − centre| / `highlightsHalfWidth`.
    double offset(double e, double highlightsCentre, double highlightsHalfWidth) const;

    friend bool operator==(const ToneBandAmounts&, const ToneBandAmounts&) = default;
};

}  // namespace brisane
