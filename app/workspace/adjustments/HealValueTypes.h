#pragma once

// The value types of healing: which stroke a repair source belongs to, the donor proposals
// and their search, and the repair sources as the heal overlay shows them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "Brisane/model/HealSpot.h"
#include "Brisane/platform/Hashing.h"
#include "Brisane/platform/Point.h"
#include "Brisane/platform/Uuid.h"
#include "app/platform/Task.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/Vector.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

// One heal stroke of a recipe (the stroke number of its spots), or a spot that belongs to no
// stroke (its index in the recipe's spots).
struct HealStrokeID {
    struct Stroke {
        std::int64_t number = 0;
        friend bool operator==(const Stroke&, const Stroke&) = default;
    };
    struct UnstrokedSpot {
        std::int64_t index = 0;
        friend bool operator==(const UnstrokedSpot&, const UnstrokedSpot&) = default;
    };

    std::variant<Stroke, UnstrokedSpot> value = Stroke{};

    static HealStrokeID stroke(std::int64_t number) { return {Stroke{number}}; }
    static HealStrokeID unstrokedSpot(std::int64_t index) { return {UnstrokedSpot{index}}; }
    friend bool operator==(const HealStrokeID&, const HealStrokeID&) = default;
};

// Where a stroke's repair copies from, as the user sees it.
enum class HealStrokeSourceState : std::uint8_t { inUse, partlyInUse, proposed, searching, notRequested, none };
// The same for one dab of a stroke.
enum class HealSourceState : std::uint8_t { inUse, proposed, searching, notRequested, none };

// The source image donor proposals were computed on.
struct WorkspaceModel::HealDonorProposalSignature {
    brisane::Uuid jobID;
    std::optional<std::filesystem::path> sourceURL;
    int width = 0;
    int height = 0;
    friend bool operator==(const HealDonorProposalSignature&, const HealDonorProposalSignature&) = default;
};

// The proposed donor offset of one heal spot; none when no donor was found.
struct WorkspaceModel::HealDonorProposal {
    std::optional<Vector> offset;
};

// A donor search that runs now.
struct WorkspaceModel::HealDonorProposalSearch {
    HealDonorProposalSignature signature;
    HealStrokeID stroke;
    friend bool operator==(const HealDonorProposalSearch&, const HealDonorProposalSearch&) = default;
};

// The inputs the repair sources were last computed from.
struct WorkspaceModel::HealStrokeSourcesKey {
    std::vector<brisane::HealSpot> spots;
    HealDonorProposalSignature signature;
    DisplayGeometry geometry;
    int proposalRevision = 0;
    std::optional<HealStrokeID> searching;
    friend bool operator==(const HealStrokeSourcesKey&, const HealStrokeSourcesKey&) = default;
};

// One dab of a stroke and where it copies from.
struct HealDabSource {
    std::size_t spotIndex = 0;
    brisane::Point center;
    double radius = 0;
    std::optional<brisane::Point> source;
    HealSourceState state = HealSourceState::none;
    bool wasClamped = false;
    bool overlapsSpot = false;
    bool sourceOutsideCrop = false;
    friend bool operator==(const HealDabSource&, const HealDabSource&) = default;
};

// One stroke and where its dabs copy from; lists tell strokes apart by `id`.
struct HealStrokeSource {
    HealStrokeID id;
    std::vector<HealDabSource> dabs;
    std::optional<std::size_t> anchorDabIndex;
    std::optional<Vector> displayOffset;
    bool offsetIsCommon = false;
    HealStrokeSourceState state = HealStrokeSourceState::none;
    bool wasClamped = false;
    bool overlapsSpot = false;
    bool sourceOutsideCrop = false;
    friend bool operator==(const HealStrokeSource&, const HealStrokeSource&) = default;
};

// The last heal-stroke commit of a frame (its strokes commit one after another).
struct WorkspaceModel::HealStrokeTail {
    brisane::Uuid token;
    Task<void> task;
};

// The donor proposals of the active frame's spots, with the source they were computed on.
struct WorkspaceModel::HealDonorProposalCache {
    HealDonorProposalSignature signature;
    std::unordered_map<brisane::HealSpot, HealDonorProposal> proposals;
};

// The task of the running donor search.
struct WorkspaceModel::HealDonorProposalRequest {
    HealDonorProposalSearch search;
    brisane::Uuid token;
    Task<void> task;
};

// The repair sources last computed, with their inputs.
struct WorkspaceModel::HealStrokeSourcesMemo {
    HealStrokeSourcesKey key;
    std::vector<HealStrokeSource> value;
};

}  // namespace quessel

template <>
struct std::hash<quessel::HealStrokeID> {
    std::size_t operator()(const quessel::HealStrokeID& id) const noexcept
    {
        if (const auto* stroke = std::get_if<quessel::HealStrokeID::Stroke>(&id.value))
            return brisane::hashValues(0, stroke->number);
        return brisane::hashValues(1, std::get<quessel::HealStrokeID::UnstrokedSpot>(id.value).index);
    }
};
