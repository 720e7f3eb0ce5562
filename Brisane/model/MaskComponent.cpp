#include "Brisane/model/MaskComponent.h"

#include <cmath>

#include "Brisane/model/MaskRangeSemantics.h"
#include "Brisane/model/MaskRangeSemanticsV2.h"
#include "Brisane/model/PersonRegionSemantics.h"
#include "Brisane/platform/Hashing.h"

namespace brisane {

bool MaskComponent::migrateRangeSemanticsToV2()
{
    if (rangeSemanticsVersion && *rangeSemanticsVersion != MaskRangeSemantics::version)
        return false;
    switch (kind) {
    case MaskKind::luminanceRange: {
        MaskLuminanceRangeContribution contribution;
        contribution.baseLower = rangeLower;
        contribution.baseUpper = rangeUpper;
        luminanceRangeContributions = std::vector{contribution};
        colorRangeContributions.reset();
        colorRangeExpansion.reset();
        luminanceRangeLowExpansion = 0.0;
        luminanceRangeHighExpansion = 0.0;
        break;
    }
    case MaskKind::colorRange: {
        std::vector<MaskColorRangeContribution> contributions;
        if (!colorSamples.empty()) {
            MaskColorRangeContribution contribution;
            contribution.representatives = colorSamples;
            contribution.baseRadius = std::isfinite(colorTolerance) ? colorTolerance : 0.0;
            contributions.push_back(contribution);
        }
        colorRangeContributions = std::move(contributions);
        luminanceRangeContributions.reset();
        colorRangeExpansion = 0.0;
        luminanceRangeLowExpansion.reset();
        luminanceRangeHighExpansion.reset();
        break;
    }
    default:
        return false;
    }
    rangeSemanticsVersion = std::string(MaskRangeSemanticsV2::version);
    return true;
}

void MaskComponent::canonicalizePersonRegions()
{
    personRegions = PersonRegionSemantics::canonicalRegions(personRegions);
    if (personRegions.empty())
        personModelVersion.reset();
}

}  // namespace brisane

std::size_t std::hash<brisane::MaskComponent>::operator()(const brisane::MaskComponent& c) const noexcept
{
    std::size_t seed = brisane::hashValues(c.id, c.kind, c.mode, c.inverted, c.startX, c.startY, c.endX, c.endY,
                                           c.centerX, c.centerY, c.radiusX, c.radiusY, c.feather,
                                           c.radialAngleDegrees, c.edgeFeather, c.brushStrokes);
    brisane::hashCombine(seed, c.rangeLower);
    brisane::hashCombine(seed, c.rangeUpper);
    brisane::hashCombine(seed, c.rangeLowFeather);
    brisane::hashCombine(seed, c.rangeHighFeather);
    brisane::hashCombine(seed, c.colorSamples);
    brisane::hashCombine(seed, c.colorTolerance);
    brisane::hashCombine(seed, c.colorFeather);
    brisane::hashCombine(seed, c.rangeSemanticsVersion);
    brisane::hashCombine(seed, c.colorRangeContributions);
    brisane::hashCombine(seed, c.luminanceRangeContributions);
    brisane::hashCombine(seed, c.colorRangeExpansion);
    brisane::hashCombine(seed, c.luminanceRangeLowExpansion);
    brisane::hashCombine(seed, c.luminanceRangeHighExpansion);
    brisane::hashCombine(seed, c.semanticAnchors);
    brisane::hashCombine(seed, c.selectsAllDetectedPeople);
    brisane::hashCombine(seed, c.objectGuidance);
    brisane::hashCombine(seed, c.semanticMaskVersion);
    brisane::hashCombine(seed, c.personRegions);
    brisane::hashCombine(seed, c.personModelVersion);
    brisane::hashCombine(seed, c.semanticClassTokens);
    // A map feeds its count, then each member in key order.
    brisane::hashCombine(seed, c.unknownMembers.size());
    for (const auto& [key, value] : c.unknownMembers) {
        brisane::hashCombine(seed, key);
        brisane::hashCombine(seed, value);
    }
    brisane::hashCombine(seed, c.unreadableColorRangeContributions);
    brisane::hashCombine(seed, c.unreadableLuminanceRangeContributions);
    return seed;
}
