#include "Brisane/model/ObjectMaskGuidance.h"

#include "Brisane/platform/Hashing.h"

namespace brisane {

std::string_view toString(ObjectMaskGuidanceKind)
{
    return "click";
}

std::optional<ObjectMaskGuidanceKind> objectMaskGuidanceKindFromString(std::string_view text)
{
    if (text == "click")
        return ObjectMaskGuidanceKind::click;
    return std::nullopt;
}

}  // namespace brisane

std::size_t std::hash<brisane::ObjectMaskGuidance>::operator()(const brisane::ObjectMaskGuidance& guidance) const noexcept
{
    return brisane::hashValues(guidance.kind, guidance.points);
}
