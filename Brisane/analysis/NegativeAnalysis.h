#pragma once

#include <optional>

#include "Brisane/analysis/AnalysisRaster.h"
#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "Brisane/platform/Image.h"

namespace brisane {

class AnalysisSource;
class FaceRectangleDetector;

// The analysis rasters of a source: the Display P3 analysis raster (at most 256 pixels on the
// long edge, sides at least 8), the sRGB border-scan raster (at most 1024, drawn only as far
// in from the edges as the border scan reads, black beyond, or whole when the edges alone are
// dark; nothing for an all-black source)
// and the sRGB detector raster at a given size.
std::optional<AnalysisRaster> renderAnalysisPixels(const AnalysisSource& source);
std::optional<AnalysisRaster> renderBorderScanPixels(const AnalysisSource& source);
std::optional<AnalysisRaster> renderDetectorPixels(const AnalysisSource& source, int width, int height);

// The automatic analysis of one negative: film type, density points of the luminance and of
// each colour channel, clip evidence and the clipped-channel plan, and the colour profile's
// exponents. Synchronous; the engine runs it on its render queue. Throws EngineError
// analysisFailed (a raster cannot be made, the analysis area is empty) or QSFilmBaseSampleError
// (invalidStoredSample, tooDense) for an unusable film-base sample of the options.
NegativeAutoAnalysis performNegativeAnalysis(const Image& source, const QSAnalysisOptions& options,
                                             const FaceRectangleDetector& faces);

}  // namespace brisane
