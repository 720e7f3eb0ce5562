/*
 * Turns anchors, saved person labels and detected positions into the names shown for masks. A
 * people title is built in stages: each anchor of the component is matched to a label, the labels
 * found become names or a head count, and the region names are appended. The dashed flag is handed
 * down unchanged, so one title never mixes separator styles. Position words are worked out
 * separately from detected instances and enter a title only through a label's stored position.
 */
#include "app/workspace/masks/MaskNaming.h"

#include <cmath>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/PersonRegionSemantics.h"
#include "Brisane/segmentation/InstanceMatching.h"
#include "Brisane/segmentation/SemanticInstanceAnalysis.h"

namespace quessel {

namespace {

constexpr const char* emDashSeparator = " \u2014 ";
// Counts anchors, for ticked people and select-all masks alike: four people can be listed by name,
// a fifth turns the title into a count or "All People".
constexpr std::size_t mostPeopleNamedOneByOne = 4;

std::string positionSeparator(bool dashed) { return dashed ? emDashSeparator : ", "; }
std::string regionSeparator(bool dashed) { return dashed ? emDashSeparator : ": "; }

// Text made only of these six characters comes back empty. The early return is needed because
// substr would throw when given npos as its start.
std::string trimmed(const std::string& text)
{
    const char* space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// Uses the same test as personTitle, so a name of blanks counts as none in both and a label that
// passes here is titled by its name.
bool hasCustomName(const PersistedPersonLabel& label)
{
    return label.customName && !trimmed(*label.customName).empty();
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += separator;
        result += parts[i];
    }
    return result;
}

std::string positionOfOneOfMany(const brisane::MaskBrushPoint& centroid)
{
    const std::string column = centroid.x < 0.34 ? "Left" : centroid.x > 0.66 ? "Right" : "Center";
    if (centroid.y < 0.28)
        return "Upper " + column;
    if (centroid.y > 0.72)
        return "Lower " + column;
    return column;
}

// The words come back in argument order and always differ. For (0.7, 0.5) and (0.3, 0.4) the
// horizontal distance 0.4 beats 0.1, so the result is "Right", "Left"; identical centroids fall
// through to "Left", "Right".
std::vector<std::optional<std::string>> positionsOfPair(const brisane::MaskBrushPoint& first,
                                                        const brisane::MaskBrushPoint& second)
{
    if (std::abs(first.x - second.x) >= std::abs(first.y - second.y)) {
        if (second.x < first.x)
            return {"Right", "Left"};
        return {"Left", "Right"};
    }
    if (second.y < first.y)
        return {"Lower", "Upper"};
    return {"Upper", "Lower"};
}

std::string peopleBaseTitle(const brisane::MaskComponent& component,
                            const std::vector<const PersistedPersonLabel*>& found, bool dashed)
{
    const std::size_t count = component.semanticAnchors.size();
    // An anchor without a label makes the list incomplete, and naming only the rest would hide
    // somebody. Three anchors with two labels therefore read "3 People".
    if (found.size() < count) {
        if (component.selectsAllDetectedPeople)
            return "All People";
        return count == 1 ? "Person" : std::to_string(count) + " People";
    }
    // A component without anchors gets past the check above, as 0 < 0 is false, and has an empty
    // base title even when it selects everyone.
    if (count == 0)
        return {};
    std::vector<std::string> titles;
    for (const auto* label : found)
        titles.push_back(personTitle(*label, dashed));
    if (component.selectsAllDetectedPeople) {
        // One person still on a numbered title is enough to fall back to "All People".
        bool everyoneNamed = count <= mostPeopleNamedOneByOne;
        for (const auto* label : found)
            everyoneNamed = everyoneNamed && hasCustomName(*label);
        return everyoneNamed ? joined(titles, " + ") : "All People";
    }
    if (count > mostPeopleNamedOneByOne)
        return std::to_string(count) + " People";
    return joined(titles, " + ");
}

}  // namespace

std::optional<std::size_t> indexOfMatchingInstanceAnchor(const brisane::SemanticInstanceAnchor& anchor,
                                                         std::span<const PersistedPersonLabel> labels)
{
    // Exact equality is tried on all labels first, so a looser match with an early label cannot
    // win over the exact one further down.
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (labels[i].anchor == anchor)
            return i;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Each label is offered alone, so the only acceptable answer is the single offset 0, and
        // the earliest label that pairs wins.
        const auto offsets = brisane::SegmentationService::matchedInstanceOffsets(
            std::span(&labels[i].anchor, 1), std::span(&anchor, 1));
        if (offsets && offsets->size() == 1 && offsets->front() == 0)
            return i;
    }
    return std::nullopt;
}

std::vector<std::optional<std::string>> personPositionLabel(
    std::span<const brisane::SegmentationService::SemanticMaskInstance> instances)
{
    // The result keeps one entry per instance even without words, so it can be indexed by instance
    // offset.
    if (instances.size() < 2)
        return std::vector<std::optional<std::string>>(instances.size());
    if (instances.size() == 2)
        return positionsOfPair(instances[0].anchor.centroid, instances[1].anchor.centroid);
    std::vector<std::optional<std::string>> positions;
    positions.reserve(instances.size());
    for (const auto& instance : instances)
        positions.emplace_back(positionOfOneOfMany(instance.anchor.centroid));
    return positions;
}

std::string numberedPersonTitle(const PersistedPersonLabel& label, bool dashed)
{
    std::string title = "Person " + std::to_string(label.ordinal);
    // An empty position is treated like a missing one; otherwise the title would end in a bare
    // separator.
    if (label.position && !label.position->empty())
        title += positionSeparator(dashed) + *label.position;
    return title;
}

std::string personTitle(const PersistedPersonLabel& label, bool dashed)
{
    if (label.customName) {
        std::string name = trimmed(*label.customName);
        if (!name.empty())
            return name;
    }
    return numberedPersonTitle(label, dashed);
}

std::string appendingRegionNames(const std::string& title, const std::vector<brisane::PersonRegion>& regions,
                                 bool dashed)
{
    // The check has to be on the canonical list, since a choice that is not empty can still reduce
    // to no region.
    const auto canonical = brisane::PersonRegionSemantics::canonicalRegions(regions);
    if (canonical.empty())
        return title;
    std::vector<std::string> names;
    for (const auto region : canonical)
        names.emplace_back(brisane::displayName(region));
    return title + regionSeparator(dashed) + joined(names, " + ");
}

std::string peopleMaskTitle(const brisane::MaskComponent& component, std::span<const PersistedPersonLabel> labels,
                            bool dashed)
{
    std::vector<const PersistedPersonLabel*> found;
    // Anchors without a label are skipped, which leaves the list shorter than the anchors;
    // peopleBaseTitle relies on that difference.
    for (const auto& anchor : component.semanticAnchors)
        if (const auto index = indexOfMatchingInstanceAnchor(anchor, labels))
            found.push_back(&labels[*index]);
    return appendingRegionNames(peopleBaseTitle(component, found, dashed), component.personRegions, dashed);
}

std::string duplicateLayerName(const std::string& name, std::span<const brisane::MaskLayer> existingLayers)
{
    const auto taken = [&](const std::string& candidate) {
        for (const auto& layer : existingLayers)
            if (layer.name == candidate)
                return true;
        return false;
    };
    // The suffix goes after the name as given, so copying "Sky Copy" starts at "Sky Copy Copy".
    // With "Sky Copy" and "Sky Copy 2" taken, "Sky" becomes "Sky Copy 3".
    std::string candidate = name + " Copy";
    for (int counter = 2; taken(candidate); ++counter)
        candidate = name + " Copy " + std::to_string(counter);
    return candidate;
}

}  // namespace quessel
