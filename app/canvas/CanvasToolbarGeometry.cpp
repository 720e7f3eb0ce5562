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

}  // namespace

CanvasToolbarPlaces canvasToolbarPlaces(const CanvasToolbarRow& row)
{
    const int pad = points(rowPad, row.scale);
    const int gap = points(zoomPad, row.scale);
    const int modeIdeal = points(modeWidth, row.scale);
    const int zoomIdeal = points(zoomWidth, row.scale);
    const int inner = std::max(0, row.width - 2 * pad);

    CanvasToolbarPlaces places;
    if (!row.zoomPresent) {
        places.mode = {pad, std::min(modeIdeal, inner)};
    } else {
        const int room = std::max(0, inner - gap);
        int mode = modeIdeal;
        int zoom = zoomIdeal;
        if (room < modeIdeal + zoomIdeal) {
            mode = modeShare(room, modeIdeal, zoomIdeal, row.modeLeast, row.zoomLeast);
            zoom = room - mode;
        }
        places.mode = {pad, mode};
        places.zoom = ToolbarSpan{pad + mode + gap, zoom};
    }

    const int controlsEnd = places.zoom ? places.zoom->right() : places.mode.right();
    const int meterEnd = row.width - pad;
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
