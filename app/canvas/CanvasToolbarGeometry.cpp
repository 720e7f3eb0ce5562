#include "app/canvas/CanvasToolbarGeometry.h"

#include <algorithm>
#include <cmath>

namespace quessel {

namespace {

// In points, times s.
constexpr double rowPad = 12;     // left and right of the row
constexpr double zoomPad = 10;    // left of the zoom control, and between the controls and the meter
constexpr double modeWidth = 280;
constexpr double zoomWidth = 110;

// A size of N·s in whole pixels, as the row has always been laid out.
int points(double size, double scale)
{
    return static_cast<int>(std::lround(size * scale));
}

// The mode control's part of `room`, the zoom control having the rest: in proportion to their
// widths, neither below its least width while the other can give more; with less room than
// both least widths, in proportion to those.
int modeShare(int room, int modeIdeal, int zoomIdeal, double modeLeast, double zoomLeast)
{
    double mode = double(room) * modeIdeal / (modeIdeal + zoomIdeal);
    const double least = modeLeast + zoomLeast;
    if (room >= least)
        mode = std::clamp(mode, modeLeast, room - zoomLeast);
    else if (least > 0)
        mode = room * modeLeast / least;
    return static_cast<int>(std::lround(mode));
}

// The pads of the row: at its ends and between the controls.
struct RowPads {
    int end;
    int between;
};

// 12·s at the ends and 10·s between the controls; where the controls' least widths do not fit
// between those, the pads give way first, in proportion, down to half of what they were.
RowPads rowPads(const CanvasToolbarRow& row)
{
    const int end = points(rowPad, row.scale);
    const int between = row.zoomPresent ? points(zoomPad, row.scale) : 0;
    const int spacing = 2 * end + between;
    const double least = row.modeLeast + (row.zoomPresent ? row.zoomLeast : 0);
    const int shortfall = static_cast<int>(std::ceil(least)) - (row.width - spacing);
    if (shortfall <= 0)
        return {end, between};
    const int left = std::max(spacing - shortfall, (spacing + 1) / 2);
    const int narrowerBetween = static_cast<int>(std::lround(double(between) * left / spacing));
    return {(left - narrowerBetween) / 2, narrowerBetween};
}

}  // namespace

CanvasToolbarPlaces canvasToolbarPlaces(const CanvasToolbarRow& row)
{
    const RowPads pads = rowPads(row);
    const int modeIdeal = points(modeWidth, row.scale);
    const int zoomIdeal = points(zoomWidth, row.scale);
    const int inner = std::max(0, row.width - 2 * pads.end);

    CanvasToolbarPlaces places;
    if (!row.zoomPresent) {
        places.mode = {pads.end, std::min(modeIdeal, inner)};
    } else {
        const int room = std::max(0, inner - pads.between);
        int mode = modeIdeal;
        int zoom = zoomIdeal;
        if (room < modeIdeal + zoomIdeal) {
            mode = modeShare(room, modeIdeal, zoomIdeal, row.modeLeast, row.zoomLeast);
            zoom = room - mode;
        }
        places.mode = {pads.end, mode};
        places.zoom = ToolbarSpan{pads.end + mode + pads.between, zoom};
    }

    // The meter keeps the full pads: it shows only beside controls that leave it room.
    const int gap = points(zoomPad, row.scale);
    const int controlsEnd = places.zoom ? places.zoom->right() : places.mode.right();
    const int meterEnd = row.width - points(rowPad, row.scale);
    const int meter = std::min(renderMeterWidth, meterEnd - (controlsEnd + gap));
    if (meter >= renderMeterLeastWidth)
        places.meter = ToolbarSpan{meterEnd - meter, meter};
    return places;
}

int canvasToolbarRoomyWidth(double scale, bool zoomPresent)
{
    const int zoom = zoomPresent ? points(zoomPad, scale) + points(zoomWidth, scale) : 0;
    return 2 * points(rowPad, scale) + points(modeWidth, scale) + zoom + points(zoomPad, scale) + renderMeterWidth;
}

}  // namespace quessel
