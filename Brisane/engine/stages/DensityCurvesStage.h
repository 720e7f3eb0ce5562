#pragma once

#include <vector>

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/engine/stages/DensityEndpoints.h"

namespace brisane {

// The per-channel log-density curves: transmittance to normalised density, 0 at the film base
// and 1 at tWhite, logarithmic in between; in linear Display P3.
RenderImage applyDensityCurves(const RenderImage& image, const DensityEndpoints& points);
RenderImage applyDensityCurves(const RenderImage& image, double redWhite, double redBase, double greenWhite,
                               double greenBase, double blueWhite, double blueBase);

// The normalised density of transmittance t for one channel (the value the curve samples):
//   range = log10(tBase / max(tWhite, 0.00001)), at least 0.05
//   D = log10(tBase / max(t, 0.00001)) / range, clamped to 0…1 (NaN to 0)
double normalizedDensity(double t, double tWhite, double tBase);

// The 1024 × (red, green, blue) samples of the curves.
std::vector<float> densityCurveSamples(const DensityEndpoints& points);

}  // namespace brisane
