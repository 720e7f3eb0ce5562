// Heal strokes as values: grouping a recipe's spots, the dab analyses and the spots a stroke
// becomes. Nothing here touches the model.

#include "app/workspace/adjustments/HealStrokeSpots.h"

#include <algorithm>
#include <unordered_map>

#include "Brisane/retouch/HealCompositor.h"

namespace quessel {

using brisane::HealSpot;
using brisane::Point;

// Groups stand in order of first appearance, and a stroke's spots needn't be adjacent. Stroke
// numbers 5, 0, 5, 7 give stroke 5 with spots 0 and 2, then spot 1 alone, then stroke 7 with spot
// 3.
std::vector<HealStrokeGroup> groupHealSpotsByStroke(const std::vector<HealSpot>& spots)
{
    std::vector<HealStrokeGroup> groups;
    std::unordered_map<std::int64_t, std::size_t> groupOfStroke;
    for (std::size_t index = 0; index < spots.size(); ++index) {
        const std::int64_t stroke = spots[index].stroke;
        // A spot without a stroke number forms its own group, identified by its position, so that
        // id changes meaning when earlier spots are removed.
        if (stroke <= 0) {
            groups.push_back({HealStrokeID::unstrokedSpot(static_cast<std::int64_t>(index)), {index}});
            continue;
        }
        // Stores the position the new group is about to take. A position stays valid when `groups`
        // grows, where a pointer to the group might not.
        auto [found, isNew] = groupOfStroke.try_emplace(stroke, groups.size());
        if (isNew)
            groups.push_back({HealStrokeID::stroke(stroke), {}});
        groups[found->second].indices.push_back(index);
    }
    return groups;
}

// Each dab takes the step that led to it, and the first borrows the step to the second. Dabs
// (0,0), (3,1), (5,1) give (3,1), (3,1), (2,0); a lone dab has no direction.
// requestHealDonorProposals follows the same rule.
std::vector<std::optional<HealStrokeDirection>> strokeDabDirections(const std::vector<Point>& dabs)
{
    std::vector<std::optional<HealStrokeDirection>> directions(dabs.size());
    for (std::size_t i = 0; i < dabs.size(); ++i) {
        if (i == 0) {
            if (dabs.size() > 1)
                directions[0] = HealStrokeDirection{dabs[1].x - dabs[0].x, dabs[1].y - dabs[0].y};
        } else {
            directions[i] = HealStrokeDirection{dabs[i].x - dabs[i - 1].x, dabs[i].y - dabs[i - 1].y};
        }
    }
    return directions;
}

// Gives one assessment per dab in the same order, which isDonorOnlyStroke and makeHealStrokeSpots
// count on when they pair them by index.
std::vector<HealDonorAssessment> assessStrokeDabs(HealDonorPickerPort& picker, const brisane::Image& source,
                                                  const std::vector<Point>& dabs, double radius)
{
    const std::vector<std::optional<HealStrokeDirection>> directions = strokeDabDirections(dabs);
    std::vector<HealDonorAssessment> assessments;
    assessments.reserve(dabs.size());
    for (std::size_t i = 0; i < dabs.size(); ++i)
        assessments.push_back(
            picker.assessDonor(source, dabs[i].x, dabs[i].y, radius, directions[i], source.width(), source.height()));
    return assessments;
}

// Picks without a direction; makeHealStrokeSpots can use such a pick for the first dab.
HealDonorChoice undirectedClonePick(HealDonorPickerPort& picker, const brisane::Image& source, Point point,
                                    double radius)
{
    return picker.chooseOffset(source, point.x, point.y, radius, std::nullopt);
}

// All or nothing: a single rejected dab, or a list that doesn't match the dab count, rules out the
// donor copy for the whole stroke.
bool isDonorOnlyStroke(HealFillMode mode, const std::optional<std::vector<HealDonorAssessment>>& assessments,
                       std::size_t dabCount)
{
    return mode == HealFillMode::sampled && assessments && assessments->size() == dabCount
           && std::ranges::all_of(*assessments, [](const HealDonorAssessment& a) { return a.accepted; });
}

namespace {

HealSpot spotAt(Point dab, double radius)
{
    HealSpot spot;
    spot.x = dab.x;
    spot.y = dab.y;
    spot.radius = radius;
    // Zero means no stroke, so groupHealSpotsByStroke treats these spots as separate until a
    // positive number is set.
    spot.stroke = 0;
    return spot;
}

void copyOffsetAndGains(HealSpot& spot, const HealDonorChoice& choice)
{
    spot.sourceDX = choice.dx;
    spot.sourceDY = choice.dy;
    spot.gainR = choice.gainR;
    spot.gainG = choice.gainG;
    spot.gainB = choice.gainB;
}

}  // namespace

// The choice falls in a fixed order: donor copies if every dab was accepted, else the model if a
// version is given, else plain clones. The result has one spot per dab, in order.
std::vector<HealSpot> makeHealStrokeSpots(const std::vector<Point>& dabs,
                                          const std::optional<std::vector<HealDonorAssessment>>& assessments,
                                          HealFillMode mode, const std::optional<std::string>& modelVersion,
                                          const std::optional<HealDonorChoice>& undirectedPick, double radius)
{
    std::vector<HealSpot> spots;
    spots.reserve(dabs.size());
    const bool donorOnly = isDonorOnlyStroke(mode, assessments, dabs.size());
    for (std::size_t i = 0; i < dabs.size(); ++i) {
        HealSpot spot = spotAt(dabs[i], radius);
        if (donorOnly) {
            // Takes the offset of the assessment itself, not that of its `choice`, and copies no
            // gains.
            spot.sourceDX = (*assessments)[i].dx;
            spot.sourceDY = (*assessments)[i].dy;
            spot.engine = brisane::HealCompositor::donorEngineVersion;
        } else if (modelVersion) {
            spot.engine = *modelVersion;  // one rejected dab is enough for the model to fill all
        } else if (i == 0 && undirectedPick) {
            // The undirected pick outranks the first dab's own assessment; later dabs use theirs.
            copyOffsetAndGains(spot, *undirectedPick);
        } else if (assessments && i < assessments->size()) {
            // The list may be shorter than the dabs; a dab beyond its end gets no offset copied.
            copyOffsetAndGains(spot, (*assessments)[i].choice);
        }
        spots.push_back(std::move(spot));
    }
    return spots;
}

// An accepted assessment is used as it stands. Otherwise the picker's choice serves only as a
// fallback and must pass the checks below; an empty result means there is nothing to propose.
std::optional<Vector> healProposalOffset(const HealSpot& spot, const HealDonorAssessment& assessment, int imageWidth,
                                         int imageHeight)
{
    if (assessment.accepted)
        return Vector{assessment.dx, assessment.dy};
    if (!assessment.choice.foundCandidate)
        return std::nullopt;
    const std::optional<brisane::HealCompositor::DonorOffset> resolved = brisane::HealCompositor::resolvedDonorOffset(
        spot.x, spot.y, spot.radius, assessment.choice.dx, assessment.choice.dy, imageWidth, imageHeight);
    // A clamped source would not lie where the picker chose it, and an overlapping one would take
    // in part of the spot being repaired.
    if (!resolved || resolved->wasClamped || resolved->overlapsSpot)
        return std::nullopt;
    // Returns the offset as resolved, which need not equal the picker's raw numbers.
    return Vector{resolved->dx, resolved->dy};
}

}  // namespace quessel
