#pragma once

// Where the canvas toolbar's controls sit along its row. Qt-free: the toolbar measures the
// labels and places its children where this says.

#include <optional>

namespace quessel {

// A stretch of the row, in whole pixels from the toolbar's left edge.
struct ToolbarSpan {
    int x = 0;
    int width = 0;
    int right() const { return x + width; }
    friend bool operator==(const ToolbarSpan&, const ToolbarSpan&) = default;
};

// What the row is given and what its controls need.
struct CanvasToolbarRow {
    int width = 0;        // the toolbar's
    double scale = 1.15;  // s, of the text size
    bool zoomPresent = true;
    // The least width of each control: every segment wide enough for its label's first letter
    // and "…" at the smallest size a label shrinks to, with the segment's padding.
    double modeLeast = 0;
    double zoomLeast = 0;
};

struct CanvasToolbarPlaces {
    ToolbarSpan mode;
    std::optional<ToolbarSpan> zoom;   // the zoom control (or its fixed "Fit" box), without its pad
    std::optional<ToolbarSpan> meter;  // where the render meter shows; none where it would cover a control
};

// The render meter's width, whatever the text size, and the least it narrows to in a narrow row.
inline constexpr int renderMeterWidth = 80;
inline constexpr int renderMeterLeastWidth = renderMeterWidth / 2;

// The row is padded 12·s left and right. The mode control is 280·s wide, the zoom control
// 110·s after a pad of 10·s, while the row has room for them. In a narrower row both give up
// width in proportion to their widths, neither below its least width while the other still
// has more; where even their least widths do not fit, the pads give way first, down to half,
// and then the controls share what there is in proportion to their least widths (their labels
// are cut to "…"). They never overlap and never pass the row's padding. The render meter sits
// at the right end, inside the padding, and clears the controls by 10·s: with less room than its
// width it is narrower, and with less than half its width it is not shown. The controls keep
// their places while an update comes and goes.
CanvasToolbarPlaces canvasToolbarPlaces(const CanvasToolbarRow& row);

// The narrowest row in which the controls keep their widths and the render meter has its place.
int canvasToolbarRoomyWidth(double scale, bool zoomPresent);

}  // namespace quessel
