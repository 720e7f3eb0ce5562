/*
 * Maps person regions to their stored text and their display name through one table, and finds a
 * region again by scanning for its stored text.
 */
#include "Brisane/model/PersonRegion.h"

namespace brisane {

namespace {

struct RegionRow {
    std::string_view raw;
    std::string_view displayName;
};

// Indexed by the enumerator's value, so rows must follow the declaration order: hair has value 3
// and reads row 3.
constexpr std::array<RegionRow, 11> regionTable = {{
    {"entirePerson", "Entire Person"},
    {"facialSkin", "Facial Skin"},
    {"bodySkin", "Body Skin"},
    {"hair", "Hair"},
    {"facialHair", "Facial Hair"},
    {"eyebrows", "Eyebrows"},
    {"eyeSclera", "Eye Sclera"},
    {"irisAndPupil", "Iris and Pupil"},
    {"lips", "Lips"},
    {"teeth", "Teeth"},
    {"clothes", "Clothes"},
}};

}  // namespace

std::string_view toString(PersonRegion region)
{
    return regionTable[static_cast<std::size_t>(region)].raw;
}

std::optional<PersonRegion> personRegionFromString(std::string_view text)
{
    // The match is exact, so "Hair" yields nothing.
    for (PersonRegion region : allPersonRegions)
        if (toString(region) == text)
            return region;
    return std::nullopt;
}

std::string_view displayName(PersonRegion region)
{
    return regionTable[static_cast<std::size_t>(region)].displayName;
}

}  // namespace brisane
