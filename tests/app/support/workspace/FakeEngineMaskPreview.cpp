// The fake engine's mask overlays: recorded, held by the gate when one is set, answered with
// what the test set.

#include "Brisane/io/CancellationError.h"
#include "support/workspace/FakeServices.h"

namespace quessel::test {

std::vector<FakeEngine::MaskPreviewCall> FakeEngine::maskPreviewCalls() const
{
    std::lock_guard lock(mutex_);
    return maskPreviewCalls_;
}

// A call is recorded before it waits, so a test can see it in maskPreviewCalls() while it is held.
// The token is read on entry only: a call cancelled before it starts leaves no record, one
// cancelled at the gate is still answered.
brisane::Image FakeEngine::renderMaskPreview(const brisane::MaskLayer& layer,
                                             const brisane::NegativeConversionRecipe& recipe,
                                             const brisane::Image& source,
                                             const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                             const brisane::ComponentMaskBitmaps& componentMasks,
                                             const brisane::CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw brisane::CancellationError();
    const MaskPreviewCall call{layer, recipe, source, analysis, componentMasks};
    {
        std::lock_guard lock(mutex_);
        maskPreviewCalls_.push_back(call);
    }
    // Loaded once, so the pointer tested is the one waited on.
    if (Gate* gate = maskPreviewGate.load())
        gate->wait();
    // The scripted answer runs without the mutex and may itself read maskPreviewCalls(). With none
    // set, the source comes back unchanged.
    return maskPreviewAnswer ? maskPreviewAnswer(call) : source;
}

}  // namespace quessel::test
