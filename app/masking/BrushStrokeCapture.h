#pragma once

// A brush stroke as the pointer paints it on the image, without Qt: the positions recorded
// while the button is held (only inside the displayed image, each at least max(0.5 × radius, 3)
// points from the last, the first at the press), the hover position the ring follows, and the
// stroke handed over at the release as fractions of the image rectangle with the radius as a
// fraction of its width. The release position itself is not added; a stroke without points is
// never handed over.

#include <optional>
#include <vector>

#include "Brisane/platform/Point.h"
#include "Brisane/platform/Rect.h"

namespace quessel {

// The least distance between two recorded points: max(0.5 × radius, 3).
double brushPointSpacing(double radius);

// A finished stroke: points in 0…1 of the image rectangle (origin top left), the radius a
// fraction of its width.
struct FinishedBrushStroke {
    std::vector<brisane::Point> points;
    double radius = 0;
    friend bool operator==(const FinishedBrushStroke&, const FinishedBrushStroke&) = default;
};

class BrushStrokeCapture {
public:
    // The pointer moved with no button held: the ring follows it while it is over the image.
    void hover(brisane::Point position, const brisane::Rect& image);
    // The pointer left the layer, or the layer went away.
    void endHover() { hover_.reset(); }
    // A change of the drag, the press included: records the position when it is inside the image
    // and far enough from the last recorded one; true when it was recorded.
    bool drag(brisane::Point position, const brisane::Rect& image, double radius);
    // The release: the stroke recorded so far (none without points); the capture is empty after.
    std::optional<FinishedBrushStroke> finish(const brisane::Rect& image, double radius);
    // Drops the stroke in progress (the layer went away mid-stroke).
    void cancel() { points_.clear(); }

    const std::vector<brisane::Point>& points() const { return points_; }
    const std::optional<brisane::Point>& hoverPosition() const { return hover_; }

private:
    std::vector<brisane::Point> points_;
    std::optional<brisane::Point> hover_;
};

}  // namespace quessel
