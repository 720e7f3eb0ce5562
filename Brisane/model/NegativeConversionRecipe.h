#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Brisane/model/CGRectCodable.h"
#include "Brisane/model/ConversionStage.h"
#include "Brisane/model/FilmBaseSample.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/model/HealSpot.h"
#include "Brisane/model/MaskCompound.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/QSConversionProfile.h"
#include "Brisane/model/QSFilmTypeDetection.h"
#include "Brisane/model/QSInputSource.h"
#include "Brisane/model/RecipeUnknownMembers.h"
#include "Brisane/model/RecipeUnknownValue.h"
#include "Brisane/model/ToneCurveSettings.h"

namespace brisane {

class JsonReader;
class JsonValue;

// The complete, non-destructive edit of one frame: every setting from which the engine turns
// the negative into a positive, and the identifiers of the analysis, profile and algorithm
// versions the settings were made under. A new recipe (`NegativeConversionRecipe()`) holds the
// values below.
//
// JSON: one object whose keys are the field names (declaration order 0…78 below). Reading takes
// a default for every missing or null key (those of a new recipe, except `denoiseChromaOnly`,
// which a stored recipe without the key reads as true), fails the whole recipe on a present
// value of the wrong kind, and keeps every member it does not know in `unknownMembers`. Writing
// leaves absent optionals out and writes the carried members back beside the known keys.
struct NegativeConversionRecipe {
    static constexpr std::string_view currentAlgorithmVersion = "log-density-v4";

    std::string algorithmVersion = std::string(currentAlgorithmVersion);  // 0
    ConversionStage conversionStage = ConversionStage::logDensity;
    FilmType filmType = FilmType::automatic;
    std::optional<FilmBaseSample> filmBaseSample;
    QSInputSource qsInputSource = QSInputSource::automatic;
    std::optional<QSInputSource> qsResolvedInputSource;  // the source the last analysis used
    QSConversionProfile qsConversionProfile = QSConversionProfile::neutral;
    std::optional<std::string> qsConversionProfileVersion;
    double qsPreSaturation = 1.0;
    double qsAnalysisEdgeExclusion = 0.1;
    std::optional<std::string> qsAnalysisVersion;  // 10
    std::optional<QSFilmTypeDetection> qsFilmTypeDetection;
    std::int64_t rotationDegrees = 0;
    bool mirrored = false;
    std::optional<CGRectCodable> cropRect;  // none: no crop
    double straightenDegrees = 0;
    double exposure = 0;
    double blackPoint = 0;
    double whitePoint = 1.0;
    double midpoint = 1.0;
    double shadows = 0;  // 20
    double darks = 0;
    double lights = 0;
    double highlights = 0;
    double contrast = 0;
    ToneCurveSettings toneCurve;
    std::optional<std::string> qsToneStartingPointID;
    std::optional<std::int64_t> qsToneStartingPointVersion;
    std::optional<std::string> qsColorStartingPointID;
    std::optional<std::int64_t> qsColorStartingPointVersion;
    double temperature = 0;  // 30
    double tint = 0;
    double redBalance = 0;
    double greenBalance = 0;
    double blueBalance = 0;
    double saturation = 0;
    double vibrance = 0;
    double texture = 0;
    double clarity = 0;
    std::optional<std::string> presenceAlgorithmVersion;
    double dehaze = 0;  // 40
    std::optional<std::string> dehazeAlgorithmVersion;
    double calibShadowTint = 0;
    double calibRedHue = 0;
    double calibRedSat = 0;
    double calibGreenHue = 0;
    double calibGreenSat = 0;
    double calibBlueHue = 0;
    double calibBlueSat = 0;
    double gradeShadowsHue = 0;
    double gradeShadowsAmount = 0;  // 50
    double gradeMidtonesHue = 0;
    double gradeMidtonesAmount = 0;
    double gradeHighlightsHue = 0;
    double gradeHighlightsAmount = 0;
    double gradeGlobalHue = 0;
    double gradeGlobalAmount = 0;
    double gradeBlending = 50.0;
    double gradeBalance = 0;
    double denoiseAmount = 0;
    bool denoiseChromaOnly = false;  // 60; a stored recipe without the key reads true
    std::optional<std::string> denoiseModelVersion;
    double sharpenAmount = 0;
    bool sharpenLumaOnly = true;
    std::optional<std::string> sharpenModelVersion;
    double unsharpAmount = 0;
    double unsharpRadius = 1.0;
    std::vector<HealSpot> spots;
    std::vector<MaskLayer> maskLayers;
    std::vector<MaskCompound> maskCompounds;  // as stored; see resolvedMaskCompounds()
    bool monochrome = false;  // 70
    double monoRed = 0;
    double monoOrange = 0;
    double monoYellow = 0;
    double monoGreen = 0;
    double monoAqua = 0;
    double monoBlue = 0;
    double monoPurple = 0;
    double monoMagenta = 0;
    // Members of a stored recipe that this version does not know (never one of the keys above),
    // written back unchanged.
    RecipeUnknownMembers unknownMembers;  // 79

    // A stored `maskCompounds` value that could not be read as groups (one group written by a
    // newer version, say). `maskCompounds` then reads empty and this raw value is written back
    // unchanged, so the groups survive the next save, as long as `maskCompounds` stays empty;
    // once groups are set the typed list is written instead.
    std::optional<RecipeUnknownValue> unreadableMaskCompounds;

    // Reads a stored recipe. Throws JsonError when the value is not an object or a known key holds
    // a value that cannot be read as its field (the first such key in declaration order is named);
    // an unreadable `maskCompounds` alone does not fail the recipe. A stored
    // `dehazeAlgorithmVersion` "dehaze-v1" reads as "dehaze-v2"; nothing else is upgraded.
    static NegativeConversionRecipe fromJson(const JsonReader& reader);
    // Writes every field but the absent optionals, then the carried members. Numbers that are not
    // finite are refused when the text is written.
    JsonValue toJson() const;

    // The JSON keys of the 79 stored fields, in declaration order.
    static const std::vector<std::string_view>& jsonKeys();

    // --- operations; each returns a new recipe ---

    // This recipe (the paste target) with the adjustments of `copied` pasted on: the target keeps
    // its geometry, healing, masks, film-base sample, analysis record, input source, conversion
    // stage, algorithm version and carried members. A target whose mask layers use texture or
    // clarity under "presence-v1" keeps that version with global texture and clarity 0 when
    // `copied` is under another presence version; dehaze likewise for "dehaze-v2"/"dehaze-v1".
    NegativeConversionRecipe applyingSettings(const NegativeConversionRecipe& copied) const;
    // This recipe without the record of its last analysis (resolved input source, analysis
    // version, film-type detection); everything else stays.
    NegativeConversionRecipe qsPreparingForReanalysis() const;
    // A new recipe keeping only the choices that steer the analysis: algorithm version, conversion
    // stage, film type, film-base sample, input source, conversion profile and its version,
    // pre-saturation and edge exclusion.
    NegativeConversionRecipe qsResettingEditsForReanalysis() const;
    // The stored groups, in stored order, that are valid against `maskLayers`: format version 1, a
    // unique id that is neither a member nor a layer, at least two distinct members forming a run
    // of adjacent, uniquely identified layers in layer order, a consistent hidden-state list (and
    // no enabled member while hidden), and no layer shared with another valid group.
    std::vector<MaskCompound> resolvedMaskCompounds() const;

    friend bool operator==(const NegativeConversionRecipe&, const NegativeConversionRecipe&) = default;
};

}  // namespace brisane

// Feeds every field in declaration order, the carried members last (independent of their order).
template <>
struct std::hash<brisane::NegativeConversionRecipe> {
    std::size_t operator()(const brisane::NegativeConversionRecipe& recipe) const noexcept;
};
