/*
 * Builds byte masks from a result's per-pixel class lists for a requested set of ids. Both methods
 * load the set into a ClassMembership and scan one list, and both consult isOnWaterSurface with
 * opposite sense, so a given pixel can be set by only one of them.
 */
#include "app/scene/RVSceneAnalysisResult.h"

#include <array>

namespace quessel::RVSceneAnalysis {

namespace {

constexpr std::uint8_t maskInside = 255;

// Membership of every model class id in a set, looked up in constant time; ids outside 0…200
// (-1 included) are looked up in the set itself.
class ClassMembership {
public:
    explicit ClassMembership(const SceneClassIDSet& ids) : ids_(ids)
    {
        for (SceneClassID id : ids)
            if (isModelClassID(id))
                members_[std::size_t(id)] = true;
    }
    bool contains(SceneClassID id) const { return isModelClassID(id) ? members_[std::size_t(id)] : ids_.contains(id); }

private:
    // Held by reference, so the set must outlive this object.
    const SceneClassIDSet& ids_;
    std::array<bool, sceneClassCount> members_{};
};

bool isOnWaterSurface(const std::vector<SceneClassID>& subtypes, std::size_t index)
{
    // An index past the end counts as off the water, so a result without subtypes still yields its
    // resolved mask.
    return index < subtypes.size() && subtypes[index] != noSceneClass;
}

}  // namespace

std::vector<std::uint8_t> Result::waterSubtypeMask(const SceneClassIDSet& subtypes) const
{
    const ClassMembership members(subtypes);
    std::vector<std::uint8_t> mask(waterSurfaceSubtypes.size(), 0);
    for (std::size_t i = 0; i < waterSurfaceSubtypes.size(); ++i)
        if (isOnWaterSurface(waterSurfaceSubtypes, i) && members.contains(waterSurfaceSubtypes[i]))
            mask[i] = maskInside;
    return mask;
}

std::vector<std::uint8_t> Result::resolvedClassMask(const SceneClassIDSet& classIDs) const
{
    const ClassMembership members(classIDs);
    std::vector<std::uint8_t> mask(resolvedClassIDs.size(), 0);
    for (std::size_t i = 0; i < resolvedClassIDs.size(); ++i)
        if (members.contains(resolvedClassIDs[i]) && !isOnWaterSurface(waterSurfaceSubtypes, i))
            mask[i] = maskInside;
    return mask;
}

}  // namespace quessel::RVSceneAnalysis
