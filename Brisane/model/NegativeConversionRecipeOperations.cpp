/*
 * Derives new values from a recipe without changing it. One operation pastes another recipe's
 * settings onto this one while keeping what belongs to the target's image. Two prepare a recipe
 * for a new analysis: one clears just the earlier results, the other starts afresh and carries
 * over a short list of inputs. The last returns the mask groups whose ids and order agree with the
 * layer list, leaving the stored groups as they are.
 */
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "Brisane/model/DehazeSemantics.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/PresenceSemantics.h"

namespace brisane {

namespace {

// A local amount takes part in rendering when it is finite and not zero.
bool isInUse(double amount)
{
    return std::isfinite(amount) && amount != 0.0;
}

// A missing version counts as different, so a recipe that stores none is handled like one with a
// foreign version.
bool isPresenceVersion(const std::optional<std::string>& version)
{
    return version && *version == PresenceSemantics::version;
}

bool anyLayerUsesPresence(const std::vector<MaskLayer>& layers)
{
    for (const MaskLayer& layer : layers)
        if (isInUse(layer.texture) || isInUse(layer.clarity))
            return true;
    return false;
}

bool anyLayerUsesDehaze(const std::vector<MaskLayer>& layers)
{
    for (const MaskLayer& layer : layers)
        if (isInUse(layer.dehaze))
            return true;
    return false;
}

}  // namespace

NegativeConversionRecipe NegativeConversionRecipe::applyingSettings(const NegativeConversionRecipe& copied) const
{
    // Starting from the copied recipe means that a field not restored below comes from the source.
    // A new field that belongs to the image must join the list, or a paste will overwrite it.
    NegativeConversionRecipe result = copied;

    // What belongs to the target's own image and analysis.
    result.algorithmVersion = algorithmVersion;
    result.conversionStage = conversionStage;
    result.filmBaseSample = filmBaseSample;
    result.qsInputSource = qsInputSource;
    result.qsResolvedInputSource = qsResolvedInputSource;
    result.qsAnalysisVersion = qsAnalysisVersion;
    result.qsFilmTypeDetection = qsFilmTypeDetection;
    result.rotationDegrees = rotationDegrees;
    result.mirrored = mirrored;
    result.cropRect = cropRect;
    result.straightenDegrees = straightenDegrees;
    result.spots = spots;
    // Layers, groups and the raw form of unreadable groups are kept together, because groups refer
    // to layers by id and would not match the layers of another recipe.
    result.maskLayers = maskLayers;
    result.maskCompounds = maskCompounds;
    result.unreadableMaskCompounds = unreadableMaskCompounds;
    result.unknownMembers = unknownMembers;

    // The target's layers were tuned under its presence and dehaze versions; pasting a global
    // amount of another version would change how those layers render. Keep the version and drop
    // the global amount instead.
    if (isPresenceVersion(presenceAlgorithmVersion) && !isPresenceVersion(copied.presenceAlgorithmVersion)
        && anyLayerUsesPresence(maskLayers)) {
        // Example: the target stores the current version and has a layer with clarity 20, while
        // the copied recipe stores no version. The result keeps the target's version, with global
        // texture and clarity at 0. If no layer uses either amount, the copied version and amounts
        // pass through.
        result.presenceAlgorithmVersion = presenceAlgorithmVersion;
        result.texture = 0;
        result.clarity = 0;
    }
    // Decided apart from presence, so a paste can drop the global dehaze yet still bring in
    // texture and clarity.
    if (DehazeSemantics::supports(dehazeAlgorithmVersion) && !DehazeSemantics::supports(copied.dehazeAlgorithmVersion)
        && anyLayerUsesDehaze(maskLayers)) {
        result.dehazeAlgorithmVersion = dehazeAlgorithmVersion;
        result.dehaze = 0;
    }
    return result;
}

// Keeps the edits and the chosen input source, and clears the three values left by the earlier
// analysis so that they cannot be taken for results of the next one.
NegativeConversionRecipe NegativeConversionRecipe::qsPreparingForReanalysis() const
{
    NegativeConversionRecipe result = *this;
    result.qsResolvedInputSource.reset();
    result.qsAnalysisVersion.reset();
    result.qsFilmTypeDetection.reset();
    return result;
}

NegativeConversionRecipe NegativeConversionRecipe::qsResettingEditsForReanalysis() const
{
    // Starting from a new recipe resets whatever is not named below, including geometry, spots,
    // masks and the results of the earlier analysis. A field that has to survive must be copied
    // here.
    NegativeConversionRecipe result;
    result.algorithmVersion = algorithmVersion;
    result.conversionStage = conversionStage;
    result.filmType = filmType;
    result.filmBaseSample = filmBaseSample;
    result.qsInputSource = qsInputSource;
    result.qsConversionProfile = qsConversionProfile;
    result.qsConversionProfileVersion = qsConversionProfileVersion;
    result.qsPreSaturation = qsPreSaturation;
    result.qsAnalysisEdgeExclusion = qsAnalysisEdgeExclusion;
    return result;
}

// Works in two passes. Each group is first checked alone against the ids and the layers, then
// groups that share a member with another passing group are dropped. Survivors keep their stored
// order.
std::vector<MaskCompound> NegativeConversionRecipe::resolvedMaskCompounds() const
{
    if (maskCompounds.empty())
        return {};

    std::unordered_map<Uuid, int> compoundIDCounts;
    std::unordered_set<Uuid> memberIDs;
    for (const MaskCompound& compound : maskCompounds) {
        ++compoundIDCounts[compound.id];
        memberIDs.insert(compound.memberLayerIDs.begin(), compound.memberLayerIDs.end());
    }
    // emplace keeps the first position of an id and reports a repeat. Repeated ids are collected
    // because a member naming one would not point to a single layer.
    std::unordered_map<Uuid, std::size_t> layerPositions;
    std::unordered_set<Uuid> repeatedLayerIDs;
    for (std::size_t position = 0; position < maskLayers.size(); ++position) {
        if (!layerPositions.emplace(maskLayers[position].id, position).second)
            repeatedLayerIDs.insert(maskLayers[position].id);
    }

    auto hasDuplicates = [](const std::vector<Uuid>& ids) {
        std::unordered_set<Uuid> seen;
        for (const Uuid& id : ids)
            if (!seen.insert(id).second)
                return true;
        return false;
    };

    auto isCandidate = [&](const MaskCompound& compound) {
        if (compound.formatVersion != 1)
            return false;
        if (compoundIDCounts.at(compound.id) != 1)
            return false;
        // Together with the member check further down, this rules out nesting: no id may serve
        // both as a group and as a member, even across different groups.
        if (memberIDs.contains(compound.id))
            return false;
        if (layerPositions.contains(compound.id))
            return false;
        const std::vector<Uuid>& members = compound.memberLayerIDs;
        if (members.size() < 2 || hasDuplicates(members))
            return false;
        static const std::vector<Uuid> none;
        // value_or returns a copy, which the const reference keeps alive until the lambda returns.
        // An absent list reads as empty and passes the next two checks.
        const std::vector<Uuid>& enabledBeforeHide = compound.enabledMemberLayerIDsBeforeHide.value_or(none);
        if (hasDuplicates(enabledBeforeHide))
            return false;
        const std::unordered_set<Uuid> memberSet(members.begin(), members.end());
        for (const Uuid& id : enabledBeforeHide)
            if (!memberSet.contains(id))
                return false;
        for (const Uuid& id : members)
            if (compoundIDCounts.contains(id))
                return false;
        for (const Uuid& id : members)
            if (repeatedLayerIDs.contains(id))
                return false;
        // Must come before the position lookups below, since at() throws for an id that has no
        // layer.
        for (const Uuid& id : members)
            if (!layerPositions.contains(id))
                return false;
        // The members are a run of adjacent layers, listed in layer order.
        const std::size_t first = layerPositions.at(members.front());
        // With layers A, B, C, D at positions 0 to 3, members B, C pass (first is 1, then 2). C, B
        // fails because B is at 1 where 3 is expected, and B, D fails because D is at 3 where 2 is
        // expected.
        for (std::size_t index = 0; index < members.size(); ++index)
            if (layerPositions.at(members[index]) != first + index)
                return false;
        // The presence of the list, even an empty one, marks the group as hidden, so a single
        // enabled member contradicts it and rejects the group.
        if (compound.enabledMemberLayerIDsBeforeHide) {
            for (const Uuid& id : members)
                if (maskLayers[layerPositions.at(id)].enabled)
                    return false;
        }
        return true;
    };

    std::vector<const MaskCompound*> candidates;
    // Counts members of passing groups alone, so a rejected group cannot knock out a sound one
    // that shares its layers.
    std::unordered_map<Uuid, int> candidateMemberCounts;
    for (const MaskCompound& compound : maskCompounds) {
        if (!isCandidate(compound))
            continue;
        candidates.push_back(&compound);
        for (const Uuid& id : compound.memberLayerIDs)
            ++candidateMemberCounts[id];
    }

    std::vector<MaskCompound> resolved;
    for (const MaskCompound* compound : candidates) {
        bool exclusive = true;
        // Groups A, B and B, C both fall out, because B counts 2. Neither is preferred for coming
        // first.
        for (const Uuid& id : compound->memberLayerIDs)
            exclusive = exclusive && candidateMemberCounts.at(id) == 1;
        if (exclusive)
            resolved.push_back(*compound);
    }
    return resolved;
}

}  // namespace brisane
