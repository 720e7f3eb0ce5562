// The negative-side pictures of a queue row: the queue thumbnail, a decode of the frame's
// source file of at most 256 pixels, and the display thumbnail, that picture turned,
// straightened, mirrored and cropped as the recipe says. No task here is stored or cancelled:
// a stale result is recognised when it arrives (the frame gone, or its geometry changed).

#include "Brisane/io/LoaderError.h"
#include "Brisane/model/CropGeometry.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/ImageLoaderPort.h"
#include "app/workspace/rendering/DisplayRotation.h"

namespace quessel {

namespace {

constexpr int queueThumbnailMaxPixelSize = 256;

// The recipe's geometry as the display thumbnail applies it: the turn in 0…359, the
// straighten angle clamped to ±45, the crop validated (none when it covers the frame).
struct ThumbnailGeometry {
    int rotation = 0;
    bool mirrored = false;
    double straighten = 0;
    std::optional<brisane::Rect> crop;

    static ThumbnailGeometry of(const brisane::NegativeConversionRecipe& recipe)
    {
        ThumbnailGeometry geometry;
        geometry.rotation = brisane::CropGeometry::reducedDegrees(recipe.rotationDegrees);
        geometry.mirrored = recipe.mirrored;
        geometry.straighten = brisane::CropGeometry::clampedStraightenDegrees(recipe.straightenDegrees);
        if (recipe.cropRect)
            geometry.crop = brisane::CropGeometry::validated(recipe.cropRect->rect());
        return geometry;
    }

    bool isIdentity() const { return rotation == 0 && !mirrored && straighten == 0 && !crop; }

    friend bool operator==(const ThumbnailGeometry&, const ThumbnailGeometry&) = default;
};

bool carriesGeometry(const brisane::NegativeConversionRecipe& recipe)
{
    return recipe.rotationDegrees != 0 || recipe.mirrored || recipe.straightenDegrees != 0 || recipe.cropRect;
}

WorkspaceModel::QueueThumbnailUnavailableReason reasonFor(const brisane::LoaderError& error)
{
    using Reason = WorkspaceModel::QueueThumbnailUnavailableReason;
    switch (error.kind()) {
    case brisane::LoaderError::Kind::onlineOnly: return Reason::onlineOnly;
    case brisane::LoaderError::Kind::unreadable: return Reason::unreadable;
    default: return Reason::decodeFailed;
    }
}

}  // namespace

void WorkspaceModel::loadQueueThumbnail(const brisane::Uuid& frame)
{
    const brisane::NegativeConversionJob* queued = job(frame);
    if (!queued)
        return;
    (void)tasks_->start(loadQueueThumbnailFrom(frame, queued->sourceURL()));
}

Task<void> WorkspaceModel::loadQueueThumbnailFrom(brisane::Uuid frame, std::filesystem::path source)
{
    std::shared_ptr<ImageLoaderPort> loader = environment_->imageLoader;
    // Always the source file, whatever the recipe's input source; the decode cannot be cancelled.
    auto decode = [loader, source] {
        return loader->loadDownsampled(source, queueThumbnailMaxPixelSize, brisane::CancellationToken());
    };
    brisane::Image thumbnail;
    std::optional<QueueThumbnailUnavailableReason> failure;
    try {
        thumbnail = co_await onWorker(WorkerLane::background, std::move(decode));
    } catch (const brisane::LoaderError& error) {
        failure = reasonFor(error);
    } catch (const std::exception&) {
        failure = QueueThumbnailUnavailableReason::decodeFailed;
    }
    const std::optional<std::size_t> index = jobIndex(frame);
    if (!index)
        co_return;  // removed meanwhile: nothing is stored for it
    if (failure) {
        modifyThumbnailUnavailableReasons([&](UnavailableReasonsByFrame& reasons) { reasons[frame] = *failure; });
        co_return;  // an earlier thumbnail stays
    }
    modifyThumbnailUnavailableReasons([&](UnavailableReasonsByFrame& reasons) { reasons.erase(frame); });
    modifyThumbnails([&](ImagesByFrame& thumbnails) { thumbnails[frame] = thumbnail; });
    if (carriesGeometry(state_->jobs[*index].recipe))
        refreshDisplayThumbnail(frame);
    refreshPositiveThumbnail(frame, brisane::Image());
}

void WorkspaceModel::refreshDisplayThumbnail(const brisane::Uuid& frame)
{
    const brisane::NegativeConversionJob* queued = job(frame);
    auto thumbnail = state_->thumbnails.find(frame);
    if (!queued || thumbnail == state_->thumbnails.end()) {
        modifyDisplayThumbnails([&](ImagesByFrame& thumbnails) { thumbnails.erase(frame); });
        return;
    }
    const ThumbnailGeometry geometry = ThumbnailGeometry::of(queued->recipe);
    if (geometry.isIdentity()) {
        modifyDisplayThumbnails([&](ImagesByFrame& thumbnails) { thumbnails.erase(frame); });
        return;
    }
    (void)tasks_->start(makeDisplayThumbnail(frame, thumbnail->second, geometry.rotation, geometry.mirrored,
                                             geometry.straighten, geometry.crop));
}

Task<void> WorkspaceModel::makeDisplayThumbnail(brisane::Uuid frame, brisane::Image thumbnail, int rotation,
                                                bool mirrored, double straighten, std::optional<brisane::Rect> crop)
{
    const ThumbnailGeometry geometry{rotation, mirrored, straighten, crop};
    auto turn = [thumbnail, geometry] {
        return rotatedForDisplay(thumbnail, geometry.rotation, geometry.mirrored, geometry.straighten, geometry.crop);
    };
    const std::optional<brisane::Image> display = co_await onWorker(WorkerLane::background, std::move(turn));
    const brisane::NegativeConversionJob* queued = job(frame);
    if (!display || !queued || ThumbnailGeometry::of(queued->recipe) != geometry)
        co_return;  // the geometry moved on: a newer task makes its own picture
    modifyDisplayThumbnails([&](ImagesByFrame& thumbnails) { thumbnails[frame] = *display; });
}

}  // namespace quessel
