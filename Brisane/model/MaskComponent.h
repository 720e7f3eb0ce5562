#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/model/MaskBrushStroke.h"
#include "Brisane/model/MaskColorRangeContribution.h"
#include "Brisane/model/MaskColorSample.h"
#include "Brisane/model/MaskCombineMode.h"
#include "Brisane/model/MaskKind.h"
#include "Brisane/model/MaskLuminanceRangeContribution.h"
#include "Brisane/model/ObjectMaskGuidance.h"
#include "Brisane/model/PersonRegion.h"
#include "Brisane/model/RangeContributionReadability.h"
#include "Brisane/model/RecipeUnknownMembers.h"
#include "Brisane/model/RecipeUnknownValue.h"
#include "Brisane/model/SemanticInstanceAnchor.h"
#include "Brisane/platform/Uuid.h"

namespace brisane {

class JsonReader;
class JsonValue;

// One shape or selection of a mask layer, with the way it combines with the components before
// it. Positions and sizes are fractions of the image's width and height, origin at the top-left.
// Which fields a kind uses:
//   linearGradient   from (startX, startY) to (endX, endY)
//   radialGradient   centre, radii (of the width and of the height), feather (share of the
//                    radius over which the ellipse fades) and rotation
//   brush            brushStrokes, painted in order
//   luminanceRange   first range semantics: rangeLower…rangeUpper; later ones: the luminance
//                    contributions with their expansions; softened by the two range feathers
//   colorRange       first range semantics: colorSamples within colorTolerance; the second:
//                    the colour contributions with colorRangeExpansion; softened by colorFeather
//   semantic kinds   anchors, guidance, person regions, class tokens and the versions of the
//                    algorithms and the model that made the stored selection
// edgeFeather softens the edge of gradient, brush and semantic masks.
struct MaskComponent {
    Uuid id = Uuid::random();
    MaskKind kind = MaskKind::linearGradient;
    MaskCombineMode mode = MaskCombineMode::add;
    bool inverted = false;
    double startX = 0.5;
    double startY = 0.2;
    double endX = 0.5;
    double endY = 0.8;
    double centerX = 0.5;
    double centerY = 0.5;
    double radiusX = 0.25;
    double radiusY = 0.25;
    double feather = 0.5;
    double radialAngleDegrees = 0;
    double edgeFeather = 0;
    std::vector<MaskBrushStroke> brushStrokes;
    double rangeLower = 0;
    double rangeUpper = 1.0;
    double rangeLowFeather = 0;
    double rangeHighFeather = 0;
    std::vector<MaskColorSample> colorSamples;
    double colorTolerance = 0;
    double colorFeather = 0;
    // Which range semantics the range fields follow; none means the first.
    std::optional<std::string> rangeSemanticsVersion;
    std::optional<std::vector<MaskColorRangeContribution>> colorRangeContributions;
    std::optional<std::vector<MaskLuminanceRangeContribution>> luminanceRangeContributions;
    std::optional<double> colorRangeExpansion;
    std::optional<double> luminanceRangeLowExpansion;
    std::optional<double> luminanceRangeHighExpansion;
    std::vector<SemanticInstanceAnchor> semanticAnchors;
    bool selectsAllDetectedPeople = false;
    std::optional<ObjectMaskGuidance> objectGuidance;
    std::optional<std::string> semanticMaskVersion;
    std::vector<PersonRegion> personRegions;
    std::optional<std::string> personModelVersion;
    std::vector<std::string> semanticClassTokens;
    // Members of a stored component that this version does not know, written back unchanged.
    RecipeUnknownMembers unknownMembers;
    // Range contributions stored under a range semantics this version cannot interpret, kept as
    // raw JSON and written back unchanged under their own keys.
    std::optional<RecipeUnknownValue> unreadableColorRangeContributions;
    std::optional<RecipeUnknownValue> unreadableLuminanceRangeContributions;

    // A linear gradient with a new identifier.
    MaskComponent() = default;
    // A component of the given kind with a new identifier; callers set what their tool needs.
    explicit MaskComponent(MaskKind kind) : kind(kind) {}

    // Upgrades a first-version luminance or colour range to the second range semantics, keeping
    // the first-version fields. Returns whether anything changed.
    bool migrateRangeSemanticsToV2();
    // Brings personRegions into canonical form; no region left clears personModelVersion.
    void canonicalizePersonRegions();

    // Whether a component stored under `rangeSemanticsVersion` holds contributions under `key`
    // that this version cannot interpret (and so keeps raw); see RangeContributionReadability.h.
    static bool isRangeContributionUnreadable(RangeContributionKey key,
                                              const std::optional<std::string>& rangeSemanticsVersion)
    {
        return ::brisane::isRangeContributionUnreadable(key, rangeSemanticsVersion);
    }

    // Every key is optional (absent or null gives the default) but a present value of the wrong
    // type fails the component. Throws JsonError.
    static MaskComponent fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const MaskComponent&, const MaskComponent&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::MaskComponent> {
    std::size_t operator()(const brisane::MaskComponent& component) const noexcept;
};
