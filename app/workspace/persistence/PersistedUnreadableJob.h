#pragma once

#include <cstdint>

#include "Brisane/model/RecipeUnknownValue.h"

namespace quessel {

// A job of the workspace file this version cannot read, exactly as it stood in the file
// (WorkspaceStateStore::UnreadableJob). Whoever holds it passes it back unchanged to every
// save, which writes it at its old position.
struct PersistedUnreadableJob {
    std::int64_t originalIndex = 0;  // its position in the file's "jobs", from 0
    brisane::RecipeUnknownValue json;

    friend bool operator==(const PersistedUnreadableJob&, const PersistedUnreadableJob&) = default;
};

}  // namespace quessel
