// The detail loupe's sample point, its outline on the canvas and the restart of its render. The
// session (baseline, OK, Cancel) is in LoupeSession.cpp, the render in LoupeTileRender.cpp.

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/TaskOwner.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/rendering/LoupeTilePlacement.h"

namespace quessel {

namespace {

// Used when a frame has no stored point. renderLoupeTile falls back to the same pair written out
// there, so the outline and the rendered sample agree only while both stay equal.
constexpr brisane::Point defaultLoupeCenter{0.5, 0.5};

// A value ≤ 0 (or not a number) becomes 0, then a value above 1 becomes 1.
double clampedUnit(double value)
{
    // Negated because every comparison with NaN is false: `value <= 0` would let it through into
    // the stored point.
    if (!(value > 0))
        return 0;
    return value > 1 ? 1 : value;
}

}  // namespace

void WorkspaceModel::setLoupeCenter(double x, double y)
{
    const std::optional<brisane::Uuid> frame = state_->activeJobID;
    if (!frame)
        return;
    const brisane::Point point{clampedUnit(x), clampedUnit(y)};
    modifyLoupeCenters([&](PointsByFrame& centers) { centers[*frame] = point; });
    restartLoupeRender();
}

std::optional<brisane::Rect> WorkspaceModel::loupeTargetRect() const
{
    const brisane::NegativeConversionJob* active = activeJob();
    if (!active)
        return std::nullopt;
    auto decode = state_->sourcePreviews.find(active->id());
    if (decode == state_->sourcePreviews.end() || decode->second.isNull())
        return std::nullopt;
    const std::optional<DisplayGeometry> geometry = activeDisplayGeometry();
    if (!geometry)
        return std::nullopt;
    const double width = decode->second.width();
    const double height = decode->second.height();
    auto center = state_->loupeCenters.find(active->id());
    const brisane::Point point = center == state_->loupeCenters.end() ? defaultLoupeCenter : center->second;
    // The same placement function cuts the rendered tile. Near an edge the tile is pushed inside
    // the image, so the outline is centred on the placed tile, not on the stored point: for 4000 ×
    // 3000 and point (0, 0.5) the tile starts at (0, 1244) with side 512, and its centre maps from
    // (0.064, 0.5).
    const LoupeTilePlacement tile = placeLoupeTile(int(width), int(height), point.x, point.y);
    const std::optional<brisane::Point> mapped = geometry->normalizedCropPoint(
        {(tile.x + tile.side * 0.5) / width, (tile.y + tile.side * 0.5) / height});
    if (!mapped)
        return std::nullopt;
    const double outlineWidth = tile.side / (geometry->boxWidth * geometry->frame.width);
    const double outlineHeight = tile.side / (geometry->boxHeight * geometry->frame.height);
    return brisane::Rect{mapped->x - outlineWidth / 2, mapped->y - outlineHeight / 2, outlineWidth, outlineHeight};
}

void WorkspaceModel::restartLoupeRender()
{
    if (state_->activeTool != Tool::detail || state_->isSettlingForTermination)
        return;
    // The cancelled render can still finish its model pass and cache the output, but it checks for
    // cancellation before publishing, so it can't replace the newer sample.
    if (state_->loupeRenderTask)
        state_->loupeRenderTask->cancel();
    setLoupeRenderTask(tasks_->start(renderLoupeTile()));
}

}  // namespace quessel
