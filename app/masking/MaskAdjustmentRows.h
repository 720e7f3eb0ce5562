#pragma once

// The per-mask adjustments without Qt: the five groups, which of them a frame shows, and the
// slider rows of the TONE, COLOR and PRESENCE groups as one table (label, layer field, range,
// format, default, track, and the centre a row is mirrored about).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/model/MaskLayer.h"
#include "app/viewkit/SliderTrack.h"

namespace quessel {

// The groups of a layer's adjustments, in the order they are shown.
enum class MaskAdjustmentGroup : std::uint8_t { tone, toneCurve, color, presence, colorGrading };
inline constexpr std::array<MaskAdjustmentGroup, 5> maskAdjustmentGroups{
    MaskAdjustmentGroup::tone, MaskAdjustmentGroup::toneCurve, MaskAdjustmentGroup::color,
    MaskAdjustmentGroup::presence, MaskAdjustmentGroup::colorGrading};

// "TONE", "TONE CURVE", "COLOR", "PRESENCE", "COLOR GRADING".
std::string maskAdjustmentGroupTitle(MaskAdjustmentGroup group);
// COLOR and COLOR GRADING only for a frame that converts as a colour negative.
bool maskAdjustmentGroupPresent(MaskAdjustmentGroup group, bool colourFrame);

// One slider row over a number of the layer. A mirrored row shows 2c − stored and stores
// 2c − v for every value v it produces (drag, typed value, reset); its range and default are
// symmetric about c, so they read the same shown or stored.
struct MaskAdjustmentRow {
    MaskAdjustmentGroup group = MaskAdjustmentGroup::tone;
    std::string label;
    double brisane::MaskLayer::* field = nullptr;
    double lower = 0;
    double upper = 0;
    std::string format;
    double defaultValue = 0;
    SliderTrack track = SliderTrack::greyRamp;
    std::optional<double> mirrorCentre;
    bool colourOnly = false;  // shown only for a colour frame
};

// Every row, in the order shown: TONE's nine, COLOR's five, PRESENCE's five.
const std::vector<MaskAdjustmentRow>& maskAdjustmentRows();
// The rows of one group that a frame shows.
std::vector<const MaskAdjustmentRow*> maskAdjustmentRowsShown(MaskAdjustmentGroup group, bool colourFrame);

// What the row shows for a stored value, and what it stores for a value it shows.
double maskRowShownValue(const MaskAdjustmentRow& row, double stored);
double maskRowStoredValue(const MaskAdjustmentRow& row, double shown);

}  // namespace quessel
