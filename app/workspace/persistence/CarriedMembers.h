#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Brisane/model/RecipeUnknownMembers.h"
#include "Brisane/model/RecipeUnknownValue.h"

namespace brisane {
class JsonValue;
}

namespace quessel {

// What a newer version wrote into the workspace file that this version does not know, kept
// from a load so that the next saves write it back: members of the top-level object, and
// members of each job object, found again for the job they came from when saving.

// The unknown members of one readable job, with what identifies the job: its source path
// (when a string) and its source bookmark as stored (any value).
struct UnknownJobMembers {
    std::optional<std::string> sourcePath;
    std::optional<brisane::RecipeUnknownValue> sourceBookmark;
    brisane::RecipeUnknownMembers members;  // never empty

    friend bool operator==(const UnknownJobMembers&, const UnknownJobMembers&) = default;
};

struct CarriedMembers {
    brisane::RecipeUnknownMembers topLevel;
    std::vector<UnknownJobMembers> jobs;  // in file order

    bool empty() const { return topLevel.empty() && jobs.empty(); }
    friend bool operator==(const CarriedMembers&, const CarriedMembers&) = default;
};

// The carried members of a loaded file. Nothing is carried from a file whose "version" is 3 or
// more, nor from the jobs at `unreadablePositions` (they are carried whole). A member holding
// a number that cannot be carried exactly is left out; the other members are carried.
CarriedMembers collectCarriedMembers(const brisane::JsonValue& document, const std::set<std::size_t>& unreadablePositions);

// Adds the carried members to a document about to be saved: top-level members and job members
// fill only names the document lacks. Job entries are paired with job elements in two passes,
// first where both the source path and the source bookmark agree (or neither has a bookmark),
// then where either agrees; elements at `carriedSlots` (unreadable jobs written back) take no
// members. Answers the job entries that found a job, in their order: those that did not are
// gone for good.
std::vector<UnknownJobMembers> mergeCarriedMembers(brisane::JsonValue& document, const CarriedMembers& carried,
                                                   const std::set<std::size_t>& carriedSlots);

}  // namespace quessel
