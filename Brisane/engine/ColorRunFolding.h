#pragma once

#include <cstddef>

#include "Brisane/engine/ColorTableMemo.h"
#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Per-pixel colour stages in a row (levels, exposure, colour controls, curves, grading …) each
// cost a pass over the pixels, and most of them convert to sRGB-encoded values and back. Folded,
// the run costs one table lookup per pixel: `exact` (the stages built on `input`, as the chain
// would run them) becomes a lookup of `input` in a colour table of the run (ColorTable.h),
// with `exact` kept for the pixels outside the table's domain. The table is taken from the
// process's memo under `key`, or built through the run's own stages and stored there.
// `exact` itself is returned when it is not a run of point stages on `input`, when it has fewer
// than `minimumStages` stages (a lone gain is cheaper than a lookup), and when `input` has fewer
// pixels than the table has points and the memo does not hold the table yet (building it would
// cost more than running the stages).
RenderImage foldedColorRun(const RenderImage& input, const RenderImage& exact, const ColorTableKey& key,
                           std::size_t minimumStages = 2);

// The tables kept across renders (a slider drag rebuilds only the table of the run it changes).
ColorTableMemo& colorTableMemo();

}  // namespace brisane
