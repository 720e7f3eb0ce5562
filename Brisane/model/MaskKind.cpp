/*
 * Answers questions about a mask kind from one constant table. Lookups by kind index the table
 * with the enumerator's value, while parsing a text scans the rows.
 */
#include "Brisane/model/MaskKind.h"

namespace brisane {

namespace {

struct KindRow {
    MaskKind kind;
    std::string_view raw;
    std::string_view displayName;
    bool needsSegmentation;
    bool isSceneElement;
};

// Rows must stand in the order of the MaskKind enumerators: sky has the value 2 and so reads the
// third row. A row out of place would silently give one kind the texts and flags of another.
constexpr std::array<KindRow, 14> kindTable = {{
    {MaskKind::subject, "subject", "Subject", true, false},
    {MaskKind::background, "background", "Background", true, false},
    {MaskKind::sky, "sky", "Sky", true, false},
    {MaskKind::person, "person", "People", true, false},
    {MaskKind::object, "object", "Object", true, false},
    {MaskKind::linearGradient, "linearGradient", "Linear Gradient", false, false},
    {MaskKind::radialGradient, "radialGradient", "Radial Gradient", false, false},
    {MaskKind::brush, "brush", "Brush", false, false},
    {MaskKind::luminanceRange, "luminanceRange", "Luminance Range", false, false},
    {MaskKind::colorRange, "colorRange", "Color Range", false, false},
    {MaskKind::land, "land", "Land", true, true},
    {MaskKind::water, "water", "Water", true, true},
    {MaskKind::vegetation, "vegetation", "Vegetation", true, true},
    {MaskKind::buildings, "buildings", "Built Environment", true, true},
}};

// The index is not checked, so `kind` must be one of the fourteen enumerators.
const KindRow& rowOf(MaskKind kind)
{
    return kindTable[static_cast<std::size_t>(kind)];
}

}  // namespace

std::string_view toString(MaskKind kind)
{
    return rowOf(kind).raw;
}

// The match is exact: "sky" is found, but the display name "Sky" gives nullopt.
std::optional<MaskKind> maskKindFromString(std::string_view text)
{
    for (const KindRow& row : kindTable)
        if (row.raw == text)
            return row.kind;
    return std::nullopt;
}

std::string_view displayName(MaskKind kind)
{
    return rowOf(kind).displayName;
}

bool needsSegmentation(MaskKind kind)
{
    return rowOf(kind).needsSegmentation;
}

bool isSceneElement(MaskKind kind)
{
    return rowOf(kind).isSceneElement;
}

}  // namespace brisane
