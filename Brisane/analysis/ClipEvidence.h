#pragma once

#include <optional>

#include "Brisane/analysis/AnalysisRaster.h"
#include "Brisane/analysis/AnalysisPixels.h"
#include "Brisane/analysis/ClippedChannelReconstruction.h"
#include "Brisane/analysis/LogHistograms.h"
#include "Brisane/analysis/QSChannelClipEvidence.h"

namespace brisane {

struct ClipFindings {
    QSChannelClipEvidence evidence;
    std::optional<ClippedChannelReconstruction> reconstruction;  // present exactly when reconstructed
};

// Level at and below which a clipped channel is replaced by its donor.
inline constexpr double clippedChannelThreshold = 0.0004;

// Which channel, if any, the scan crushed to black in the densest areas (bin 0 of the red,
// green and blue histograms), and, when exactly one channel of a colour negative is crushed,
// the plan for rebuilding it from its donor (green, or red when green is the clipped one) with
// the median ratio of the two where the clipped channel lies within 0.0004…0.0032.
// `raster` is the Display P3 analysis raster and `area` its analysis area.
ClipFindings clipEvidence(const LogHistograms& histograms, const AnalysisRaster& raster, const RasterArea& area,
                          bool isColorNegative);

}  // namespace brisane
