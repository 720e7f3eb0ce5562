/*
 * Holds the fixed table of sliders for a mask layer's numbers and the rules for what a frame shows
 * of it. The table is built on first use and handed out by reference, and the filtered lists point
 * into it rather than copy it. A row is filtered first by its group, then by its own colour flag.
 * The last two functions convert between the number in the layer and the one on the slider.
 */
#include "app/masking/MaskAdjustmentRows.h"

namespace quessel {

namespace {

using Layer = brisane::MaskLayer;
using G = MaskAdjustmentGroup;

MaskAdjustmentRow slider(G group, const char* label, double Layer::* field, double lower, double upper,
                         const char* format, double defaultValue, SliderTrack track = SliderTrack::greyRamp)
{
    // The values go in by position, so their order must match the field order of
    // MaskAdjustmentRow. The last two start as unmirrored and not colour-only; the wrappers below
    // change them.
    return {group, label, field, lower, upper, format, defaultValue, track, std::nullopt, false};
}

MaskAdjustmentRow mirroredAbout(double centre, MaskAdjustmentRow row)
{
    row.mirrorCentre = centre;
    return row;
}

MaskAdjustmentRow colourOnly(MaskAdjustmentRow row)
{
    row.colourOnly = true;
    return row;
}

std::vector<MaskAdjustmentRow> makeRows()
{
    return {
        slider(G::tone, "Exposure", &Layer::exposure, -4, 4, "%+.2f", 0),
        mirroredAbout(0, slider(G::tone, "Black point", &Layer::blackPoint, -0.25, 0.25, "%+.3f", 0)),
        mirroredAbout(1, slider(G::tone, "White point", &Layer::whitePoint, 0.75, 1.25, "%.3f", 1)),
        slider(G::tone, "Midpoint", &Layer::midpoint, 0.5, 2, "%.2f", 1),
        slider(G::tone, "Shadows", &Layer::shadows, -200, 200, "%+.0f", 0),
        slider(G::tone, "Darks", &Layer::darks, -200, 200, "%+.0f", 0),
        slider(G::tone, "Lights", &Layer::lights, -200, 200, "%+.0f", 0),
        slider(G::tone, "Highlights", &Layer::highlights, -200, 200, "%+.0f", 0),
        mirroredAbout(0, slider(G::tone, "Contrast", &Layer::contrast, -100, 100, "%+.0f", 0)),
        slider(G::color, "Temperature", &Layer::temperature, -100, 100, "%+.0f", 0, SliderTrack::temperature),
        slider(G::color, "Tint", &Layer::tint, -100, 100, "%+.0f", 0, SliderTrack::tint),
        slider(G::color, "Red", &Layer::redBalance, -100, 100, "%+.0f", 0, SliderTrack::red),
        slider(G::color, "Green", &Layer::greenBalance, -100, 100, "%+.0f", 0, SliderTrack::green),
        slider(G::color, "Blue", &Layer::blueBalance, -100, 100, "%+.0f", 0, SliderTrack::blue),
        slider(G::presence, "Texture", &Layer::texture, -100, 100, "%+.0f", 0),
        slider(G::presence, "Clarity", &Layer::clarity, -100, 100, "%+.0f", 0),
        slider(G::presence, "Dehaze", &Layer::dehaze, -100, 100, "%+.0f", 0),
        colourOnly(slider(G::presence, "Vibrance", &Layer::vibrance, -100, 100, "%+.0f", 0)),
        colourOnly(slider(G::presence, "Saturation", &Layer::saturation, -100, 100, "%+.0f", 0)),
    };
}

}  // namespace

std::string maskAdjustmentGroupTitle(MaskAdjustmentGroup group)
{
    switch (group) {
    case G::tone: return "TONE";
    case G::toneCurve: return "TONE CURVE";
    case G::color: return "COLOR";
    case G::presence: return "PRESENCE";
    case G::colorGrading: return "COLOR GRADING";
    }
    return {};
}

bool maskAdjustmentGroupPresent(MaskAdjustmentGroup group, bool colourFrame)
{
    return colourFrame || (group != G::color && group != G::colorGrading);
}

const std::vector<MaskAdjustmentRow>& maskAdjustmentRows()
{
    // Built once and never changed afterwards, so the address of a row stays valid until the
    // program ends. The panel depends on that: it keeps row addresses as map keys and inside
    // slider callbacks.
    static const std::vector<MaskAdjustmentRow> rows = makeRows();
    return rows;
}

std::vector<const MaskAdjustmentRow*> maskAdjustmentRowsShown(MaskAdjustmentGroup group, bool colourFrame)
{
    std::vector<const MaskAdjustmentRow*> shown;
    if (!maskAdjustmentGroupPresent(group, colourFrame))
        return shown;
    for (const MaskAdjustmentRow& row : maskAdjustmentRows())
        if (row.group == group && (colourFrame || !row.colourOnly))
            shown.push_back(&row);
    return shown;
}

double maskRowShownValue(const MaskAdjustmentRow& row, double stored)
{
    // Tests whether a centre is set, not its value, so a centre of 0 mirrors too: a black point
    // stored as 0.1 shows as -0.1. A white point stored as 1.1 shows as 2 * 1 - 1.1 = 0.9.
    return row.mirrorCentre ? 2 * *row.mirrorCentre - stored : stored;
}

double maskRowStoredValue(const MaskAdjustmentRow& row, double shown)
{
    // Mirroring is its own inverse, so the same formula leads back: a white point shown as 0.9 is
    // stored as 1.1.
    return row.mirrorCentre ? 2 * *row.mirrorCentre - shown : shown;
}

}  // namespace quessel
