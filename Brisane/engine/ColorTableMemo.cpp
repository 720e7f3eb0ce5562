#include "Brisane/engine/ColorTableMemo.h"

#include <algorithm>

namespace brisane {

namespace {

// The colour grading wheels of a recipe or a layer (the same fields in both) into another.
template <class Adjustments>
void copyGradingWheels(const Adjustments& from, Adjustments& to)
{
    to.gradeShadowsHue = from.gradeShadowsHue;
    to.gradeShadowsAmount = from.gradeShadowsAmount;
    to.gradeMidtonesHue = from.gradeMidtonesHue;
    to.gradeMidtonesAmount = from.gradeMidtonesAmount;
    to.gradeHighlightsHue = from.gradeHighlightsHue;
    to.gradeHighlightsAmount = from.gradeHighlightsAmount;
    to.gradeGlobalHue = from.gradeGlobalHue;
    to.gradeGlobalAmount = from.gradeGlobalAmount;
    to.gradeBlending = from.gradeBlending;
    to.gradeBalance = from.gradeBalance;
}

}  // namespace

// A grading run reads the wheels alone: its key holds them in an otherwise neutral recipe or
// layer, so a drag of any other slider (exposure, dehaze, a layer's saturation) finds the
// grading table again instead of building it anew (65³ colours through the grading cube, some
// 15 ms of processor time per render). The runs before it hold everything but the wheels.
ColorTableKey ColorTableKey::ofFrame(Run run, const NegativeConversionRecipe& recipe, bool colour)
{
    ColorTableKey key;
    key.run = run;
    key.colour = colour;
    if (run == Run::frameGrading) {
        copyGradingWheels(recipe, key.recipe.emplace());
        return key;
    }
    NegativeConversionRecipe& values = key.recipe.emplace(recipe);
    values.maskLayers.clear();
    values.maskCompounds.clear();
    values.spots.clear();
    if (run == Run::frameTone)
        copyGradingWheels(NegativeConversionRecipe(), values);
    return key;
}

ColorTableKey ColorTableKey::ofLayer(Run run, const MaskLayer& layer, bool colour, bool identityStage)
{
    ColorTableKey key;
    key.run = run;
    key.colour = colour;
    key.identityStage = identityStage;
    MaskLayer& values = run == Run::layerGrading ? key.layer.emplace() : key.layer.emplace(layer);
    values.components.clear();
    values.id = Uuid();
    values.name.clear();
    if (run == Run::layerGrading)
        copyGradingWheels(layer, values);
    else if (run == Run::layerTone)
        copyGradingWheels(MaskLayer(), values);
    return key;
}

std::optional<ColorTable> ColorTableMemo::cachedTable(const ColorTableKey& key)
{
    std::lock_guard guard(lock_);
    for (Entry& entry : entries_)
        if (entry.key == key) {
            entry.lastUse = ++clock_;
            return entry.table;
        }
    return std::nullopt;
}

void ColorTableMemo::storeTable(const ColorTableKey& key, const ColorTable& table)
{
    std::lock_guard guard(lock_);
    for (Entry& entry : entries_)
        if (entry.key == key) {
            entry = Entry{key, table, ++clock_};
            return;
        }
    if (entries_.size() >= capacity)
        entries_.erase(std::min_element(entries_.begin(), entries_.end(),
                                        [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; }));
    entries_.push_back(Entry{key, table, ++clock_});
}

std::size_t ColorTableMemo::entryCount() const
{
    std::lock_guard guard(lock_);
    return entries_.size();
}

void ColorTableMemo::clear()
{
    std::lock_guard guard(lock_);
    entries_.clear();
}

}  // namespace brisane
