#pragma once

#include "Brisane/platform/Uuid.h"

namespace brisane {

class JsonReader;
class JsonValue;

// An identifier is stored as its 36-character text; reading accepts either letter case and
// fails (JsonError) on anything else.
Uuid uuidFromJson(const JsonReader& reader);
JsonValue uuidToJson(const Uuid& id);

}  // namespace brisane
