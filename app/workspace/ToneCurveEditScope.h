#pragma once

#include <optional>

#include "Brisane/platform/Uuid.h"

namespace quessel {

// Which tone curve the tone-curve editor changes: the recipe's own, or that of the mask layer
// with this id.
struct ToneCurveEditScope {
    std::optional<brisane::Uuid> maskLayerID;  // none: the recipe's tone curve

    static ToneCurveEditScope global() { return {}; }
    static ToneCurveEditScope mask(brisane::Uuid layer) { return {layer}; }
    bool isGlobal() const { return !maskLayerID; }

    friend bool operator==(const ToneCurveEditScope&, const ToneCurveEditScope&) = default;
};

}  // namespace quessel
