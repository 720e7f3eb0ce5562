/*
 * Maps scene-class ids to families and tells unassigned ids and objects apart from the named
 * families. classFamilyTable builds an array indexed by class id, which familyMap and
 * isObjectClass then take as an argument, so one table can serve many lookups. The unlabelled ids
 * are kept in one process-wide set, from which isUnassignedClass derives its own array of flags on
 * first use.
 */
#include "app/scene/ClassFamilyTable.h"

namespace quessel::RVSceneFamilyRefinement {

namespace {

// The scene-element kinds whose tables fill the family table, in the order they are applied.
struct TableFamily {
    brisane::MaskKind kind;
    RVSceneFamily family;
};
// The order settles overlaps: an id listed under both land and water stays land, and the handler
// hears of it when water is applied.
constexpr std::array<TableFamily, 4> tableFamilies = {{
    {brisane::MaskKind::land, RVSceneFamily::land},
    {brisane::MaskKind::water, RVSceneFamily::water},
    {brisane::MaskKind::vegetation, RVSceneFamily::vegetation},
    {brisane::MaskKind::buildings, RVSceneFamily::builtEnvironment},
}};

}  // namespace

FamilyTable classFamilyTable(const FamilyConflictHandler& onConflict)
{
    FamilyTable table;
    table.fill(RVSceneFamily::other);
    // Set before the loop, so that a table listing this id too cannot take it over; that counts as
    // a conflict with sky kept.
    table[sceneClass::sky] = RVSceneFamily::sky;
    for (const TableFamily& entry : tableFamilies) {
        for (const RVSemanticMask::SceneClass& sceneClass : RVSemanticMask::sceneClasses(entry.kind)) {
            for (SceneClassID id : sceneClass.classIDs) {
                if (!isModelClassID(id))
                    continue;
                RVSceneFamily& family = table[std::size_t(id)];
                // A reference, so the assignment below writes into the table. An id repeated
                // within one family falls through both branches and is not reported.
                if (family == RVSceneFamily::other)
                    family = entry.family;
                else if (family != entry.family && onConflict)
                    onConflict(id, family);
            }
        }
    }
    return table;
}

std::vector<std::uint8_t> familyMap(std::span<const SceneClassID> classIDs, const FamilyTable& table)
{
    std::vector<std::uint8_t> families(classIDs.size());
    for (std::size_t i = 0; i < classIDs.size(); ++i)
        families[i] = rawValue(familyOf(classIDs[i], table));
    return families;
}

// Made once and never destroyed, as the scene-class tables (RVSemanticMask.cpp).
const std::unordered_set<SceneClassID>& unlabelledClassIDs()
{
    static const std::unordered_set<SceneClassID>* const ids = new std::unordered_set<SceneClassID>{
        0,   12,  26,  29,  30,  45,  66,  68,  69,  71,  83,  91,  94,  96,  97,  98,  99,
        101, 102, 103, 104, 105, 106, 108, 110, 111, 113, 114, 115, 116, 117, 120, 121, 123,
        124, 126, 127, 129, 131, 132, 134, 135, 136, 137, 139, 140, 142, 143, 146, 150, 152,
        153, 157, 158, 160, 162, 163, 164, 165, 167, 169, 170, 172, 173, 174, 179, 182, 183,
    };
    return *ids;
}

bool isUnassignedClass(SceneClassID id)
{
    // The set as a table over 0…200, for the per-pixel loops of the stages (the set holds no
    // other ids).
    static const std::array<bool, sceneClassCount> unlabelled = [] {
        std::array<bool, sceneClassCount> flags{};
        // Every member is used as an index without a check, so an id added to the set must stay
        // within the table's range.
        for (SceneClassID member : unlabelledClassIDs())
            flags[std::size_t(member)] = true;
        return flags;
    }();
    // The range test has to precede the lookup. An id such as 250 fails both halves and is not
    // unassigned.
    return id == noSceneClass || (isModelClassID(id) && unlabelled[std::size_t(id)]);
}

bool isObjectClass(SceneClassID id, const FamilyTable& table)
{
    // Id 250 skips this lookup and ends as an object; id 0 never does, since it is unlabelled
    // whatever family the table gives it.
    if (isModelClassID(id) && table[std::size_t(id)] != RVSceneFamily::other)
        return false;
    return !isUnassignedClass(id);
}

std::optional<RVSemanticMask::SceneClass> dirtSceneClass(std::span<const RVSemanticMask::SceneClass> classes)
{
    for (const RVSemanticMask::SceneClass& sceneClass : classes)
        if (sceneClass.token == "dirt")
            return sceneClass;
    return std::nullopt;
}

}  // namespace quessel::RVSceneFamilyRefinement
