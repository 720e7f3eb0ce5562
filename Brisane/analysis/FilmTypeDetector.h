#pragma once

#include <functional>
#include <optional>

#include "Brisane/analysis/AnalysisRaster.h"
#include "Brisane/model/FilmBaseSample.h"
#include "Brisane/model/QSFilmTypeDetection.h"

namespace brisane {

// Decides whether a negative is colour negative film (with its orange mask), black-and-white
// film, or neither for sure, and records every number the decision used. `raster` is the sRGB
// detector raster, `borderRaster` the optional larger border-scan raster, `sample` an optional
// manual film-base sample already in the detector's form (forFilmTypeDetector) and
// `edgeFraction` the share of each edge left out of the central area. Conservative: whatever
// is not clearly colour or clearly monochrome ends uncertain. Never fails.
QSFilmTypeDetection detectFilmType(const AnalysisRaster& raster, const AnalysisRaster* borderRaster,
                                   const std::optional<FilmBaseSample>& sample, double edgeFraction);

// The same with the border-scan raster drawn by `borderRaster` (the raster, or null for none)
// only where the border is looked for (not with a manual sample), meanwhile the statistics of
// the detector raster are worked out.
QSFilmTypeDetection detectFilmType(const AnalysisRaster& raster,
                                   const std::function<const AnalysisRaster*()>& borderRaster,
                                   const std::optional<FilmBaseSample>& sample, double edgeFraction);

}  // namespace brisane
