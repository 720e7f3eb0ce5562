// The tone-curve graph's pointer and key handling against a fake port: one table of pointer
// scenarios checks what the graph asks of its host, the selection it leaves and the alert text;
// one scenario runs against the real model as well and must leave the same curve.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionRecipe.h"
#include "app/viewkit/CurveEditorLogic.h"
#include "app/viewkit/ModelCurveEditorPort.h"
#include "app/viewkit/RecipeBinding.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using brisane::ToneCurveChannel;
using brisane::ToneCurvePoint;
using brisane::ToneCurveSettings;

// Each scenario is a list of events that play turns into calls on CurveEditorLogic, which is built
// on a port and reaches the curve through it. FakeCurvePort answers from a curve it owns and logs
// the edits it is asked for, so a scenario is judged by the exact order of calls, the points left
// behind and the logic's own state. Outside those two, only the press position that play remembers
// carries over between events, so a press has to come before its moves and release. Graph
// positions grow downwards from the top-left corner, while curve values grow upwards from 0 to 1.
constexpr double side = 200;  // the graph's side in points in every scenario
constexpr ToneCurveChannel master = ToneCurveChannel::master;

// Four decimals are what the tests compare, so rounding noise in a computed coordinate does not
// fail a scenario, while a gap of 1/1023 (about 0.001) still shows.
std::string pointsText(const std::vector<ToneCurvePoint>& points)
{
    // The text is still empty only for the first point, which is how the loop knows to leave out
    // the separating space.
    std::string text;
    for (const ToneCurvePoint& p : points) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%s(%.4f,%.4f)", text.empty() ? "" : " ", p.x, p.y);
        text += buffer;
    }
    return text;
}

// The host as the graph sees it: the curve, with the model's rules for adding and removing,
// and a log of every call but reads.
class FakeCurvePort : public CurveEditorPort {
public:
    // Public so that a test can prepare the curve, or change it behind the logic's back, without
    // an entry in the log.
    ToneCurveSettings curve;
    std::vector<std::string> calls;

    // This and modelCurve return the same curve, so the logic sees a write or an insert on its
    // very next read.
    ToneCurveSettings boundCurve() const override { return curve; }
    // Replaces the whole curve but logs the master channel alone; a change to another channel
    // would not show in the log.
    void writeBoundCurve(const ToneCurveSettings& written) override
    {
        curve = written;
        calls.push_back("write " + pointsText(curve.points(master)));
    }
    // The curve decides whether the point is taken and at which index. A refusal is logged as
    // "none" and handed back as no index, so a scenario can tell an attempt that failed from one
    // that was never made.
    std::optional<int> insertPoint(ToneCurveChannel channel, double x, double y) override
    {
        const std::optional<int> index = curve.addPoint(x, y, channel);
        char buffer[64];
        // The string made by to_string lives until the end of this full statement, so its c_str is
        // still valid while snprintf copies it.
        std::snprintf(buffer, sizeof buffer, "insert %.3f %.3f -> %s", x, y,
                      index ? std::to_string(*index).c_str() : "none");
        calls.emplace_back(buffer);
        return index;
    }
    ToneCurveSettings modelCurve() const override { return curve; }
    // The result of the removal is dropped and the call is logged either way: the log proves the
    // request, and the final points prove that the point went.
    void removePoint(int index, ToneCurveChannel channel) override
    {
        (void)curve.removePoint(index, channel);
        calls.push_back("remove " + std::to_string(index));
    }
    // Counting these entries shows whether a gesture was ended once, twice or not at all.
    void endGraphGesture() override { calls.emplace_back("end"); }
};

// One user event on the graph, fed as the widget feeds it.
struct Event {
    // A doubleClick stands for the second press of the pair, so a scenario lists press and release
    // before it and another release after it.
    enum Kind { press, move, release, cancel, doubleClick, deleteKey, modeChange };
    Kind kind;
    // Read for press, move and doubleClick only. A release carries a position for the reader's
    // sake, but play does not use it.
    GraphPosition at{};
};

// A press, a release at the same place.
std::vector<Event> clickAt(double x, double y)
{
    return {{Event::press, {x, y}}, {Event::release, {x, y}}};
}

// Drives the logic the way the graph widget does: a press is the first drag change, each move
// another, a double-click runs the press (a drag change) and then the delete step.
void play(CurveEditorLogic& logic, const std::vector<Event>& events)
{
    // Kept across events because each move and release is given the place where the press began,
    // not the place of the previous move.
    GraphPosition start;
    for (const Event& event : events) {
        switch (event.kind) {
        case Event::press:
            start = event.at;
            // Start and current position are the same here, which makes a press a drag that has
            // not travelled yet.
            logic.drag(start, start, side, master);
            break;
        case Event::move: logic.drag(start, event.at, side, master); break;
        // The release passes the start of the gesture, so it brings no new position: a scenario
        // that drags has to reach its last place with a move.
        case Event::release: logic.release(start, side, master); break;
        case Event::cancel: logic.cancel(); break;
        case Event::doubleClick:
            start = event.at;
            // This drag selects the point under the pointer, and deleteSelected then works on that
            // selection; in the other order the delete would act on whatever was selected before.
            logic.drag(start, start, side, master);
            logic.deleteSelected(master);
            break;
        case Event::deleteKey: logic.deleteKey(master); break;
        case Event::modeChange: logic.modeChanged(); break;
        }
    }
}

// The interior points must already be in ascending x, since nothing is sorted here. The ends take
// index 0 and the last index, so the first interior point is index 1: one interior point gives
// three points with the right end at index 2.
std::vector<ToneCurvePoint> withInterior(std::vector<ToneCurvePoint> interior)
{
    interior.insert(interior.begin(), {0, 0});
    interior.push_back({1, 1});
    return interior;
}

// A full channel: fourteen interior points and the two ends.
std::vector<ToneCurvePoint> fullCurve()
{
    std::vector<ToneCurvePoint> interior;
    // The division is by 15.0 because k / 15 in integers would be 0 for every k up to 14. The
    // points lie evenly on the diagonal, far from the press at (110, 20) that tries to add one
    // more.
    for (int k = 1; k <= 14; ++k)
        interior.push_back({k / 15.0, k / 15.0});
    return withInterior(interior);
}

TEST(CurveEditorLogic, PointerScenarios)
{
    struct Case {
        const char* what;
        std::vector<ToneCurvePoint> points;  // empty: the identity channel
        std::vector<Event> events;
        // The complete log in order: an extra call fails the scenario just as a missing one does.
        std::vector<std::string> calls;
        // An index into the curve as it is after the last event, so after a removal it names the
        // point that moved into the freed place.
        std::optional<int> selected;
        std::string finalPoints;  // empty: unchanged
        bool alert = false;
    };
    // On a side of 200, (100, 60) is x 100/200 = 0.5 and y 1 - 60/200 = 0.7. The point there is
    // about 7.2 from a click at (106, 64), inside the 11 that catch it; a click at (100, 112) is
    // 12 from (0.5, 0.5) and misses. Between points drawn at (100, 100) and (110, 90), the click
    // at (104, 96) is 5.7 from the first and 8.5 from the second. The drag past a neighbour at 0.5
    // stops at 0.5 - 1/1023, written 0.4990.
    const std::vector<Case> cases = {
        {"a click on an empty spot adds the point and selects it", {}, clickAt(100, 60),
         {"insert 0.500 0.700 -> 1", "end"}, 1, "(0.0000,0.0000) (0.5000,0.7000) (1.0000,1.0000)"},
        {"a click on a point selects it and changes nothing", withInterior({{0.5, 0.7}}), clickAt(106, 64),
         {"end"}, 1, ""},
        {"an interior point catches within 11 points only", withInterior({{0.5, 0.5}}), clickAt(100, 112),
         {"insert 0.500 0.440 -> none", "end"}, std::nullopt, ""},
        {"the nearer of two candidates wins", withInterior({{0.5, 0.5}, {0.55, 0.55}}), clickAt(104, 96),
         {"end"}, 1, ""},
        {"the nearer of two candidates wins, also when it comes later", withInterior({{0.5, 0.5}, {0.55, 0.55}}),
         clickAt(107, 93), {"end"}, 2, ""},
        {"in the left band within 18 points vertically: the end point", {}, clickAt(20, 185), {"end"}, 0, ""},
        {"in the left band 30 points away: nothing added", {}, clickAt(20, 170), {"end"}, std::nullopt, ""},
        {"in the right band 30 points away: nothing added", {}, clickAt(190, 30), {"end"}, std::nullopt, ""},
        {"beside the band an empty spot adds", {}, clickAt(30, 170), {"insert 0.150 0.150 -> 1", "end"}, 1,
         "(0.0000,0.0000) (0.1500,0.1500) (1.0000,1.0000)"},
        {"an end point dragged to the opposite corner moves only vertically", {},
         {{Event::press, {0, 200}}, {Event::move, {150, 0}}, {Event::release, {150, 0}}},
         {"write (0.0000,1.0000) (1.0000,1.0000)", "end"}, 0, "(0.0000,1.0000) (1.0000,1.0000)"},
        {"an interior point dragged past its neighbour stops 1/1023 short", withInterior({{0.25, 0.25}, {0.5, 0.5}}),
         {{Event::press, {50, 150}}, {Event::move, {180, 100}}, {Event::release, {180, 100}}},
         {"write (0.0000,0.0000) (0.4990,0.5000) (0.5000,0.5000) (1.0000,1.0000)", "end"}, 1,
         "(0.0000,0.0000) (0.4990,0.5000) (0.5000,0.5000) (1.0000,1.0000)"},
        {"jitter of half a point neither moves nor commits", withInterior({{0.5, 0.5}}),
         {{Event::press, {100, 100}}, {Event::move, {100.3, 100.3}}, {Event::release, {100.3, 100.3}}},
         {"end"}, 1, ""},
        {"a press on an empty spot and its drag add and move the new point", {},
         {{Event::press, {100, 100}}, {Event::move, {100, 40}}, {Event::release, {100, 40}}},
         {"insert 0.500 0.500 -> 1", "write (0.0000,0.0000) (0.5000,0.8000) (1.0000,1.0000)", "end"}, 1,
         "(0.0000,0.0000) (0.5000,0.8000) (1.0000,1.0000)"},
        {"with 16 points a press adds nothing and the release alerts", fullCurve(), clickAt(110, 20),
         {"insert 0.550 0.900 -> none", "end"}, std::nullopt, "", true},
        {"a press refused beside a point shows no alert", withInterior({{0.5, 0.5}}), clickAt(100.05, 30),
         {"insert 0.500 0.850 -> none", "end"}, std::nullopt, ""},
        {"a double-click on an interior point removes it and selects the next", withInterior({{0.3, 0.3}, {0.6, 0.6}}),
         {{Event::press, {60, 140}}, {Event::release, {60, 140}}, {Event::doubleClick, {60, 140}},
          {Event::release, {60, 140}}},
         {"end", "remove 1", "end"}, 1, "(0.0000,0.0000) (0.6000,0.6000) (1.0000,1.0000)"},
        {"a double-click on the last interior point selects the end point", withInterior({{0.3, 0.3}}),
         {{Event::press, {60, 140}}, {Event::release, {60, 140}}, {Event::doubleClick, {60, 140}},
          {Event::release, {60, 140}}},
         {"end", "remove 1", "end"}, 1, "(0.0000,0.0000) (1.0000,1.0000)"},
        {"a double-click on an end point removes nothing", withInterior({{0.3, 0.3}}),
         {{Event::press, {0, 200}}, {Event::release, {0, 200}}, {Event::doubleClick, {0, 200}},
          {Event::release, {0, 200}}},
         {"end", "end"}, 0, ""},
        {"Delete after the click removes the selected interior point", withInterior({{0.3, 0.3}, {0.6, 0.6}}),
         {{Event::press, {120, 80}}, {Event::release, {120, 80}}, {Event::deleteKey}},
         {"end", "remove 2"}, 2, "(0.0000,0.0000) (0.3000,0.3000) (1.0000,1.0000)"},
        {"Delete during a press does nothing", withInterior({{0.3, 0.3}}),
         {{Event::press, {60, 140}}, {Event::deleteKey}, {Event::release, {60, 140}}}, {"end"}, 1, ""},
        {"Delete without a selection does nothing", withInterior({{0.3, 0.3}}), {{Event::deleteKey}}, {},
         std::nullopt, ""},
        {"a mode change during a press ends the gesture and the drag moves nothing", {},
         {{Event::press, {100, 100}}, {Event::modeChange}, {Event::move, {100, 20}}, {Event::release, {100, 20}}},
         {"insert 0.500 0.500 -> 1", "end", "end"}, std::nullopt,
         "(0.0000,0.0000) (0.5000,0.5000) (1.0000,1.0000)"},
        {"a cancelled press ends the gesture once", withInterior({{0.5, 0.5}}),
         {{Event::press, {100, 100}}, {Event::cancel}, {Event::cancel}}, {"end"}, 1, ""},
        {"a cancel after the release does nothing", withInterior({{0.5, 0.5}}),
         {{Event::press, {100, 100}}, {Event::release, {100, 100}}, {Event::cancel}}, {"end"}, 1, ""},
    };
    for (const Case& c : cases) {
        // A new port and a new logic for each row, so no selection, alert or open gesture leaks
        // from one scenario into the next.
        FakeCurvePort port;
        if (!c.points.empty())
            port.curve.setPoints(c.points, master);
        // Taken after the row's points are set and before any event, because rows with empty
        // finalPoints are compared with this text.
        const std::string before = pointsText(port.curve.points(master));
        CurveEditorLogic logic(port);
        play(logic, c.events);
        EXPECT_EQ(port.calls, c.calls) << c.what;
        EXPECT_EQ(logic.selectedPointIndex(), c.selected) << c.what;
        EXPECT_EQ(pointsText(port.curve.points(master)), c.finalPoints.empty() ? before : c.finalPoints) << c.what;
        // Rows without the alert must have no message at all, which separates a refusal on a full
        // channel from a refusal for lack of room beside a point.
        EXPECT_EQ(logic.pointLimitMessage(), c.alert ? std::optional<std::string>(pointLimitText) : std::nullopt)
            << c.what;
        // Holds for every row, however its gesture ended: by release, cancel or mode change, or
        // with no gesture begun.
        EXPECT_FALSE(logic.gestureStarted()) << c.what;
        EXPECT_EQ(logic.gesturePointIndex(), std::nullopt) << c.what;
    }
}

TEST(CurveEditorLogic, CoordinatesAndTheSelectedPoint)
{
    struct Case {
        const char* what;
        GraphPosition pointer;
        double side;
        ToneCurvePoint curve;
    };
    // Clamping happens after the conversion: (-20, 260) gives x -0.1 and y 1 - 1.3 = -0.3, both
    // raised to 0. With side 0 the y of -3 becomes 1 + 3 = 4 and is lowered to 1, as is the x of
    // 2.
    const Case cases[] = {
        {"top-left corner", {0, 0}, 200, {0, 1}},
        {"centre", {100, 100}, 200, {0.5, 0.5}},
        {"outside the square is clamped", {-20, 260}, 200, {0, 0}},
        {"a graph of a point takes x as it is", {0.4, 0.5}, 1, {0.4, 0.5}},
        {"a graph of no size divides y by one", {2, -3}, 0, {1, 1}},
    };
    for (const Case& c : cases) {
        const ToneCurvePoint p = CurveEditorLogic::curveCoordinates(c.pointer, c.side);
        EXPECT_DOUBLE_EQ(p.x, c.curve.x) << c.what;
        EXPECT_DOUBLE_EQ(p.y, c.curve.y) << c.what;
    }

    // After an edit elsewhere the selection may name no point: nothing is shown for it.
    FakeCurvePort port;
    port.curve.setPoints(withInterior({{0.5, 0.25}}), master);
    CurveEditorLogic logic(port);
    play(logic, clickAt(100, 150));
    // An assertion that stops the test, since the checks below make no sense unless the click
    // selected the interior point.
    ASSERT_EQ(logic.selectedPointIndex(), 1);
    EXPECT_EQ(logic.selectedPoint(master), (ToneCurvePoint{0.5, 0.25}));
    // With two points left, index 1 would still name the right end. To get an index that names
    // nothing, the steps below select index 2 on a curve of three points and then reset it again.
    port.curve.reset(master);
    play(logic, {{Event::press, {0, 200}}, {Event::release, {0, 200}}});
    port.curve.setPoints(withInterior({{0.5, 0.25}}), master);
    play(logic, {{Event::press, {200, 0}}, {Event::release, {200, 0}}});
    EXPECT_EQ(logic.selectedPointIndex(), 2);
    port.curve.reset(master);
    // Only indices 0 and 1 exist now, so the selected point has to be looked up in the current
    // curve and found missing, not read past its end.
    EXPECT_EQ(logic.selectedPoint(master), std::nullopt);
}

// The add-and-drag scenario against the real model through the frame's recipe binding: the
// same curve as the fake's, and one undo step brings back the identity.
TEST(CurveEditorLogic, TheRealModelGivesTheFakesCurve)
{
    // The press adds a point at (0.5, 0.5), and the two moves take it to (0.4, 0.7) and then
    // (0.35, 0.8). Only the last position may remain.
    const std::vector<Event> events = {{Event::press, {100, 100}}, {Event::move, {80, 60}},
                                       {Event::move, {70, 40}}, {Event::release, {70, 40}}};
    FakeCurvePort fake;
    CurveEditorLogic fakeLogic(fake);
    play(fakeLogic, events);

    test::ModelTestBench bench;
    bench.makeModel();
    const brisane::Uuid frame = bench.addFrame("/scans/a.tif");
    bench.model().selectFrames({frame});
    // Lets the work queued by adding and selecting the frame finish before the binding is built on
    // the model.
    bench.scheduler.runUntilIdle();
    // Binding, port and logic are declared in the order in which they build on each other, so they
    // are destroyed in reverse and none outlives what it was made from.
    RecipeBinding recipe(bench.model());
    ModelCurveEditorPort port(bench.model(), ToneCurveEditScope::global(), frameToneCurveBinding(recipe));
    CurveEditorLogic logic(port);
    play(logic, events);

    // Read from the frame's own recipe and not through the port, so the edit must really have
    // reached the model.
    const ToneCurveSettings real = bench.model().job(frame)->recipe.toneCurve;
    EXPECT_EQ(pointsText(real.points(master)), pointsText(fake.curve.points(master)));
    // The literal guards against both sides agreeing on a wrong curve.
    EXPECT_EQ(pointsText(real.points(master)), "(0.0000,0.0000) (0.3500,0.8000) (1.0000,1.0000)");
    EXPECT_EQ(logic.selectedPointIndex(), fakeLogic.selectedPointIndex());
    // The press and both moves changed the curve separately, so a single undo reaches the identity
    // only if the whole gesture was recorded as one step.
    bench.model().undoOrRedo(false);
    EXPECT_EQ(bench.model().job(frame)->recipe.toneCurve, ToneCurveSettings());
}

}  // namespace
}  // namespace quessel
