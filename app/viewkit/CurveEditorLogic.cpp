/*
 * Turns presses, drags and keys on the tone-curve graph into edits made through the port. The
 * first drag, or a release without one, runs press, which takes the point under the pointer or
 * inserts one; later drags move that point, and release or cancel closes the gesture.
 * gesturePointIndex_ names the point being moved and is cleared with the gesture, while
 * selectedPointIndex_ outlasts it so that Delete has a target. The curve is read from the port
 * when needed and never kept here.
 */
#include "app/viewkit/CurveEditorLogic.h"

#include <algorithm>
#include <cmath>

namespace quessel {

using brisane::ToneCurveChannel;
using brisane::ToneCurvePoint;
using brisane::ToneCurveSettings;

namespace {

double distance(GraphPosition a, GraphPosition b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

GraphPosition CurveEditorLogic::graphPosition(ToneCurvePoint point, double side)
{
    return {side * point.x, side * (1 - point.y)};
}

ToneCurvePoint CurveEditorLogic::curveCoordinates(GraphPosition pointer, double side)
{
    // A graph of a point or less takes the position as it is rather than dividing by it.
    const double x = side <= 1 ? pointer.x : pointer.x / side;
    // Flips the axis, as graph y grows downwards: with side 200, the pointer (50, 50) becomes x
    // 0.25, y 0.75.
    const double y = 1 - pointer.y / std::max(side, 1.0);
    return {std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)};
}

std::optional<int> CurveEditorLogic::hitTest(const std::vector<ToneCurvePoint>& points, GraphPosition pointer,
                                             double side)
{
    if (points.empty())
        return std::nullopt;
    std::optional<int> best;
    double bestDistance = 0;
    const auto consider = [&](int index, bool candidate, double d) {
        // The strict comparison keeps the lower index on a tie.
        if (candidate && (!best || d < bestDistance)) {
            best = index;
            bestDistance = d;
        }
    };
    const int last = int(points.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        const GraphPosition at = graphPosition(points[std::size_t(i)], side);
        const double d = distance(at, pointer);
        const bool nearVertically = std::abs(pointer.y - at.y) <= endPointRadius;
        // With side 200 and the first point drawn at (0, 200), a pointer at (24, 190) is 26 away,
        // beyond the radius, yet is caught through the band. The true distance still competes with
        // the other points.
        if (i == 0)
            consider(i, d <= endPointRadius || (pointer.x <= endBandWidth && nearVertically), d);
        else if (i == last)
            consider(i, d <= endPointRadius || (pointer.x >= side - endBandWidth && nearVertically), d);
        else
            consider(i, d <= interiorPointRadius, d);
    }
    return best;
}

bool CurveEditorLogic::inEndBand(const std::vector<ToneCurvePoint>& points, GraphPosition pointer, double side)
{
    if (points.empty())
        return false;
    const double firstY = side * (1 - points.front().y);
    const double lastY = side * (1 - points.back().y);
    // Reaches further than the 18 points of hitTest, so a press 25 points above an end point,
    // outside its radius, neither takes it nor adds a point beside it.
    return (pointer.x <= endBandWidth && std::abs(firstY - pointer.y) <= endBandAddRefusal)
        || (pointer.x >= side - endBandWidth && std::abs(lastY - pointer.y) <= endBandAddRefusal);
}

void CurveEditorLogic::press(GraphPosition start, double side, ToneCurveChannel channel)
{
    gestureStarted_ = true;
    const std::vector<ToneCurvePoint> points = port_.boundCurve().points(channel);
    gesturePointIndex_ = hitTest(points, start, side);
    if (!gesturePointIndex_ && !inEndBand(points, start, side)) {
        const ToneCurvePoint at = curveCoordinates(start, side);
        gesturePointIndex_ = port_.insertPoint(channel, at.x, at.y);
        // Set only when the port was asked and refused; a press in an end band does not count, so
        // it cannot lead to the alert.
        pressAddWasRefused_ = !gesturePointIndex_;
    }
    // A press that took and added nothing clears the selection.
    selectedPointIndex_ = gesturePointIndex_;
}

void CurveEditorLogic::drag(GraphPosition start, GraphPosition current, double side, ToneCurveChannel channel)
{
    // The press is run at the start position, not the current one, so a fast first move still
    // takes the point that was pressed.
    if (!gestureStarted_)
        press(start, side, channel);
    if (!gesturePointIndex_)
        return;
    // Measured from the start of the press, not from the previous event, so a still click writes
    // nothing.
    if (distance(start, current) <= jitter)
        return;
    const ToneCurvePoint at = curveCoordinates(current, side);
    ToneCurveSettings curve = port_.boundCurve();
    // The move is tried on a local copy, and only an accepted move is written back.
    if (curve.movePoint(*gesturePointIndex_, at.x, at.y, channel))
        port_.writeBoundCurve(curve);
}

void CurveEditorLogic::release(GraphPosition start, double side, ToneCurveChannel channel)
{
    if (!gestureStarted_)
        press(start, side, channel);
    // Must run before the gesture state is cleared below. A refusal on a curve that is not full
    // leaves no message.
    if (!gesturePointIndex_ && pressAddWasRefused_
        && int(port_.boundCurve().points(channel).size()) > ToneCurveSettings::maximumPointCount - 1)
        pointLimitMessage_ = pointLimitText;
    endGraphGesture();
    gestureStarted_ = false;
    pressAddWasRefused_ = false;
}

void CurveEditorLogic::cancel()
{
    if (!gestureStarted_)
        return;
    endGraphGesture();
    gestureStarted_ = false;
    pressAddWasRefused_ = false;
}

void CurveEditorLogic::deleteSelected(ToneCurveChannel channel)
{
    if (!selectedPointIndex_)
        return;
    const int index = *selectedPointIndex_;
    const int n = int(port_.boundCurve().points(channel).size());
    // Both end points stay: with 5 points, only indices 1 to 3 can be removed.
    if (index < 1 || index >= n - 1)
        return;
    ToneCurveSettings trial = port_.modelCurve();
    // Tried on a copy of the model's curve first, so the port is asked for an undo step only when
    // the point can go.
    if (trial.removePoint(index, channel))
        port_.removePoint(index, channel);
    // n is the count before the removal: deleting index 3 of 5 leaves 3 selected, which is now the
    // end point.
    selectedPointIndex_ = std::min(n - 2, index);
}

void CurveEditorLogic::deleteKey(ToneCurveChannel channel)
{
    if (!gestureStarted_)
        deleteSelected(channel);
}

// Leaves gestureStarted_ set, so further drags of a running press do not press again in the new
// mode; they stop at the missing gesture point.
void CurveEditorLogic::modeChanged()
{
    selectedPointIndex_.reset();
    pressAddWasRefused_ = false;
    endGraphGesture();
}

void CurveEditorLogic::disappeared()
{
    // Unlike cancel, tells the port even when no press is running. The selection is kept.
    endGraphGesture();
    gestureStarted_ = false;
    pressAddWasRefused_ = false;
}

void CurveEditorLogic::endGraphGesture()
{
    port_.endGraphGesture();
    gesturePointIndex_.reset();
}

std::optional<ToneCurvePoint> CurveEditorLogic::selectedPoint(ToneCurveChannel channel) const
{
    if (!selectedPointIndex_)
        return std::nullopt;
    const std::vector<ToneCurvePoint> points = port_.boundCurve().points(channel);
    // The curve can lose points while the selection stands, so a stale index yields no point
    // instead of reading past the end.
    if (*selectedPointIndex_ < 0 || *selectedPointIndex_ >= int(points.size()))
        return std::nullopt;
    return points[std::size_t(*selectedPointIndex_)];
}

}  // namespace quessel
