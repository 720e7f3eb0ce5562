// The views that size their text N·s draw it N·s logical pixels tall, whatever the screen's
// resolution: a size given in points would be drawn a third larger on the 96 dpi screen of the
// tests. Each row paints one view, at medium and at extra-large text, on a surface that keeps
// what is drawn and at which size.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <opencv2/core.hpp>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "ShellTestBench.h"
#include "TextRecordingSurface.h"
#include "app/canvas/CropOverlay.h"
#include "app/canvas/FailureNotice.h"
#include "app/canvas/FilmBaseLayer.h"
#include "app/canvas/FittedCanvas.h"
#include "app/canvas/PreviewView.h"
#include "app/masking/CombineMenuButton.h"
#include "app/masking/ComponentHeaderButton.h"
#include "app/shell/CanvasToolLayers.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {
namespace {

using test::DrawnText;
using test::ShellTestBench;
using test::TextRecordingSurface;
using Tool = WorkspaceModel::Tool;

// A text a view drew and its height in logical pixels.
struct SizedText {
    QString text;
    double pixels;
};

// Collects what the widget and its children draw, since render() paints child widgets too. The
// surface takes the widget's size and resolution when it is made, so a widget must have its final
// size before it is passed here. It need not be shown.
std::vector<SizedText> textsDrawnBy(QWidget& widget)
{
    TextRecordingSurface surface(widget);
    widget.render(&surface);
    std::vector<SizedText> texts;
    for (const DrawnText& drawn : surface.texts())
        texts.push_back({drawn.text, surface.pixelSizeOf(drawn.font)});
    return texts;
}

// The canvas of a main window over fakes, with one frame whose picture is shown.
class Canvas {
public:
    // Brings the window to a settled state: the view gets its size and text scale, the frame is
    // added and made both selected and active, and its picture and that picture's path are stored
    // under the same ID.
    explicit Canvas(double textScale)
    {
        view.resize(1000, 700);
        view.setTextScale(textScale);
        view.show();
        frame = bench.workspace.addFrame("/scans/a.tif");
        bench.model().setSelectedJobIDs({frame});
        bench.model().setActiveJobID(frame);
        // OpenCV takes rows before columns, so this picture is 300 wide and 200 high.
        const cv::Mat pixels(200, 300, CV_8UC4, cv::Scalar(90, 60, 30, 255));
        bench.model().modifySourcePreviews(
            [&](auto& images) { images[frame] = brisane::makeImage(pixels, brisane::ColorSpace::sRGB()); });
        bench.model().modifySourcePreviewURLs([&](auto& urls) { urls[frame] = "/scans/a.tif"; });
        // Runs what the steps above have queued, so that a test doesn't paint a half-updated view.
        bench.workspace.scheduler.runUntilIdle();
    }
    // The body of a destructor runs before the members are destroyed, so the tool is put away
    // while the view and the model both still exist.
    ~Canvas() { bench.model().setActiveTool(std::nullopt); }

    // Finds the first of the view's tool layers that is a Layer. A missing one throws, which
    // GoogleTest reports as a failure of the test, instead of handing back a null to paint.
    template <typename Layer>
    Layer& layer()
    {
        for (CanvasToolLayer* each : view.toolLayers())
            if (auto* found = qobject_cast<Layer*>(each))
                return *found;
        throw std::logic_error("no such layer");
    }
    void editRecipe(const std::function<void(brisane::NegativeConversionRecipe&)>& change)
    {
        // The frame must still be in the job list, because the index is dereferenced unchecked.
        const std::size_t at = *bench.model().jobIndex(frame);
        bench.model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { change(jobs[at].recipe); });
    }

    // Must stay declared before the view, which is built from its model and has to be destroyed
    // first.
    ShellTestBench bench;
    PreviewView view{bench.model(), makeCanvasToolLayers};
    brisane::Uuid frame;
};

std::vector<SizedText> combineFace(double s)
{
    // The menu is never opened here, so the callback that would fill it can be empty.
    CombineMenuButton combine(s, [](QMenu&) {});
    combine.resize(combine.sizeHint());
    return textsDrawnBy(combine);
}

std::vector<SizedText> componentHeader(double s)
{
    ComponentHeaderButton header(s);
    header.setTitle({"Linear Gradient", std::nullopt});
    header.resize(header.sizeHint());
    return textsDrawnBy(header);
}

std::vector<SizedText> filmBaseCaption(double s)
{
    Canvas canvas(s);
    canvas.bench.model().setActiveTool(Tool::filmBase);
    canvas.editRecipe([](brisane::NegativeConversionRecipe& recipe) {
        recipe.filmBaseSample = brisane::FilmBaseSample{{0.25, 0.25, 0.5, 0.5}, 0.8, 0.5, 0.3, {}};
    });
    return textsDrawnBy(canvas.layer<FilmBaseLayer>());
}

std::vector<SizedText> canvasPlaceholder(double s)
{
    // Canvas isn't used here because it adds and selects a frame, and the placeholder is wanted
    // with none.
    ShellTestBench bench;
    PreviewView view(bench.model(), makeCanvasToolLayers);
    view.resize(1000, 700);
    view.setTextScale(s);
    view.show();
    return textsDrawnBy(view.fittedCanvas());
}

std::vector<SizedText> failureNotice(double s)
{
    FailureNoticeLayer notice;
    notice.resize(1000, 700);
    notice.setNotice("Cannot decode a.tif", s);
    return textsDrawnBy(notice);
}

std::vector<SizedText> cropAngleReadout(double s)
{
    Canvas canvas(s);
    canvas.bench.model().setActiveTool(Tool::crop);
    canvas.bench.workspace.scheduler.runUntilIdle();
    CropOverlay& overlay = canvas.layer<CropOverlay>();
    const brisane::Rect frame = overlay.frameRect();
    // 20 pixels left of the frame's edge, at half its height.
    const QPoint outside = QPointF(frame.x - 20, frame.midY()).toPoint();  // turns the picture
    QTest::mousePress(&overlay, Qt::LeftButton, {}, outside);
    // Painted while the button is still down. The mouse hasn't moved since the press, so the angle
    // looked for is 0.0°.
    std::vector<SizedText> texts = textsDrawnBy(overlay);
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, outside);
    return texts;
}

TEST(TextPixelSize, EachViewDrawsItsTextAtItsSizeInLogicalPixels)
{
    ASSERT_NE(QWidget().logicalDpiY(), 72) << "on a 72 dpi screen points and pixels would agree";
    struct Row {
        const char* view;
        // Builds its view afresh on each call, so nothing carries over from one scale to the next.
        std::function<std::vector<SizedText>(double s)> paint;
        QString text;
        double size;  // N of N·s
    } const rows[] = {
        {"the Combine face's title", combineFace, QString::fromUtf8("Combine\u2026"), 13},
        {"the Combine face's modes", combineFace, QString::fromUtf8("  Add \u00B7 Intersect \u00B7 Exclude"), 10},
        {"a component's header", componentHeader, "Linear Gradient", 10},
        {"the film-base sample's caption", filmBaseCaption, "Film base", 10},
        {"the empty canvas's placeholder", canvasPlaceholder, "No image selected", 12},
        {"a failed frame's notice", failureNotice, "Cannot decode a.tif", 10},
        {"the crop tool's angle readout", cropAngleReadout, QString::fromUtf8("0.0\u00B0"), 10},
    };
    for (const Row& row : rows) {
        for (const double s : {1.3, 1.75}) {  // medium and extra-large text
            SCOPED_TRACE(std::string(row.view) + " at " + std::to_string(s));
            // Without this flag a view that drew nothing, or a different wording, would pass, as
            // the loop would compare no sizes.
            bool drawn = false;
            for (const SizedText& text : row.paint(s)) {
                // The match is exact, leading spaces included, and needs the text to arrive as one
                // text item. Other texts of the view are skipped; a text drawn twice is checked
                // twice.
                if (text.text != row.text)
                    continue;
                drawn = true;
                // For size 13 at 1.3 this expects 16.9. At 96 dpi a 12.675 point font gives that,
                // while 16.9 points would give about 22.53. The tolerance also rejects a font
                // rounded to 17 whole pixels.
                EXPECT_NEAR(text.pixels, row.size * s, 0.01);
            }
            EXPECT_TRUE(drawn) << "\"" << row.text.toStdString() << "\" is drawn";
        }
    }
}

}  // namespace
}  // namespace quessel
