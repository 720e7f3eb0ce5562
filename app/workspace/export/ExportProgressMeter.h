#pragma once

#include <functional>

#include "Brisane/model/ExportStage.h"

namespace quessel {

// The progress bar of one frame's export, weighted by the work each stage does: 1 for decoding
// and analysis, 5 for rendering and writing, and the weights of the retouching stages that
// really run. A report never moves the bar back, even when a stage restarts lower.
class ExportProgressMeter {
public:
    using Update = std::function<void(brisane::ExportStage stage, double progress)>;

    // Weights of the parts every export has.
    static constexpr double decodeAndAnalysisWeight = 1;
    static constexpr double renderAndWriteWeight = 5;
    // Weights of the retouching stages, by what they have left to do.
    static constexpr double healWeight = 3;
    static constexpr double fullDenoiseWeight = 54;
    static constexpr double localDenoiseWeight = 4;
    static constexpr double denoiseBlendWeight = 1;
    static constexpr double fullSharpenWeight = 41;
    static constexpr double cachedSharpenWeight = 2;

    explicit ExportProgressMeter(Update update)
        : update_(std::move(update))
    {
    }

    // Sizes the bar once the retouching stages are known; decoding and analysis count as done.
    void setStageWeights(double heal, double denoise, double sharpen);
    // A stage's weight counts as done.
    void complete(double weight) { completedWeight_ += weight; }
    // Reports `stage` at `fraction` (0…1) of a stage weighing `weight`.
    void report(brisane::ExportStage stage, double fraction, double weight = 0);
    // Reports at an absolute share of the bar, e.g. writing at (completed + 1) / total.
    void reportAt(brisane::ExportStage stage, double progress);

    double totalWeight() const { return totalWeight_; }
    double completedWeight() const { return completedWeight_; }
    double highWater() const { return highWater_; }

private:
    Update update_;
    double totalWeight_ = 1;
    double completedWeight_ = 0;
    double highWater_ = 0;
};

}  // namespace quessel
