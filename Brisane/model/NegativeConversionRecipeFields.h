/*
 * Pairs JSON keys with pointers to recipe members in a compile-time tuple and runs a visitor over
 * the pairs. The members differ in type and so do the entries, which means a visitor must be
 * generic and choose its handling by field type. An entry holds no value; the visitor applies the
 * member pointer to a recipe of its own, as in `recipe.*field.member`. The carried unknown members
 * and the unreadable mask groups are not in the list, so code that walks it has to handle them
 * separately.
 */
#pragma once

// The one list of the recipe's stored fields: JSON key and member, in declaration order. The
// reader, the writer, the key set for unknown members and the hash all walk it, so a field is
// added in one place. Included only by the recipe's own sources.

#include <string_view>
#include <tuple>
#include <utility>

#include "Brisane/model/NegativeConversionRecipe.h"

namespace brisane::recipefields {

template <class T>
struct Field {
    using Type = T;
    // A view, so the text must outlive the entry; the string literals below last as long as the
    // program.
    std::string_view key;
    // The same pointer reads from a const recipe and assigns to a mutable one, so one list can
    // serve both directions.
    T NegativeConversionRecipe::*member;
};

// Deduces T from the member pointer, so the list need not name types: &R::exposure gives
// Field<double>, &R::cropRect gives Field<std::optional<CGRectCodable>>.
template <class T>
constexpr Field<T> field(std::string_view key, T NegativeConversionRecipe::*member)
{
    return {key, member};
}

using R = NegativeConversionRecipe;

// Key and member are tied only by standing on the same line, so the compiler does not notice a key
// placed beside another member of the same type. The key text is part of the stored format: after
// a change to it, a recipe saved under the old key would read that field as missing. Moving a line
// changes the order in which visitors, the hash among them, see the fields.
inline constexpr auto all = std::make_tuple(
    field("algorithmVersion", &R::algorithmVersion),
    field("conversionStage", &R::conversionStage),
    field("filmType", &R::filmType),
    field("filmBaseSample", &R::filmBaseSample),
    field("qsInputSource", &R::qsInputSource),
    field("qsResolvedInputSource", &R::qsResolvedInputSource),
    field("qsConversionProfile", &R::qsConversionProfile),
    field("qsConversionProfileVersion", &R::qsConversionProfileVersion),
    field("qsPreSaturation", &R::qsPreSaturation),
    field("qsAnalysisEdgeExclusion", &R::qsAnalysisEdgeExclusion),
    field("qsAnalysisVersion", &R::qsAnalysisVersion),
    field("qsFilmTypeDetection", &R::qsFilmTypeDetection),
    field("rotationDegrees", &R::rotationDegrees),
    field("mirrored", &R::mirrored),
    field("cropRect", &R::cropRect),
    field("straightenDegrees", &R::straightenDegrees),
    field("exposure", &R::exposure),
    field("blackPoint", &R::blackPoint),
    field("whitePoint", &R::whitePoint),
    field("midpoint", &R::midpoint),
    field("shadows", &R::shadows),
    field("darks", &R::darks),
    field("lights", &R::lights),
    field("highlights", &R::highlights),
    field("contrast", &R::contrast),
    field("toneCurve", &R::toneCurve),
    field("qsToneStartingPointID", &R::qsToneStartingPointID),
    field("qsToneStartingPointVersion", &R::qsToneStartingPointVersion),
    field("qsColorStartingPointID", &R::qsColorStartingPointID),
    field("qsColorStartingPointVersion", &R::qsColorStartingPointVersion),
    field("temperature", &R::temperature),
    field("tint", &R::tint),
    field("redBalance", &R::redBalance),
    field("greenBalance", &R::greenBalance),
    field("blueBalance", &R::blueBalance),
    field("saturation", &R::saturation),
    field("vibrance", &R::vibrance),
    field("texture", &R::texture),
    field("clarity", &R::clarity),
    field("presenceAlgorithmVersion", &R::presenceAlgorithmVersion),
    field("dehaze", &R::dehaze),
    field("dehazeAlgorithmVersion", &R::dehazeAlgorithmVersion),
    field("calibShadowTint", &R::calibShadowTint),
    field("calibRedHue", &R::calibRedHue),
    field("calibRedSat", &R::calibRedSat),
    field("calibGreenHue", &R::calibGreenHue),
    field("calibGreenSat", &R::calibGreenSat),
    field("calibBlueHue", &R::calibBlueHue),
    field("calibBlueSat", &R::calibBlueSat),
    field("gradeShadowsHue", &R::gradeShadowsHue),
    field("gradeShadowsAmount", &R::gradeShadowsAmount),
    field("gradeMidtonesHue", &R::gradeMidtonesHue),
    field("gradeMidtonesAmount", &R::gradeMidtonesAmount),
    field("gradeHighlightsHue", &R::gradeHighlightsHue),
    field("gradeHighlightsAmount", &R::gradeHighlightsAmount),
    field("gradeGlobalHue", &R::gradeGlobalHue),
    field("gradeGlobalAmount", &R::gradeGlobalAmount),
    field("gradeBlending", &R::gradeBlending),
    field("gradeBalance", &R::gradeBalance),
    field("denoiseAmount", &R::denoiseAmount),
    field("denoiseChromaOnly", &R::denoiseChromaOnly),
    field("denoiseModelVersion", &R::denoiseModelVersion),
    field("sharpenAmount", &R::sharpenAmount),
    field("sharpenLumaOnly", &R::sharpenLumaOnly),
    field("sharpenModelVersion", &R::sharpenModelVersion),
    field("unsharpAmount", &R::unsharpAmount),
    field("unsharpRadius", &R::unsharpRadius),
    field("spots", &R::spots),
    field("maskLayers", &R::maskLayers),
    field("maskCompounds", &R::maskCompounds),
    field("monochrome", &R::monochrome),
    field("monoRed", &R::monoRed),
    field("monoOrange", &R::monoOrange),
    field("monoYellow", &R::monoYellow),
    field("monoGreen", &R::monoGreen),
    field("monoAqua", &R::monoAqua),
    field("monoBlue", &R::monoBlue),
    field("monoPurple", &R::monoPurple),
    field("monoMagenta", &R::monoMagenta));

// Counts the tuple, not the struct: a line dropped or added here stops the build, but a member
// added only to the recipe still compiles. A new stored field needs its line above and 80 here.
static_assert(std::tuple_size_v<decltype(all)> == 79);

// Calls `visit(field)` for each field in declaration order.
template <class Visit>
constexpr void forEach(Visit&& visit)
{
    // std::apply unpacks the tuple into separate arguments, and the comma fold calls the visitor
    // on them strictly from left to right, finishing one before starting the next. The same
    // visitor object takes all the calls, so it can carry state such as the hash's seed. An
    // exception from it ends the walk at that field.
    std::apply([&](const auto&... fields) { (visit(fields), ...); }, all);
}

}  // namespace brisane::recipefields
