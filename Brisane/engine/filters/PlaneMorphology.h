#pragma once

#include "Brisane/engine/filters/PlaneBlur.h"

namespace brisane {

class ExecutionContext;

// Disc minimum (erosion) of a plane clamped to `extent`: each value becomes the smallest over the
// offsets (dx, dy) with dx² + dy² ≤ radius², positions outside the extent reading the nearest
// edge value (which the disc already holds at a nearer offset, so the disc is simply cut at the
// edges). `source` covers the extent; the result covers it too. The disc is taken chord by
// chord: the chord of row offset dy is a running minimum of half-width
// c(dy) = floor(√(radius² − dy²)) along the row. Each input row's running minima of every
// half-width come one from the other (M_c(x) = min(M_c−1(x − 1), M_c−1(x + 1)), one minimum per
// value), and each is folded into the output rows whose chord it is, so the cost grows with the
// radius, not with its square. Minima are exact: values never depend on the bands. A radius
// below 1 (or not finite) returns a copy.
Plane planeDiscMinimumClampedToExtent(const Plane& source, const PixelRect& extent, double radius,
                                      const ExecutionContext& context);

}  // namespace brisane
