/*
 * Reads and writes the place of a range sample as JSON, and hashes its two forms. On reading, the
 * "kind" key picks the form, which then takes its own keys from the same object. On writing, the
 * form builds the object and the outer function adds "kind" to it. Rectangles pass through
 * CGRectCodable both ways, so their stored layout is the one that type defines.
 */
#include "Brisane/model/MaskRangeSourceGeometry.h"

#include "Brisane/model/CGRectCodable.h"
#include "Brisane/platform/Hashing.h"
#include "Brisane/platform/Json.h"

namespace brisane {

MaskRangeSourcePoint MaskRangeSourcePoint::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    // Braces evaluate from left to right, so when both keys are missing the error concerns x.
    return {reader.number("x"), reader.number("y")};
}

JsonValue MaskRangeSourcePoint::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("x", x);
    object.set("y", y);
    return object;
}

// Stored like any normalised rectangle.
MaskRangeSourceRectangle MaskRangeSourceRectangle::fromJson(const JsonReader& reader)
{
    const CGRectCodable stored = CGRectCodable::fromJson(reader);
    return {stored.x, stored.y, stored.width, stored.height};
}

JsonValue MaskRangeSourceRectangle::toJson() const
{
    return CGRectCodable(x, y, width, height).toJson();
}

namespace {

enum class GeometryKind { point, rectangle };

std::optional<GeometryKind> geometryKindFromString(std::string_view text)
{
    if (text == "point")
        return GeometryKind::point;
    if (text == "rectangle")
        return GeometryKind::rectangle;
    return std::nullopt;
}

}  // namespace

MaskRangeSourceGeometry maskRangeSourceGeometryFromJson(const JsonReader& reader)
{
    reader.requireObject();
    // The kind is read first: it decides which further keys are required.
    switch (reader.enumeration("kind", geometryKindFromString)) {
    case GeometryKind::point: return MaskRangeSourcePoint::fromJson(reader);
    case GeometryKind::rectangle: return MaskRangeSourceRectangle::fromJson(reader);
    }
    // Both kinds have returned by now; this gives the function a result after a switch that has no
    // default.
    return MaskRangeSourcePoint{};
}

JsonValue toJson(const MaskRangeSourceGeometry& geometry)
{
    // With two alternatives, a null pointer here means a point, so the std::get below matches. A
    // third alternative would need its own branch, or std::get would throw for it.
    if (const auto* rectangle = std::get_if<MaskRangeSourceRectangle>(&geometry)) {
        JsonValue object = rectangle->toJson();
        object.set("kind", "rectangle");
        return object;
    }
    JsonValue object = std::get<MaskRangeSourcePoint>(geometry).toJson();
    object.set("kind", "point");
    return object;
}

}  // namespace brisane

// Having a hash for both alternatives also makes std::hash usable on the variant itself.
std::size_t std::hash<brisane::MaskRangeSourcePoint>::operator()(
    const brisane::MaskRangeSourcePoint& point) const noexcept
{
    return brisane::hashValues(point.x, point.y);
}

std::size_t std::hash<brisane::MaskRangeSourceRectangle>::operator()(
    const brisane::MaskRangeSourceRectangle& rectangle) const noexcept
{
    return brisane::hashValues(rectangle.x, rectangle.y, rectangle.width, rectangle.height);
}
