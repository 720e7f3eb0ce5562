#pragma once

// The scene-class tables: the vocabulary of the four scene-element mask kinds (land, water,
// vegetation, buildings). A scene class is what the user ticks in the class picker of a scene
// mask: a stable token stored in the mask component (so the tokens are stored recipe format), a
// display name, and the model class ids it stands for.
//
// These four tables are the single definition of which model classes make up the families land,
// water, vegetation and built environment: the class-family table (ClassFamilyTable.h) is derived
// from them on every call, and every later stage reads their id lists through `sceneClasses`. No
// other list of these ids exists.
//
// All functions are pure and may be called from any thread, during the program's exit too. The tables
// are built once, never destroyed, and handed out by reference; lookups allocate only their results.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Brisane/model/MaskKind.h"
#include "app/scene/SceneClassID.h"

namespace quessel::RVSemanticMask {

struct SceneClass {
    std::string token;                  // lower-case ASCII, words joined by "-"; identifies the class
    std::string displayName;            // the label in the class picker
    std::vector<SceneClassID> classIDs; // model ids (0…200) the class covers, in table order

    friend bool operator==(const SceneClass&, const SceneClass&) = default;
};

// The kind's table in display order (land, water, vegetation, buildings); empty for every other
// kind.
const std::vector<SceneClass>& sceneClasses(brisane::MaskKind kind);

// The token of every class of the kind's table, in table order; empty for a kind without a table.
std::vector<std::string> allTokens(brisane::MaskKind kind);

// The union of the class ids of the classes whose token occurs in `tokens` (exact, case-sensitive
// comparison). Unknown and repeated tokens add nothing; order does not matter.
SceneClassIDSet classIDsForTokens(std::span<const std::string> tokens, brisane::MaskKind kind);

// The distinct given tokens that the kind's table does not hold, sorted ascending in plain byte
// order (upper-case before lower-case). Empty when every token is known: a scene-element
// component's selection is usable when its tokens are not empty, this is empty and
// classIDsForTokens gives at least one id.
std::vector<std::string> unknownTokens(std::span<const std::string> tokens, brisane::MaskKind kind);

}  // namespace quessel::RVSemanticMask

template <>
struct std::hash<quessel::RVSemanticMask::SceneClass> {
    std::size_t operator()(const quessel::RVSemanticMask::SceneClass& sceneClass) const noexcept;
};
