#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace brisane {

// A region of a person chosen in a people mask. Stored as its raw text.
enum class PersonRegion {
    entirePerson,
    facialSkin,
    bodySkin,
    hair,
    facialHair,
    eyebrows,
    eyeSclera,
    irisAndPupil,
    lips,
    teeth,
    clothes,
};

inline constexpr std::array<PersonRegion, 11> allPersonRegions = {
    PersonRegion::entirePerson, PersonRegion::facialSkin, PersonRegion::bodySkin,     PersonRegion::hair,
    PersonRegion::facialHair,   PersonRegion::eyebrows,   PersonRegion::eyeSclera,    PersonRegion::irisAndPupil,
    PersonRegion::lips,         PersonRegion::teeth,      PersonRegion::clothes,
};

std::string_view toString(PersonRegion region);
std::optional<PersonRegion> personRegionFromString(std::string_view text);
std::string_view displayName(PersonRegion region);

}  // namespace brisane
