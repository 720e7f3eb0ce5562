#pragma once

// What the conversion pipeline will do for a frame, decided from the frame and its recipe:
// the film type it converts as, the options that identify its analysis, the recipe handed to
// services outside the main render, whether a URL is the frame's own scan, and whether the
// recipe uses presence or dehaze. Pure functions, no model state.

#include <filesystem>

#include "Brisane/model/FilmType.h"

namespace brisane {
class NegativeConversionJob;
struct NegativeAutoAnalysis;
struct NegativeConversionRecipe;
struct QSAnalysisOptions;
}  // namespace brisane

namespace quessel {

// The film type the frame converts as: colour negative for the identity stage, else the
// recipe's choice, else the analysis's verdict (uncertain counts as black and white); still
// automatic when the recipe leaves it to an analysis that is not there (`analysis` null).
brisane::FilmType effectiveFilmType(const brisane::NegativeConversionRecipe& recipe,
                                    const brisane::NegativeAutoAnalysis* analysis);

// The options of the frame's analysis under `recipe`: the kind of file really decoded (never
// automatic), the film type as set, the technical profile or neutral for the three others
// (which share one analysis), the pre-saturation, edge exclusion and film-base sample.
brisane::QSAnalysisOptions makeAnalysisOptions(const brisane::NegativeConversionJob& job,
                                               const brisane::NegativeConversionRecipe& recipe);

// The recipe handed to the services outside the main render: without the record of its last
// analysis, and with the engine's profile version for a profile other than neutral (none for
// neutral).
brisane::NegativeConversionRecipe makePipelineRecipe(const brisane::NegativeConversionRecipe& recipe);

// Whether `url` is the frame's own source file, and that file is not a camera RAW file.
bool isSameNonRawSource(const brisane::NegativeConversionJob& job, const std::filesystem::path& url);

// Whether the recipe uses texture or clarity, or dehaze, itself or in any mask layer (disabled
// layers count).
bool recipeUsesPresence(const brisane::NegativeConversionRecipe& recipe);
bool recipeUsesDehaze(const brisane::NegativeConversionRecipe& recipe);

}  // namespace quessel
