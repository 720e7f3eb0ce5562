// Where heal repairs copy from, on a frame of 2,000 spots in 100 strokes over a 24 MP source
// preview, with the tests' fake services: the stroke sources computed cold (goal 5 ms on 8
// cores) and answered from their memo (goal 0.1 ms); a repaint of the heal overlay with a
// revealed stroke and no model change (goal 8 ms: the repairs drawing and the handle come from
// their memos); one step of a source drag with its repaint; and a donor search cancelled during
// its first spot, which assesses no further spot (the `assessed` counter).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <opencv2/core.hpp>

#include "Brisane/io/CancellationToken.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/canvas/HealLayer.h"
#include "app/canvas/HealStrokeOverlay.h"
#include "app/canvas/PreviewView.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/HealSources.h"
#include "app/shell/CanvasToolLayers.h"
#include "support/workspace/FakeHealDonorPicker.h"
#include "support/workspace/ModelTestBench.h"

namespace {

using namespace quessel;

constexpr int strokes = 100;
constexpr int dabsPerStroke = 20;

// 100 strokes of 20 donor dabs each, in rows across the frame.
std::vector<brisane::HealSpot> manySpots()
{
    std::vector<brisane::HealSpot> spots;
    for (int stroke = 0; stroke < strokes; ++stroke)
        for (int dab = 0; dab < dabsPerStroke; ++dab) {
            brisane::HealSpot spot;
            // Columns lie 0.09 apart and a row's 20 dabs span 0.076, so neighbouring strokes never
            // overlap. Stroke 37 is column 7, row 3: x runs from 0.68 to 0.756 at y 0.32. The last
            // stroke ends at x 0.936, y 0.86, so even with the 0.01 source offset all centres stay
            // inside the 0 to 1 frame.
            spot.x = 0.05 + 0.009 * (stroke % 10) * 10 + 0.004 * dab;
            spot.y = 0.05 + 0.09 * (stroke / 10);
            spot.radius = 0.002;
            // Stroke numbers run from 1 to 100; the 20 dabs sharing a number form one stroke.
            spot.stroke = stroke + 1;
            spot.engine = "heal-donor-level-v1";
            spot.sourceDX = 0.01;
            spot.sourceDY = 0.01;
            spots.push_back(spot);
        }
    return spots;
}

// A model with one selected, active frame that carries all the spots. Declare it before any view
// built on its model: locals are destroyed in reverse order, so the view goes while the model
// still exists.
struct HealBench {
    HealBench()
    {
        WorkspaceModel& model = workspace.makeModel();
        frame = workspace.addFrame("/scans/frame.tif");
        model.setSelectedJobIDs({frame});
        model.setActiveJobID(frame);
        // cv::Mat takes rows before columns, so this is 6000 wide and 4000 high. The same image
        // serves as source and rendered preview.
        const brisane::Image preview = brisane::makeImage(
            cv::Mat(4000, 6000, CV_8UC4, cv::Scalar(90, 120, 60, 255)), brisane::ColorSpace::sRGB());
        model.modifySourcePreviews([&](auto& images) { images[frame] = preview; });
        model.modifyRenderedPreviews([&](auto& images) { images[frame] = preview; });
        model.modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.spots = manySpots(); });
    }

    WorkspaceModel& model() { return workspace.model(); }

    test::ModelTestBench workspace;
    brisane::Uuid frame;
};

void BM_HealStrokeSourcesCold(benchmark::State& state)
{
    HealBench bench;
    for (auto _ : state) {
        // Clearing the memo inside the loop makes each iteration compute from scratch; the cost of
        // clearing is part of the measured time.
        bench.model().setHealStrokeSourcesMemo(std::nullopt);
        benchmark::DoNotOptimize(healStrokeSources(bench.model()));
    }
    state.counters["strokes"] = double(healStrokeSources(bench.model()).size());
}

void BM_HealStrokeSourcesMemoHit(benchmark::State& state)
{
    HealBench bench;
    // This untimed call fills the memo, so the first timed iteration is already a hit.
    healStrokeSources(bench.model());
    for (auto _ : state)
        benchmark::DoNotOptimize(healStrokeSources(bench.model()));
}

void BM_HealOverlayRepaint(benchmark::State& state)
{
    HealBench bench;
    PreviewView view(bench.model(), makeCanvasToolLayers);
    view.resize(1000, 700);
    view.show();
    bench.model().setActiveTool(WorkspaceModel::Tool::brush);
    // Delivers the events pending after the show and the tool change before the overlay is looked
    // up and its image rectangle read.
    QCoreApplication::processEvents();
    HealStrokeOverlay* overlay = nullptr;
    for (CanvasToolLayer* layer : view.toolLayers())
        if (auto* heal = qobject_cast<HealLayer*>(layer))
            overlay = &heal->activeOverlay();
    const QRectF image = overlay->imageRect();
    const brisane::HealSpot& first = bench.model().activeJob()->recipe.spots.front();
    // Spot coordinates are fractions of the image, so they are scaled by its size and shifted by
    // its corner. With an image 900 by 600 at (50, 50), the first spot (0.05, 0.05) lands at (95,
    // 80).
    const QPointF onFirstRepair(image.left() + first.x * image.width(), image.top() + first.y * image.height());
    QMouseEvent hover(QEvent::MouseMove, onFirstRepair, overlay->mapToGlobal(onFirstRepair), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    // sendEvent returns only after the hover is handled, and repaint draws at once instead of
    // queuing, so the stroke is revealed and drawn before timing starts.
    QApplication::sendEvent(overlay, &hover);
    overlay->repaint();
    // The baseline is taken after the warm-up paint, so the counter reports only computations made
    // by the timed repaints; 0 means the handle was never recomputed.
    const int computed = overlay->handleComputations();
    for (auto _ : state)
        overlay->repaint();
    state.counters["handle_computations"] = double(overlay->handleComputations() - computed);
    state.counters["revealed"] = overlay->handle() ? 1 : 0;
    bench.model().setActiveTool(std::nullopt);
}

// One step of a source drag: the pointer moves by a point and the overlay repaints. Only the
// dragged outline changes; the still repairs of the other strokes need no new drawing.
void BM_HealSourceDragStep(benchmark::State& state)
{
    HealBench bench;
    PreviewView view(bench.model(), makeCanvasToolLayers);
    view.resize(1000, 700);
    view.show();
    bench.model().setActiveTool(WorkspaceModel::Tool::brush);
    QCoreApplication::processEvents();
    HealStrokeOverlay* overlay = nullptr;
    for (CanvasToolLayer* layer : view.toolLayers())
        if (auto* heal = qobject_cast<HealLayer*>(layer))
            overlay = &heal->activeOverlay();
    const QRectF image = overlay->imageRect();
    const brisane::HealSpot& first = bench.model().activeJob()->recipe.spots.front();
    const QPointF onFirstRepair(image.left() + first.x * image.width(), image.top() + first.y * image.height());
    // Qt separates the button that caused an event from the buttons held down: a drag move passes
    // NoButton with LeftButton held, a release passes LeftButton with none held.
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, overlay->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(overlay, &event);
    };
    send(QEvent::MouseMove, onFirstRepair, Qt::NoButton, Qt::NoButton);
    overlay->repaint();
    // Tries points 2 units outside each circle on its four sides and keeps the first one the
    // handle accepts. A circle spanning x 100 to 120 and y 40 to 60 gives (122, 50), (98, 50),
    // (110, 38) and (110, 62). The point is copied, so it stays valid when the handle changes
    // during the drag.
    std::optional<QPointF> grab;
    if (const std::optional<HealSourceHandle>& handle = overlay->handle())
        for (const QRectF& circle : handle->circles)
            for (const QPointF& ring : {QPointF(circle.right() + 2, circle.center().y()),
                                        QPointF(circle.left() - 2, circle.center().y()),
                                        QPointF(circle.center().x(), circle.top() - 2),
                                        QPointF(circle.center().x(), circle.bottom() + 2)})
                if (!grab && handle->contains(ring))
                    grab = ring;
    // Leaves before the press below, which dereferences the grab point.
    if (!grab) {
        state.SkipWithError("no source handle to grab");
        return;
    }
    send(QEvent::MouseButtonPress, *grab, Qt::LeftButton, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        // Offsets are measured from the grab point and wrap after 19, so the drag stays within 19
        // by 9 units however many iterations run. Step 7 gives (7, 3), as the halving is integer
        // division.
        step = (step + 1) % 20;
        send(QEvent::MouseMove, *grab + QPointF(step, step / 2), Qt::NoButton, Qt::LeftButton);
        overlay->repaint();
    }
    // Read before the release, while the button is still held, to show whether the timed moves
    // really were a drag.
    state.counters["dragging"] = overlay->state().drag ? 1 : 0;
    send(QEvent::MouseButtonRelease, *grab, Qt::LeftButton, Qt::NoButton);
    bench.model().setActiveTool(std::nullopt);
}

void BM_CancelledSearchStopsAtTheNextSpot(benchmark::State& state)
{
    // Shared ownership lets the benchmark keep reading the recorded calls while the picker is in
    // place for the search.
    auto picker = std::make_shared<test::FakeHealDonorPicker>();
    ScopedHealDonorPicker inPlace(picker);
    const brisane::Image source =
        brisane::makeImage(cv::Mat(400, 600, CV_8UC3, cv::Scalar(90, 120, 60)), brisane::ColorSpace::sRGB());
    std::vector<WantedDonor> wanted;
    for (const brisane::HealSpot& spot : manySpots())
        wanted.push_back({spot, std::nullopt});
    std::size_t assessed = 0;
    for (auto _ : state) {
        // Each iteration needs a fresh token, because the previous one has been cancelled.
        brisane::CancellationToken token;
        // The picker's call list grows across iterations, so only the difference belongs to this
        // search; the counter reports the last iteration's.
        const std::size_t before = picker->calls().size();
        picker->assessment = [token](const test::FakeHealDonorPicker::Call&) {
            token.cancel();  // cancelled while the first spot is assessed
            // An accepted result means that a stop after this spot comes from the cancellation,
            // not from a rejected donor.
            return test::FakeHealDonorPicker::acceptedAt(0.05, 0);
        };
        benchmark::DoNotOptimize(proposeDonorOffsets(source, wanted, 600, 400, token));
        assessed = picker->calls().size() - before;
    }
    state.counters["assessed"] = double(assessed);
}

BENCHMARK(BM_HealStrokeSourcesCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HealStrokeSourcesMemoHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HealOverlayRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HealSourceDragStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CancelledSearchStopsAtTheNextSpot)->Unit(benchmark::kMicrosecond);

}  // namespace

// The widgets need a QApplication, hence a main of its own. The platform variable must be set
// before the application is constructed, and a value already in the environment is kept. Both
// QApplication and Initialize take the arguments by reference and remove the options they
// recognise. The exit code stays 0 even if a benchmark was skipped with an error.
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
