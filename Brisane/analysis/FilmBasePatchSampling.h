#pragma once

#include "Brisane/analysis/AnalysisSource.h"
#include "Brisane/model/CGRectCodable.h"
#include "Brisane/model/FilmBaseSample.h"

namespace brisane {

// Measures the colour of clear film in a rectangle normalised to the source (0…1 across its
// width and height, y growing downward) and checks that it is even, unclipped, not too dense
// film base. The sample's values are the Display P3 medians converted to linear sRGB, marked
// "display-p3". Throws QSFilmBaseSampleError (rectangleTooSmall, clipped, uneven, tooDense, in
// that order of testing) or EngineError analysisFailed when the patch cannot be drawn.
FilmBaseSample measureFilmBasePatch(const AnalysisSource& source, const CGRectCodable& normalizedRect);

}  // namespace brisane
