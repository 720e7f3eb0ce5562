#pragma once

// Helpers of the mask editing actions: whether a mask edit can change the rendered image, and the
// bookkeeping of colour and luminance range masks. Pure functions of their arguments.

#include <exception>
#include <optional>
#include <string>
#include <variant>

#include "Brisane/model/MaskColorRangeContribution.h"
#include "Brisane/model/MaskLuminanceRangeContribution.h"
#include "Brisane/model/MaskRangeSourceGeometry.h"
#include "Brisane/platform/Uuid.h"

namespace brisane {
struct MaskComponent;
struct NegativeConversionRecipe;
}  // namespace brisane

namespace quessel {

// A range sample taken in the range-mask session: a colour or a luminance contribution.
using EditorRangeContribution =
    std::variant<brisane::MaskColorRangeContribution, brisane::MaskLuminanceRangeContribution>;

// True when the recipes differ only in mask layers and groups, no layer added, removed or changed
// carries an adjustment before or after, and the layers both hold keep their relative order; then
// the image cannot change and a brush recomposition has nothing to wait for. Identical recipes
// give false (there is no edit to skip); so do recipes with two layers of one id.
bool maskEditLeavesImageUnchanged(const brisane::NegativeConversionRecipe& before,
                                  const brisane::NegativeConversionRecipe& after);

// The range fields follow the contribution semantics (the second or third version).
bool usesContributionRangeSemantics(const std::optional<std::string>& rangeSemanticsVersion);

// A colour or luminance range component without contributions; false for every other kind.
bool rangeContributionsAreEmpty(const brisane::MaskComponent& component);

// The rectangle the component's contribution `id` was sampled from; none for a point, a
// contribution without geometry, an unknown id or a component that is no range mask.
std::optional<brisane::MaskRangeSourceRectangle> rangeContributionRectangle(const brisane::Uuid& id,
                                                                            const brisane::MaskComponent& component);

// Sets a range component up around its first contribution: the contribution alone, the semantics
// its kind of sample follows, zero expansion and the starting feathers.
void applyFirstRangeContribution(const EditorRangeContribution& contribution, brisane::MaskComponent& component);

// The masking panel's sentence for a range measurement that failed.
std::string rangeMeasureMessage(const std::exception& error);

}  // namespace quessel
