/*
 * Converts the clicks that choose an object to and from JSON, and hashes them over kind and
 * points, the same two fields that equality compares.
 */
#include "Brisane/model/ObjectMaskGuidance.h"

#include "Brisane/platform/Hashing.h"
#include "Brisane/platform/Json.h"

namespace brisane {

std::string_view toString(ObjectMaskGuidanceKind)
{
    // The argument is ignored because the enumeration has one case. A second case needs its own
    // text here and a match in the parser below, or it would be written as a click.
    return "click";
}

std::optional<ObjectMaskGuidanceKind> objectMaskGuidanceKindFromString(std::string_view text)
{
    if (text == "click")
        return ObjectMaskGuidanceKind::click;
    return std::nullopt;
}

ObjectMaskGuidance ObjectMaskGuidance::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    ObjectMaskGuidance guidance;
    guidance.kind = reader.enumeration("kind", objectMaskGuidanceKindFromString);
    guidance.points = reader.listOf("points", MaskBrushPoint::fromJson);
    return guidance;
}

JsonValue ObjectMaskGuidance::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("kind", toString(kind));
    object.set("points", JsonValue::arrayOf(points, [](const MaskBrushPoint& point) { return point.toJson(); }));
    return object;
}

}  // namespace brisane

std::size_t std::hash<brisane::ObjectMaskGuidance>::operator()(
    const brisane::ObjectMaskGuidance& guidance) const noexcept
{
    return brisane::hashValues(guidance.kind, guidance.points);
}
