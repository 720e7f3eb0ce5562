#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/RecipeUnknownMembers.h"
#include "Brisane/model/ToneCurveSettings.h"
#include "Brisane/platform/Uuid.h"

namespace brisane {

class JsonReader;
class JsonValue;

// One local adjustment of a frame: the components that together select part of the image, and
// the layer's own adjustments, which mean the same as the frame's fields of the same names.
// Every adjustment's default is its identity, the value at which it has no effect.
struct MaskLayer {
    Uuid id = Uuid::random();
    std::string name = "Mask";
    std::vector<MaskComponent> components;
    bool inverted = false;  // inverts the whole selection
    bool enabled = true;
    // Carried as stored; nothing else reads or sets them. A key is only ever held together with
    // a count of at least 1.
    std::optional<std::string> qsFlattenedMaskKey;
    std::int64_t qsFlattenedComponentCount = 0;
    double exposure = 0;
    double blackPoint = 0;
    double whitePoint = 1;
    double midpoint = 1;
    double contrast = 0;
    double shadows = 0;
    double darks = 0;
    double lights = 0;
    double highlights = 0;
    double temperature = 0;
    double tint = 0;
    double redBalance = 0;
    double greenBalance = 0;
    double blueBalance = 0;
    double saturation = 0;
    double vibrance = 0;
    double texture = 0;
    double clarity = 0;
    double dehaze = 0;
    ToneCurveSettings toneCurve;
    double gradeShadowsHue = 0;
    double gradeShadowsAmount = 0;
    double gradeMidtonesHue = 0;
    double gradeMidtonesAmount = 0;
    double gradeHighlightsHue = 0;
    double gradeHighlightsAmount = 0;
    double gradeGlobalHue = 0;
    double gradeGlobalAmount = 0;
    double gradeBlending = 50;
    double gradeBalance = 0;
    // Members of a stored layer that this version does not know, written back unchanged.
    RecipeUnknownMembers unknownMembers;

    // A layer named "Mask" with a new identifier, no components, enabled, every adjustment at
    // its identity.
    MaskLayer() = default;
    explicit MaskLayer(std::string name) : name(std::move(name)) {}

    // A copy in which every identifier is new: the layer's, each component's, and inside each
    // component those of its brush strokes, colour samples, colour-range contributions with their
    // representatives, and luminance-range contributions. Everything else is kept; with
    // `togglingWholeLayerInversion` the copy's `inverted` is the opposite of this layer's.
    MaskLayer duplicated(bool togglingWholeLayerInversion) const;

    // Every adjustment, the tone curve and the grading back to their defaults; identity, name,
    // components, switches, the flattened pair and the unknown members are kept.
    void resetAdjustments();

    // Whether the layer changes the image at all: the nineteen amounts away from their
    // identities, a tone curve that is not the identity, or a grade amount other than 0. Grade
    // hues, blending and balance do not count without an amount.
    bool hasAdjustments() const;

    // Whether `resetAdjustments()` would change anything.
    bool hasNonIdentityAdjustmentValues() const;

    // Every key is optional (absent or null gives the default) but a present value of the wrong
    // type fails the layer. An inconsistent flattened pair is repaired. Throws JsonError.
    static MaskLayer fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const MaskLayer&, const MaskLayer&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::MaskLayer> {
    std::size_t operator()(const brisane::MaskLayer& layer) const noexcept;
};
