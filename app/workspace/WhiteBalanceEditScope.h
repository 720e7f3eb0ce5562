#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "Brisane/platform/Uuid.h"

namespace quessel {

// What the white-balance eyedropper corrects: the whole frame, or the mask layer with this id.
struct WhiteBalanceEditScope {
    std::optional<brisane::Uuid> maskLayerID;  // none: the whole frame

    static WhiteBalanceEditScope global() { return {}; }
    static WhiteBalanceEditScope mask(brisane::Uuid layer) { return {layer}; }
    bool isGlobal() const { return !maskLayerID; }

    friend bool operator==(const WhiteBalanceEditScope&, const WhiteBalanceEditScope&) = default;
};

}  // namespace quessel

template <>
struct std::hash<quessel::WhiteBalanceEditScope> {
    std::size_t operator()(const quessel::WhiteBalanceEditScope& scope) const noexcept
    {
        return scope.maskLayerID ? std::hash<brisane::Uuid>{}(*scope.maskLayerID) : 0x9e3779b97f4a7c15ull;
    }
};
