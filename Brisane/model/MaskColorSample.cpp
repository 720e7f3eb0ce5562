/*
 * Reads, writes and hashes one colour sample. The numbers travel as stored, without a range check;
 * code that needs finite values can ask isFinite().
 */
#include "Brisane/model/MaskColorSample.h"

#include "Brisane/model/UuidJson.h"
#include "Brisane/platform/Hashing.h"
#include "Brisane/platform/Json.h"

namespace brisane {

MaskColorSample MaskColorSample::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    MaskColorSample sample;
    // Replaces the random id the sample was made with, so a stored sample keeps its identity.
    sample.id = uuidFromJson(reader.member("id"));
    sample.lightness = reader.number("lightness");
    sample.a = reader.number("a");
    sample.b = reader.number("b");
    return sample;
}

JsonValue MaskColorSample::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("id", uuidToJson(id));
    object.set("lightness", lightness);
    object.set("a", a);
    object.set("b", b);
    return object;
}

}  // namespace brisane

// The id takes part, as in operator==: two samples of the same colour with different ids are
// different values.
std::size_t std::hash<brisane::MaskColorSample>::operator()(const brisane::MaskColorSample& sample) const noexcept
{
    return brisane::hashValues(sample.id, sample.lightness, sample.a, sample.b);
}
