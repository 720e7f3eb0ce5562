// The preview's denoise and sharpen tasks: stopping them all, and the render a stopped
// full-size denoise owes a frame whose preview showed the denoised proxy meanwhile.

#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/rendering/PreviewValueTypes.h"

namespace quessel {

// Cancels and forgets the three tasks and their progress; the caches and failure keys stay.
void WorkspaceModel::cancelPreviewDenoiseAndSharpen()
{
    if (std::optional<DenoiseTaskRecord> proxy = denoiseProxyTask()) {
        proxy->task.cancel();
        setDenoiseProxyTask(std::nullopt);
    }
    std::optional<brisane::Uuid> stoppedFrame;
    if (std::optional<DenoiseTaskRecord> full = denoiseFullTask()) {
        stoppedFrame = full->jobID;
        full->task.cancel();
        setDenoiseFullTask(std::nullopt);
    }
    setDenoiseFullProgress(std::nullopt);
    setDenoiseLocalizedProgress(std::nullopt);
    if (stoppedFrame)
        rerenderDenoisePreviewFrame(*stoppedFrame);
    if (std::optional<SharpenTaskRecord> sharpen = sharpenFullTask()) {
        sharpen->task.cancel();
        setSharpenFullTask(std::nullopt);
    }
    setSharpenFullProgress(std::nullopt);
}

// The active frame's last preview came from the denoised proxy: render it again.
void WorkspaceModel::rerenderDenoisePreviewFrame(const brisane::Uuid& frame)
{
    if (activeJobID() == frame && denoisePreviewFrameJobIDs().contains(frame))
        requestRender(false);
}

}  // namespace quessel
