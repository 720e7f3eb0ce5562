/*
 * Compares recipes before and after a mask edit, and reads and fills the range fields of a mask
 * component. The comparison is a chain of tests that each give up with false: everything outside
 * the masks, repeated ids, the order of shared layers, then adjustments on changed layers. Its
 * lookups by id rely on the repeated-id test having passed first. The range helpers choose between
 * the colour and luminance fields by the component's kind when reading and by the sample's type
 * when filling. Nothing is kept between calls.
 */
#include "app/workspace/masks/MaskEditChecks.h"

#include <algorithm>
#include <set>
#include <vector>

#include "Brisane/analysis/RangeMaskSampleError.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/MaskRangeSemanticsV2.h"
#include "Brisane/model/MaskRangeSemanticsV3.h"
#include "Brisane/model/NegativeConversionRecipe.h"

namespace quessel {

namespace {

using brisane::MaskLayer;

// Takes both recipes by value, so the mask lists are cleared on copies and the recipe's own
// equality decides about the rest.
bool equalWithoutMasks(brisane::NegativeConversionRecipe before, brisane::NegativeConversionRecipe after)
{
    before.maskLayers.clear();
    before.maskCompounds.clear();
    after.maskLayers.clear();
    after.maskCompounds.clear();
    return before == after;
}

// layerWithID stops at the first match, so with two layers of one id a change in the second would
// go unseen.
bool hasRepeatedLayerID(const std::vector<MaskLayer>& layers)
{
    std::set<brisane::Uuid> seen;
    for (const auto& layer : layers)
        if (!seen.insert(layer.id).second)
            return true;
    return false;
}

const MaskLayer* layerWithID(const std::vector<MaskLayer>& layers, const brisane::Uuid& id)
{
    const auto found = std::find_if(layers.begin(), layers.end(), [&](const MaskLayer& layer) { return layer.id == id; });
    return found == layers.end() ? nullptr : &*found;
}

// Keeps the order of `layers`, which lets two mirrored calls reveal a reorder: A, B, C against C,
// A, D gives A, C one way and C, A the other.
std::vector<brisane::Uuid> idsAlsoIn(const std::vector<MaskLayer>& layers, const std::vector<MaskLayer>& others)
{
    std::vector<brisane::Uuid> ids;
    for (const auto& layer : layers)
        if (layerWithID(others, layer.id))
            ids.push_back(layer.id);
    return ids;
}

bool someEditedLayerHasAdjustments(const std::vector<MaskLayer>& before, const std::vector<MaskLayer>& after)
{
    std::set<brisane::Uuid> ids;
    for (const auto& layer : before)
        ids.insert(layer.id);
    for (const auto& layer : after)
        ids.insert(layer.id);
    for (const auto& id : ids) {
        const MaskLayer* old = layerWithID(before, id);
        const MaskLayer* edited = layerWithID(after, id);
        // Skips a layer held on both sides with equal content. One null pointer means the layer
        // was added or removed, and the side that exists is tested below.
        if ((old == nullptr) == (edited == nullptr) && (old == nullptr || *old == *edited))
            continue;
        // Both sides are asked, since an edit that takes adjustments away shows them only in the
        // old layer.
        if ((old && old->hasAdjustments()) || (edited && edited->hasAdjustments()))
            return true;
    }
    return false;
}

template <typename Contribution>
std::optional<brisane::MaskRangeSourceRectangle> rectangleOf(
    const std::optional<std::vector<Contribution>>& contributions, const brisane::Uuid& id)
{
    if (!contributions)
        return std::nullopt;
    for (const auto& contribution : *contributions) {
        // The first contribution with the id decides: if it has no geometry, or geometry other
        // than a rectangle, the search ends there.
        if (contribution.id != id)
            continue;
        if (!contribution.sourceGeometry)
            return std::nullopt;
        if (const auto* rectangle = std::get_if<brisane::MaskRangeSourceRectangle>(&*contribution.sourceGeometry))
            return *rectangle;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

bool maskEditLeavesImageUnchanged(const brisane::NegativeConversionRecipe& before,
                                  const brisane::NegativeConversionRecipe& after)
{
    if (!equalWithoutMasks(before, after))
        return false;
    if (hasRepeatedLayerID(before.maskLayers) || hasRepeatedLayerID(after.maskLayers))
        return false;
    // Added and removed layers drop out of both lists, so only a changed order among shared layers
    // fails here.
    if (idsAlsoIn(before.maskLayers, after.maskLayers) != idsAlsoIn(after.maskLayers, before.maskLayers))
        return false;
    if (someEditedLayerHasAdjustments(before.maskLayers, after.maskLayers))
        return false;
    // With equal layers, only a difference in the groups is left to count as an edit.
    if (before.maskLayers == after.maskLayers)
        return before.maskCompounds != after.maskCompounds;
    return true;
}

bool usesContributionRangeSemantics(const std::optional<std::string>& rangeSemanticsVersion)
{
    return rangeSemanticsVersion && (*rangeSemanticsVersion == brisane::MaskRangeSemanticsV2::version ||
                                     *rangeSemanticsVersion == brisane::MaskRangeSemanticsV3::version);
}

bool rangeContributionsAreEmpty(const brisane::MaskComponent& component)
{
    switch (component.kind) {
    case brisane::MaskKind::colorRange:
        return !component.colorRangeContributions || component.colorRangeContributions->empty();
    case brisane::MaskKind::luminanceRange:
        return !component.luminanceRangeContributions || component.luminanceRangeContributions->empty();
    default:
        return false;
    }
}

std::optional<brisane::MaskRangeSourceRectangle> rangeContributionRectangle(const brisane::Uuid& id,
                                                                            const brisane::MaskComponent& component)
{
    switch (component.kind) {
    case brisane::MaskKind::colorRange: return rectangleOf(component.colorRangeContributions, id);
    case brisane::MaskKind::luminanceRange: return rectangleOf(component.luminanceRangeContributions, id);
    default: return std::nullopt;
    }
}

// Picks the branch by the sample's type and neither reads nor sets `component.kind`, so the caller
// must pass a component of the matching kind. Otherwise rangeContributionsAreEmpty, which goes by
// kind, would look at the list that was reset here and report it empty.
void applyFirstRangeContribution(const EditorRangeContribution& contribution, brisane::MaskComponent& component)
{
    if (const auto* luminance = std::get_if<brisane::MaskLuminanceRangeContribution>(&contribution)) {
        component.rangeSemanticsVersion = std::string(brisane::MaskRangeSemanticsV3::version);
        component.luminanceRangeContributions = std::vector{*luminance};
        component.colorRangeContributions.reset();
        component.luminanceRangeLowExpansion = 0.0;
        component.luminanceRangeHighExpansion = 0.0;
        component.colorRangeExpansion.reset();
        component.rangeLowFeather = 0.05;
        component.rangeHighFeather = 0.05;
        return;
    }
    component.rangeSemanticsVersion = std::string(brisane::MaskRangeSemanticsV2::version);
    component.luminanceRangeContributions.reset();
    component.colorRangeContributions = std::vector{std::get<brisane::MaskColorRangeContribution>(contribution)};
    // Clears the luminance expansions a former sample may have left; the low and high feathers
    // keep their values in this branch.
    component.luminanceRangeLowExpansion.reset();
    component.luminanceRangeHighExpansion.reset();
    component.colorRangeExpansion = 0.0;
    component.colorFeather = 2;
}

std::string rangeMeasureMessage(const std::exception& error)
{
    using Sample = brisane::RangeMaskSampleError::Case;
    if (const auto* sample = dynamic_cast<const brisane::RangeMaskSampleError*>(&error)) {
        switch (sample->errorCase()) {
        case Sample::insufficientSupport: return "Nothing measurable. Try a bigger box or more detail.";
        case Sample::clipped: return "That box is clipped. Try one with more detail.";
        case Sample::tooDark: return "That box is too dark to measure.";
        case Sample::nonFinite: return "That box could not be measured.";
        }
    }
    // Other engine errors, like exceptions of any other type, fall through to their own what()
    // text.
    if (const auto* engine = dynamic_cast<const brisane::EngineError*>(&error);
        engine && engine->errorCase() == brisane::EngineError::Case::filmTypeAnalysisRequired)
        return "Film type is uncertain. Set Film type to Black & White or Color Negative in the CONVERSION section.";
    return error.what();
}

}  // namespace quessel
