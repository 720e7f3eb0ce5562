#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "app/workspace/ports/RetouchingPort.h"
#include "support/Gate.h"

namespace quessel::test {

// The library's retouching (makeLibraryRetouching) behind a port that counts its work: the model
// passes (whole images and local updates) with the time they took, the blends, the spots of each
// bake, in order, the automatic positives mapped, the fused sharpen tails, and the time of every
// other call (blends, bakes, the sharpen domain). A test can hold chosen calls at a gate to order
// them against the model's main-thread steps.
// Thread-safe: the calls come from worker threads.
class CountingRetouching final : public RetouchingPort {
public:
    using Spots = std::vector<brisane::HealSpot>;
    // The kinds of call, as the counts name them (a model pass is a whole image or a local update).
    enum class CallKind { modelPass, blend, autoPositive, bake, sharpenedNegative };

    CountingRetouching();

    // The `occurrence`-th call of `kind` (counting every call of that kind from the first, from 1)
    // waits at `gate` before it runs. The port keeps the gate until it is destroyed itself.
    void holdCall(CallKind kind, int occurrence, std::shared_ptr<Gate> gate);

    int modelPasses() const;
    // The wall time spent in model passes so far.
    std::chrono::duration<double> modelPassTime() const;
    int blends() const;
    int autoPositives() const;
    // A witness of each automatic positive mapped, in order (none keeps its positive alive).
    std::vector<brisane::ImageWitness> mappedPositives() const;
    // The fused sharpen tails (positive, blend and composite in one call).
    int sharpenedNegatives() const;
    std::vector<Spots> bakes() const;
    // The wall time spent in the calls that are not model passes.
    std::chrono::duration<double> otherCallTime() const;

    std::shared_ptr<brisane::HealCompositor> makeHealCompositor(
        std::shared_ptr<const brisane::MLTileRuntime> runtime) override;
    brisane::Image processedImage(const brisane::DenoisePass& pass, const brisane::Image& source,
                                  const ProgressHandler& onProgress,
                                  const brisane::CancellationToken& cancellation) override;
    brisane::DenoisePass::LocalUpdateResult updatedDenoisedImage(
        const brisane::DenoisePass& pass, const brisane::Image& source, const brisane::Image& previousDenoised,
        const std::vector<brisane::Rect>& dirtyRects, bool allowFullFallback, const ProgressHandler& onProgress,
        const brisane::CancellationToken& cancellation) override;
    brisane::Image sharpenAutoPositive(const brisane::Image& negative, const brisane::NegativeAutoAnalysis& analysis,
                                       brisane::FilmType filmType,
                                       const brisane::CancellationToken& cancellation) override;
    brisane::Image sharpenedNegative(const brisane::Image& negative, const brisane::Image& sharpened, double amount,
                                     brisane::DenoisePass::BlendMode mode,
                                     const brisane::NegativeAutoAnalysis& analysis, brisane::FilmType filmType,
                                     const brisane::CancellationToken& cancellation) override;
    brisane::Image blended(const brisane::Image& original, const brisane::Image& processed, double amount,
                           brisane::DenoisePass::BlendMode mode,
                           const brisane::CancellationToken& cancellation) override;
    brisane::Image bakeHealedSource(const brisane::HealCompositor& compositor, const brisane::Image& source,
                                    const Spots& spots, const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                    std::optional<brisane::FilmType> filmType,
                                    const brisane::CancellationToken& cancellation) override;

private:
    struct Hold {
        CallKind kind;
        int occurrence;
        std::shared_ptr<Gate> gate;
    };
    // Counts the call's start and waits at its gate when a hold names it.
    void arrive(CallKind kind);
    template <typename Pass>
    auto timedPass(Pass&& pass);
    template <typename Call>
    auto timedCall(Call&& call);

    std::shared_ptr<RetouchingPort> library_;
    mutable std::mutex mutex_;
    int modelPasses_ = 0;
    std::chrono::duration<double> modelPassTime_{};
    int blends_ = 0;
    int autoPositives_ = 0;
    int sharpenedNegatives_ = 0;
    std::vector<brisane::ImageWitness> mappedPositives_;
    std::vector<Spots> bakes_;
    std::chrono::duration<double> otherCallTime_{};
    std::array<int, 5> started_{};
    std::vector<Hold> holds_;
};

}  // namespace quessel::test
