#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/RecipeUnknownMembers.h"
#include "Brisane/platform/Uuid.h"
#include "app/workspace/persistence/PersistedPersonLabel.h"

namespace brisane {
class JsonReader;
class JsonValue;
}  // namespace brisane

namespace quessel {

// One frame of the workspace file (WorkspaceStateStore::PersistedJob), as the model hands it to
// a save and gets it back from a load. Members that hold no value are left out of the file,
// never written as null; a missing and a null member both read as absent.
struct PersistedWorkspaceJob {
    std::string sourcePath;                                 // required
    std::optional<std::string> rawPath;                     // the camera RAW sibling
    std::optional<std::vector<std::uint8_t>> sourceBookmark;  // stored as Base64 text
    std::optional<std::vector<std::uint8_t>> rawBookmark;
    brisane::NegativeConversionRecipe recipe;               // required
    std::optional<std::vector<PersistedPersonLabel>> personLabels;
    std::optional<brisane::Uuid> appliedFilmBaseID;         // stored as the UUID's text
    std::optional<std::string> appliedFilmBaseName;
    std::optional<std::string> masterPath;                  // the exported main image
    std::optional<std::string> jpegPath;                    // the exported JPEG

    // Throws JsonError: a missing source path or recipe, a member of the wrong kind, a
    // bookmark that is not strict Base64, a film-base identifier that is not a UUID.
    static PersistedWorkspaceJob fromJson(const brisane::JsonReader& reader);
    brisane::JsonValue toJson() const;
    // The names of the ten members above.
    static const brisane::JsonKeySet& jsonKeys();

    friend bool operator==(const PersistedWorkspaceJob&, const PersistedWorkspaceJob&) = default;
};

}  // namespace quessel
