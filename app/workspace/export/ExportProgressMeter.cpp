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
    reportAt(stage, std::min((completedWeight_ + fraction * weight) / totalWeight_, 1.0));
}

void ExportProgressMeter::reportAt(brisane::ExportStage stage, double progress)
{
    highWater_ = std::max(progress, highWater_);
    if (update_)
        update_(stage, highWater_);
}

}  // namespace quessel
