/*
 * Converts identifiers to and from their JSON text.
 */
#include "Brisane/model/UuidJson.h"

#include "Brisane/platform/Json.h"

namespace brisane {

Uuid uuidFromJson(const JsonReader& reader)
{
    const std::string text = reader.asString();
    const std::optional<Uuid> id = Uuid::fromString(text);
    // Since fail throws, the dereference below only sees a parsed identifier.
    if (!id)
        reader.fail("is not a valid identifier");
    return *id;
}

JsonValue uuidToJson(const Uuid& id)
{
    return JsonValue(id.toString());
}

}  // namespace brisane
