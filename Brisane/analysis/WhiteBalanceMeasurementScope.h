#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "Brisane/model/MaskLayer.h"

namespace brisane {

// What a white-balance patch is measured for: the frame's own white balance (`global`), or one
// mask layer's (`mask`, carrying the layer). Two scopes are equal when both are global or both
// are the mask scope of equal layers.
class WhiteBalanceMeasurementScope {
public:
    static WhiteBalanceMeasurementScope global() { return WhiteBalanceMeasurementScope(std::nullopt); }
    static WhiteBalanceMeasurementScope mask(MaskLayer layer) { return WhiteBalanceMeasurementScope(std::move(layer)); }

    bool isGlobal() const { return !layer_; }
    // The layer of a mask scope; null for the global scope.
    const MaskLayer* layer() const { return layer_ ? &*layer_ : nullptr; }

    friend bool operator==(const WhiteBalanceMeasurementScope&, const WhiteBalanceMeasurementScope&) = default;

private:
    explicit WhiteBalanceMeasurementScope(std::optional<MaskLayer> layer) : layer_(std::move(layer)) {}

    std::optional<MaskLayer> layer_;
};

}  // namespace brisane

// 0 for the global scope; 1 followed by the layer's own hash for a mask scope.
template <>
struct std::hash<brisane::WhiteBalanceMeasurementScope> {
    std::size_t operator()(const brisane::WhiteBalanceMeasurementScope& scope) const noexcept;
};
