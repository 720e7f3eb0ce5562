#pragma once

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/engine/CoreImageConversionEngine.h"

namespace brisane {

// densityCurve(t:points:) of one channel of the analysis: transmittance t to the positive's
// 0…1 value with the channel's white, base and exponent (EngineNumerics.h).
inline double densityCurve(double t, const NegativeAutoAnalysis::ChannelPoints& points)
{
    return CoreImageConversionEngine::densityCurve(t, points.tWhite, points.tBase, points.gammaOverride);
}

}  // namespace brisane
