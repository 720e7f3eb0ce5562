/*
 * Reads, writes and hashes one brush stroke. Reading starts from a default-made stroke and
 * replaces only what the JSON holds, so the defaults live in the struct alone; writing puts out
 * every member.
 */
#include "Brisane/model/MaskBrushStroke.h"

#include "Brisane/model/UuidJson.h"
#include "Brisane/platform/Hashing.h"
#include "Brisane/platform/Json.h"

namespace brisane {

MaskBrushStroke MaskBrushStroke::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    MaskBrushStroke stroke;
    // Without a stored id the stroke keeps the random one it was made with, so reading the same
    // JSON twice gives strokes that compare unequal.
    if (auto id = reader.optionalMember("id"))
        stroke.id = uuidFromJson(*id);
    if (auto points = reader.optionalList("points")) {
        // Gathered in a plain vector and moved in once, which avoids the sharing check that
        // MaskBrushPoints::push_back makes for each point.
        std::vector<MaskBrushPoint> read;
        for (const JsonReader& point : *points)
            read.push_back(MaskBrushPoint::fromJson(point));
        stroke.points = std::move(read);
    }
    stroke.radius = reader.numberOr("radius", stroke.radius);
    stroke.feather = reader.numberOr("feather", stroke.feather);
    stroke.intensity = reader.numberOr("intensity", stroke.intensity);
    stroke.erase = reader.flagOr("erase", stroke.erase);
    return stroke;
}

JsonValue MaskBrushStroke::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("id", uuidToJson(id));
    object.set("points", JsonValue::arrayOf(points, [](const MaskBrushPoint& point) { return point.toJson(); }));
    object.set("radius", radius);
    object.set("feather", feather);
    object.set("intensity", intensity);
    object.set("erase", erase);
    return object;
}

}  // namespace brisane

std::size_t std::hash<brisane::MaskBrushStroke>::operator()(const brisane::MaskBrushStroke& stroke) const noexcept
{
    return brisane::hashValues(stroke.id, stroke.points.vector(), stroke.radius, stroke.feather, stroke.intensity, stroke.erase);
}
