#pragma once

// The film-base tool's geometry, Qt-free: where a drag point lands in the image, the dragged box
// normalised to the displayed image and mapped back to the source, and where the frame's current
// sample box is drawn. Canvas coordinates in points, origin top-left, y down; R is the fitted
// image rectangle.

#include <cstdint>
#include <optional>

#include "Brisane/platform/Point.h"
#include "Brisane/platform/Rect.h"

namespace quessel {

// The point moved to the nearest point of R.
brisane::Point clampedIntoImage(brisane::Point point, const brisane::Rect& imageRect);

// The box between two clamped drag points as fractions of R (origin at R's top-left); none when
// R has no area.
std::optional<brisane::Rect> normalizedDragBox(brisane::Point start, brisane::Point current, const brisane::Rect& imageRect);

// The box as the model takes it: a box normalised to the displayed frame (turned by
// `rotationDegrees`, mirrored when `mirrored`) mapped back to the unturned, unmirrored source.
brisane::Rect filmBaseSourceBox(const brisane::Rect& displayBox, std::int64_t rotationDegrees, bool mirrored);

// The frame's sample box, stored normalised to the source, in canvas coordinates over R.
brisane::Rect sampleBoxOnCanvas(const brisane::Rect& sourceBox, std::int64_t rotationDegrees, bool mirrored,
                                const brisane::Rect& imageRect);

}  // namespace quessel
