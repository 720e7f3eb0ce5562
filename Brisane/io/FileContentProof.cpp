/*
 * Carries a file's byte count and digest to JSON and back, refusing a negative count.
 */
#include "Brisane/io/FileContentProof.h"

#include "Brisane/platform/Json.h"

namespace brisane {

FileContentProof FileContentProof::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    FileContentProof proof;
    JsonReader count = reader.member("byteCount");
    // An unsigned value is taken as it stands, so a count above the signed 64-bit maximum
    // survives; other kinds pass through asInteger, where -1 fails.
    if (count.value().kind() == JsonValue::Kind::unsignedInteger) {
        proof.byteCount = count.value().unsignedValue();
    } else {
        std::int64_t value = count.asInteger();
        if (value < 0)
            count.fail("is negative");
        proof.byteCount = static_cast<std::uint64_t>(value);
    }
    proof.sha256 = reader.string("sha256");
    return proof;
}

JsonValue FileContentProof::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("byteCount", byteCount);
    object.set("sha256", sha256);
    return object;
}

}  // namespace brisane
