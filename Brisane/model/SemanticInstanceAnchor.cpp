/*
 * Maps an anchor to JSON and back, and hashes it. Both directions hand the nested rectangles and
 * the point to their own types' converters and use the same four keys, so a key changed on one
 * side must change on the other.
 */
#include "Brisane/model/SemanticInstanceAnchor.h"

#include "Brisane/platform/Hashing.h"
#include "Brisane/platform/Json.h"

namespace brisane {

SemanticInstanceAnchor SemanticInstanceAnchor::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    SemanticInstanceAnchor anchor;
    anchor.bounds = CGRectCodable::fromJson(reader.member("bounds"));
    anchor.centroid = MaskBrushPoint::fromJson(reader.member("centroid"));
    anchor.areaFraction = reader.number("areaFraction");
    anchor.faceBounds = reader.listOf("faceBounds", CGRectCodable::fromJson);
    return anchor;
}

JsonValue SemanticInstanceAnchor::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("bounds", bounds.toJson());
    object.set("centroid", centroid.toJson());
    object.set("areaFraction", areaFraction);
    // Each face goes through the same conversion as `bounds`, in list order.
    object.set("faceBounds", JsonValue::arrayOf(faceBounds, [](const CGRectCodable& face) { return face.toJson(); }));
    return object;
}

}  // namespace brisane

std::size_t std::hash<brisane::SemanticInstanceAnchor>::operator()(
    const brisane::SemanticInstanceAnchor& anchor) const noexcept
{
    // Takes in the four members that the defaulted equality compares.
    return brisane::hashValues(anchor.bounds, anchor.centroid, anchor.areaFraction, anchor.faceBounds);
}
