#include "Brisane/engine/ColorTableMemo.h"

#include <algorithm>

namespace brisane {

ColorTableKey ColorTableKey::ofFrame(Run run, const NegativeConversionRecipe& recipe, bool colour)
{
    ColorTableKey key;
    key.run = run;
    key.colour = colour;
    NegativeConversionRecipe& values = key.recipe.emplace(recipe);
    values.maskLayers.clear();
    values.maskCompounds.clear();
    values.spots.clear();
    if (run == Run::frameTone) {
        const NegativeConversionRecipe neutral;
        values.gradeShadowsHue = neutral.gradeShadowsHue;
        values.gradeShadowsAmount = neutral.gradeShadowsAmount;
        values.gradeMidtonesHue = neutral.gradeMidtonesHue;
        values.gradeMidtonesAmount = neutral.gradeMidtonesAmount;
        values.gradeHighlightsHue = neutral.gradeHighlightsHue;
        values.gradeHighlightsAmount = neutral.gradeHighlightsAmount;
        values.gradeGlobalHue = neutral.gradeGlobalHue;
        values.gradeGlobalAmount = neutral.gradeGlobalAmount;
        values.gradeBlending = neutral.gradeBlending;
        values.gradeBalance = neutral.gradeBalance;
    }
    return key;
}

ColorTableKey ColorTableKey::ofLayer(Run run, const MaskLayer& layer, bool colour, bool identityStage)
{
    ColorTableKey key;
    key.run = run;
    key.colour = colour;
    key.identityStage = identityStage;
    MaskLayer& values = key.layer.emplace(layer);
    values.components.clear();
    values.id = Uuid();
    values.name.clear();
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
