#pragma once

namespace brisane {
struct NegativeAutoAnalysis;
struct NegativeConversionRecipe;
struct QSAnalysisOptions;
}  // namespace brisane

namespace quessel {

// Writes into `recipe` which file and versions its analysis came from: the resolved input
// source, the engine's analysis version, the film-type detection (log-density conversions
// only) and the profile version (none for neutral; an existing one kept). The same stamp
// stampRecipeWithAnalysis gives a queued frame, for a copy of a recipe (an export's).
void stampRecipeCopyWithAnalysis(brisane::NegativeConversionRecipe& recipe, const brisane::QSAnalysisOptions& options,
                                 const brisane::NegativeAutoAnalysis& analysis);

}  // namespace quessel
