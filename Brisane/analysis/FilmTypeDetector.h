#pragma once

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

}  // namespace brisane
