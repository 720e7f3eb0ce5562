#include "app/workspace/export/ExportProgressMeter.h"

#include <algorithm>

namespace quessel {

void ExportProgressMeter::setStageWeights(double heal, double denoise, double sharpen)
{
    // Never zero, so that a report can always divide by it.
    totalWeight_ = std::max(decodeAndAnalysisWeight + heal + denoise + sharpen + renderAndWriteWeight, 0.001);
    completedWeight_ = decodeAndAnalysisWeight;
}

void ExportProgressMeter::report(brisane::ExportStage stage, double fraction, double weight)
{
    // At or below 0 counts as 0, above 1 as 1; a fraction that is not a number stays one, and
    // moves nothing below.
    const double clamped = fraction <= 0 ? 0 : (fraction > 1 ? 1 : fraction);
    const double candidate = (completedWeight_ + clamped * weight) / totalWeight_;
    reportAt(stage, candidate > 1 ? 1 : candidate);
}

void ExportProgressMeter::reportAt(brisane::ExportStage stage, double progress)
{
    if (highWater_ <= progress)
        highWater_ = progress;
    if (update_)
        update_(stage, highWater_);
}

}  // namespace quessel
