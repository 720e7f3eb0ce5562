#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Brisane/model/ToneCurveChannel.h"
#include "Brisane/model/ToneCurvePoint.h"
#include "Brisane/model/ToneCurveSettings.h"

namespace quessel {

// What the tone-curve graph reads and asks of its host: the curve it edits (the binding, whose
// writes commit through the host's edit path) and the model's structural edits of the same
// curve. The scope is the port's own.
class CurveEditorPort {
public:
    virtual ~CurveEditorPort() = default;
    virtual brisane::ToneCurveSettings boundCurve() const = 0;
    virtual void writeBoundCurve(const brisane::ToneCurveSettings& curve) = 0;
    // Adds a point (curve units) and opens the model's graph gesture; none when refused.
    virtual std::optional<int> insertPoint(brisane::ToneCurveChannel channel, double x, double y) = 0;
    // The scope's curve as the model holds it now.
    virtual brisane::ToneCurveSettings modelCurve() const = 0;
    // Removes an inner point as an undo step of its own.
    virtual void removePoint(int index, brisane::ToneCurveChannel channel) = 0;
    // Closes the model's graph gesture: the next edit opens a new undo step.
    virtual void endGraphGesture() = 0;
};

// A position on the graph in points, origin top-left, y growing downwards.
struct GraphPosition {
    double x = 0;
    double y = 0;
};

// The sentence of the alert shown when a press could not add a point to a full curve.
inline constexpr const char* pointLimitText =
    "This curve already has 16 points. Delete an interior point before adding another.";

// The tone-curve graph's pointer and key handling, Qt-free: which point a press takes, when a
// press adds one, how a drag moves it, what a release, a cancelled press and Delete do, and the
// selection and alert text they leave. The graph is a square of side `side` points; the widget
// feeds it its events and draws what it holds.
class CurveEditorLogic {
public:
    // Catch radii and end bands, in points.
    static constexpr double endPointRadius = 18;
    static constexpr double interiorPointRadius = 11;
    static constexpr double endBandWidth = 26;
    static constexpr double endBandAddRefusal = 36;
    // A drag no longer than this from where it started neither moves nor commits.
    static constexpr double jitter = 0.5;

    explicit CurveEditorLogic(CurveEditorPort& port) : port_(port) {}

    // The point under the pointer: an end point within 18 points, or anywhere in its 26-point
    // edge band within 18 points vertically; an interior point within 11. The nearest wins, the
    // lower index on a tie.
    static std::optional<int> hitTest(const std::vector<brisane::ToneCurvePoint>& points, GraphPosition pointer,
                                      double side);
    // The pointer is in an end point's edge band within 36 points vertically of it: a press
    // there never adds a point.
    static bool inEndBand(const std::vector<brisane::ToneCurvePoint>& points, GraphPosition pointer, double side);
    // The curve point (both 0…1, y upwards) under a graph position.
    static brisane::ToneCurvePoint curveCoordinates(GraphPosition pointer, double side);
    // Where a curve point is drawn.
    static GraphPosition graphPosition(brisane::ToneCurvePoint point, double side);

    // The steps of one press: `drag` for every change (the first one runs the press), `release`
    // at its end, `cancel` when it ended otherwise (a lost grab, a hide).
    void drag(GraphPosition start, GraphPosition current, double side, brisane::ToneCurveChannel channel);
    void release(GraphPosition start, double side, brisane::ToneCurveChannel channel);
    void cancel();
    // A double-click, or Delete while no press runs (`deleteKey`): removes the selected interior
    // point and selects the one that took its place.
    void deleteSelected(brisane::ToneCurveChannel channel);
    void deleteKey(brisane::ToneCurveChannel channel);
    // The current mode changed: no selection, and a press in progress stops moving its point.
    void modeChanged();
    // The editor is no longer shown.
    void disappeared();
    // The reset buttons clear the selection.
    void clearSelection() { selectedPointIndex_.reset(); }
    // The selection an editor made anew takes over from the one it replaces.
    void select(std::optional<int> index) { selectedPointIndex_ = index; }
    void dismissPointLimitMessage() { pointLimitMessage_.reset(); }

    std::optional<int> selectedPointIndex() const { return selectedPointIndex_; }
    std::optional<int> gesturePointIndex() const { return gesturePointIndex_; }
    bool gestureStarted() const { return gestureStarted_; }
    const std::optional<std::string>& pointLimitMessage() const { return pointLimitMessage_; }
    // The selected point of the channel's points, while the selection names one.
    std::optional<brisane::ToneCurvePoint> selectedPoint(brisane::ToneCurveChannel channel) const;

private:
    void press(GraphPosition start, double side, brisane::ToneCurveChannel channel);
    void endGraphGesture();

    CurveEditorPort& port_;
    std::optional<int> selectedPointIndex_;
    std::optional<int> gesturePointIndex_;
    bool gestureStarted_ = false;
    bool pressAddWasRefused_ = false;
    std::optional<std::string> pointLimitMessage_;
};

}  // namespace quessel
