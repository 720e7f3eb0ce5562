#pragma once

// Fakes of the retouching port and the scene-model warm-up. The retouching fake answers each
// call at once by default (an image comes back as it went in); with `holdCalls` set every call
// waits on its worker thread until the test answers it, or ends with a cancellation as soon as
// its token is cancelled, as the library's passes do at their next tile.
//
//   fake->holdCalls = true;
//   auto call = fake->waitForCall(bench.scheduler, FakeRetouching::Kind::modelPass);
//   call->report(0.5);                // the pass's progress handler hears 0.5
//   call->succeed(image);             // or call->fail(std::make_exception_ptr(error))

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/workspace/ports/ModelWarmupPort.h"
#include "app/workspace/ports/RetouchingPort.h"

namespace quessel::test {

class ManualScheduler;
class Gate;

class FakeRetouching final : public RetouchingPort {
public:
    enum class Kind { modelPass, localUpdate, autoPositive, blended, bake, sharpenedNegative };

    // What one call was handed.
    struct Call {
        Kind kind = Kind::modelPass;
        const brisane::DenoisePass* pass = nullptr;  // the pass of a model pass or local update
        brisane::Image source;                       // the image worked on (the original of a blend)
        brisane::Image previousDenoised;             // local update
        std::vector<brisane::Rect> dirtyRects;       // local update
        bool allowFullFallback = false;              // local update
        bool hasProgressHandler = false;
        std::optional<brisane::FilmType> filmType;   // auto positive, sharpened negative, bake
        double amount = 0;                           // blend, sharpened negative
        std::optional<brisane::DenoisePass::BlendMode> blendMode;  // blend, sharpened negative
        std::vector<brisane::HealSpot> spots;        // bake
    };

    // A call waiting for the test's answer.
    class HeldCall {
    public:
        explicit HeldCall(Call call, ProgressHandler progress)
            : call_(std::move(call))
            , progress_(std::move(progress))
        {
        }
        const Call& call() const { return call_; }
        // Calls the pass's progress handler (nothing when it has none), from the test's thread.
        void report(double fraction) const;
        void succeed(brisane::Image image);
        void succeedLocal(brisane::DenoisePass::LocalUpdateResult result);
        void fail(std::exception_ptr error);
        // Whether the call ended through its token rather than an answer.
        bool endedByCancellation() const;

    private:
        friend class FakeRetouching;
        struct Answer {
            std::optional<brisane::Image> image;
            std::optional<brisane::DenoisePass::LocalUpdateResult> local;
            std::exception_ptr error;
        };
        Answer waitForAnswer(const brisane::CancellationToken& cancellation);

        Call call_;
        ProgressHandler progress_;
        mutable std::mutex mutex_;
        std::condition_variable answered_;
        std::optional<Answer> answer_;
        bool taken_ = false;     // handed to the test by waitForCall
        bool cancelled_ = false;
        bool ended_ = false;
    };

    bool holdCalls = false;

    // Runs the main thread's steps until a call of `kind` that no earlier wait took is held, and
    // hands it over (fails the test at the hang backstop).
    std::shared_ptr<HeldCall> waitForCall(ManualScheduler& scheduler, Kind kind);
    // Every call so far, in arrival order.
    std::vector<Call> calls() const;
    int callCount(Kind kind) const;
    // Ends every call still held with a cancellation, and every later call at once (the bench
    // does so before it ends: a call still queued would otherwise hold its queue for good).
    void releaseAll();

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
                                    const std::vector<brisane::HealSpot>& spots,
                                    const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                    std::optional<brisane::FilmType> filmType,
                                    const brisane::CancellationToken& cancellation) override;

private:
    // Records the call; answers it at once (with `image`) or holds it for the test.
    HeldCall::Answer handle(Call call, const ProgressHandler& progress, const brisane::CancellationToken& cancellation,
                            const brisane::Image& image);
    brisane::Image imageOf(HeldCall::Answer answer) const;

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::vector<std::shared_ptr<HeldCall>> held_;
    bool released_ = false;
};

// Records each warm-up (name, units, inputs) and whether it ran on the scene-analysis queue;
// a model named in `missing` is not there. With `gate` set, each warm-up waits at it.
class FakeModelWarmup final : public ModelWarmupPort {
public:
    struct WarmUp {
        std::string resourceName;
        ComputeUnits computeUnits = ComputeUnits::cpuAndGPU;
        std::vector<ZeroInput> inputs;
        bool onSceneAnalysisQueue = false;
    };
    std::vector<std::string> missing;
    Gate* gate = nullptr;

    std::vector<WarmUp> warmUps() const;
    bool warmUp(const std::string& resourceName, ComputeUnits computeUnits,
                const std::vector<ZeroInput>& inputs) override;

private:
    mutable std::mutex mutex_;
    std::vector<WarmUp> warmUps_;
};

}  // namespace quessel::test
