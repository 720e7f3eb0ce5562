/*
 * Maps a mask kind to a fixed table of scene classes and answers token lookups against that table.
 * The listing, union and unknown-token functions all fetch their table through sceneClasses, so a
 * token counts as known within its own kind and not across kinds: "tree" resolves for vegetation
 * but is unknown for land. A kind without a table gets a shared empty one, which lets the lookups
 * run without a special case.
 */
#include "app/scene/RVSemanticMask.h"

#include <algorithm>

#include "Brisane/platform/Hashing.h"

namespace quessel::RVSemanticMask {

namespace {

// The tables, in display order. Their tokens are stored in recipes: never rename one. Each is
// made on first use and never destroyed: a scene analysis that the program's exit finds running
// on its queue (which lives as long as the process) still reads them.
const std::vector<SceneClass>& landTable()
{
    // Just the pointer is static, and a pointer has no destructor to run at exit; a static vector
    // held by value would be torn down while other threads may still read it. The language
    // initialises a local static once, even when several threads arrive together.
    static const std::vector<SceneClass>* const table = new std::vector<SceneClass>{
        {"mountain", "Mountain", {192}}, {"rock", "Rock", {198}},     {"dirt", "Dirt", {194}},
        {"sand", "Sand", {154}},         {"gravel", "Gravel", {125}}, {"snow", "Snow", {159}},
    };
    return *table;
}

const std::vector<SceneClass>& waterTable()
{
    static const std::vector<SceneClass>* const table = new std::vector<SceneClass>{
        {"sea", "Sea", {155}},
        {"river", "River", {148}},
        {"water", "Other water", {178}},
    };
    return *table;
}

const std::vector<SceneClass>& vegetationTable()
{
    static const std::vector<SceneClass>* const table = new std::vector<SceneClass>{
        {"tree", "Trees", {184}},
        {"grass", "Grass", {193}},
        {"flower", "Flowers", {119}},
        {"potted-plant", "Potted Plants", {64}},
    };
    return *table;
}

const std::vector<SceneClass>& buildingsTable()
{
    // One token may stand for several model ids: choosing "wall" selects 171, 175, 176, 177 and
    // 199 together. The order of the rows is the order in which classes are shown.
    static const std::vector<SceneClass>* const table = new std::vector<SceneClass>{
        {"building", "Building", {197}},
        {"house", "House", {128}},
        {"roof", "Roof", {151}},
        {"wall", "Walls", {171, 175, 176, 177, 199}},
        {"window", "Windows", {180, 181}},
        {"door", "Doors", {112}},
        {"fence", "Fence", {185}},
        {"bridge", "Bridge", {95}},
        {"stairs", "Stairs", {161}},
        {"tent", "Tent", {166}},
        {"road", "Road", {149}},
        {"pavement", "Pavement", {191}},
        {"railroad", "Railroad", {147}},
        {"platform", "Platform", {144}},
    };
    return *table;
}

// The result points into the table itself and is null when no token matches exactly.
const SceneClass* classWithToken(const std::vector<SceneClass>& table, const std::string& token)
{
    for (const SceneClass& sceneClass : table)
        if (sceneClass.token == token)
            return &sceneClass;
    return nullptr;
}

}  // namespace

const std::vector<SceneClass>& sceneClasses(brisane::MaskKind kind)
{
    // The function returns a reference, so the empty answer also needs an object that outlives the
    // call.
    static const std::vector<SceneClass>* const none = new std::vector<SceneClass>;
    switch (kind) {
    case brisane::MaskKind::land: return landTable();
    case brisane::MaskKind::water: return waterTable();
    case brisane::MaskKind::vegetation: return vegetationTable();
    case brisane::MaskKind::buildings: return buildingsTable();
    default: return *none;
    }
}

std::vector<std::string> allTokens(brisane::MaskKind kind)
{
    const std::vector<SceneClass>& table = sceneClasses(kind);
    std::vector<std::string> tokens;
    tokens.reserve(table.size());
    for (const SceneClass& sceneClass : table)
        tokens.push_back(sceneClass.token);
    return tokens;
}

SceneClassIDSet classIDsForTokens(std::span<const std::string> tokens, brisane::MaskKind kind)
{
    const std::vector<SceneClass>& table = sceneClasses(kind);
    SceneClassIDSet ids;
    // For water, the tokens "sea", "tree", "sea" give {155}: "tree" is not in that table and the
    // second "sea" inserts an id already present.
    for (const std::string& token : tokens)
        if (const SceneClass* sceneClass = classWithToken(table, token))
            ids.insert(sceneClass->classIDs.begin(), sceneClass->classIDs.end());
    return ids;
}

std::vector<std::string> unknownTokens(std::span<const std::string> tokens, brisane::MaskKind kind)
{
    const std::vector<SceneClass>& table = sceneClasses(kind);
    std::vector<std::string> unknown;
    for (const std::string& token : tokens)
        if (!classWithToken(table, token))
            unknown.push_back(token);
    // std::string compares bytes as unsigned characters: plain byte order.
    std::sort(unknown.begin(), unknown.end());
    // std::unique drops equal neighbours and nothing else, so the sort has to come first: "b",
    // "A", "b" becomes "A", "b", "b" and then "A", "b".
    unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
    return unknown;
}

}  // namespace quessel::RVSemanticMask

std::size_t std::hash<quessel::RVSemanticMask::SceneClass>::operator()(
    const quessel::RVSemanticMask::SceneClass& sceneClass) const noexcept
{
    // Hashes the same three fields that the defaulted equality compares, so equal classes get
    // equal hashes.
    return brisane::hashValues(sceneClass.token, sceneClass.displayName, sceneClass.classIDs);
}
