// Which view shows the active frame and which text stands in for a missing image.
#include <gtest/gtest.h>

#include <string>

#include "app/canvas/CanvasContent.h"

namespace quessel {
namespace {

using Mode = WorkspaceModel::PreviewMode;
using Tool = WorkspaceModel::Tool;
using Zoom = WorkspaceModel::ZoomMode;

// The rows fix which input wins. Split gives the fitted view even with 1:1 and the brush, though
// the brush otherwise gets its own view while the zoom is Fit. The crop tool also overrides 1:1,
// whereas the film-base, white-balance and detail tools let it through.
TEST(CanvasContent, ChoosesTheViewByModeZoomAndTool)
{
    struct Case {
        std::string name;
        bool frame;
        std::optional<Tool> tool;
        Mode mode;
        Zoom zoom;
        CanvasView expected;
    } const cases[] = {
        {"fit", true, std::nullopt, Mode::positive, Zoom::fit, CanvasView::fitted},
        {"1:1 without a tool", true, std::nullopt, Mode::positive, Zoom::actual, CanvasView::actualSize},
        {"1:1 negative", true, std::nullopt, Mode::negative, Zoom::actual, CanvasView::actualSize},
        {"1:1 in Split stays fitted", true, std::nullopt, Mode::split, Zoom::actual, CanvasView::fitted},
        {"1:1 with the crop tool stays fitted", true, Tool::crop, Mode::positive, Zoom::actual, CanvasView::fitted},
        {"1:1 with the film-base tool", true, Tool::filmBase, Mode::negative, Zoom::actual, CanvasView::actualSize},
        {"1:1 with the white-balance tool", true, Tool::whiteBalance, Mode::positive, Zoom::actual,
         CanvasView::actualSize},
        {"1:1 with the detail tool", true, Tool::detail, Mode::positive, Zoom::actual, CanvasView::actualSize},
        {"fit with the film-base tool", true, Tool::filmBase, Mode::negative, Zoom::fit, CanvasView::fitted},
        {"1:1 with the film-base tool in Split stays fitted", true, Tool::filmBase, Mode::split, Zoom::actual,
         CanvasView::fitted},
        {"heal tool zooms on its own", true, Tool::brush, Mode::positive, Zoom::fit, CanvasView::healZoom},
        {"heal tool in Split stays fitted", true, Tool::brush, Mode::split, Zoom::actual, CanvasView::fitted},
        {"no frame", false, std::nullopt, Mode::positive, Zoom::actual, CanvasView::fitted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canvasView(c.frame, c.tool, c.mode, c.zoom), c.expected);
    }
}

// The text depends on the mode together with the images that exist. Split with only the negative
// needs no text, with only the positive it says loading, and with neither it says rendering. A
// failure without images gives no placeholder in the fitted view, at 1:1 or in Split.
TEST(CanvasContent, PlaceholderSaysWhatTheFrameWaitsFor)
{
    // The four flags are, in order: an active frame, its source image, its positive, and a
    // failure. The first is true in all four sets here; the "no active frame" row passes `{}`
    // instead.
    const CanvasImagePresence none{true, false, false, false};
    const CanvasImagePresence sourceOnly{true, true, false, false};
    const CanvasImagePresence positiveOnly{true, false, true, false};
    const CanvasImagePresence failedEmpty{true, false, false, true};
    struct Case {
        std::string name;
        CanvasView view;
        Mode mode;
        CanvasImagePresence images;
        CanvasPlaceholder expected;
    } const cases[] = {
        {"no active frame", CanvasView::fitted, Mode::positive, {}, CanvasPlaceholder::noImageSelected},
        {"negative without source", CanvasView::fitted, Mode::negative, none, CanvasPlaceholder::loading},
        {"positive without images", CanvasView::fitted, Mode::positive, none, CanvasPlaceholder::rendering},
        {"positive shows the negative meanwhile", CanvasView::fitted, Mode::positive, sourceOnly, CanvasPlaceholder::none},
        {"failed without images shows only the notice", CanvasView::fitted, Mode::positive, failedEmpty,
         CanvasPlaceholder::none},
        {"1:1 without images", CanvasView::actualSize, Mode::negative, none, CanvasPlaceholder::rendering},
        {"1:1 failed", CanvasView::actualSize, Mode::positive, failedEmpty, CanvasPlaceholder::none},
        {"Split, negative only", CanvasView::fitted, Mode::split, sourceOnly, CanvasPlaceholder::none},
        {"Split, positive only", CanvasView::fitted, Mode::split, positiveOnly, CanvasPlaceholder::loading},
        {"Split, neither", CanvasView::fitted, Mode::split, none, CanvasPlaceholder::rendering},
        {"Split, failed, neither", CanvasView::fitted, Mode::split, failedEmpty, CanvasPlaceholder::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canvasPlaceholder(c.view, c.mode, c.images), c.expected);
    }
}

// The image that is drawn and the image that gives the size are separate answers. In positive mode
// with both images present, the positive is drawn but the source sets the size.
TEST(CanvasContent, ScrollViewShowsThePositiveAtTheSourceSize)
{
    const CanvasImagePresence both{true, true, true, false};
    EXPECT_EQ(scrollViewImages(Mode::positive, both).shown, CanvasImageRole::positive);
    EXPECT_EQ(scrollViewImages(Mode::positive, both).size, CanvasImageRole::source);
    EXPECT_EQ(scrollViewImages(Mode::negative, both).shown, CanvasImageRole::source);
    const CanvasImagePresence positiveOnly{true, false, true, false};
    // Without a source the positive supplies the size itself, so the view still has dimensions to
    // lay out.
    EXPECT_EQ(scrollViewImages(Mode::positive, positiveOnly).size, CanvasImageRole::positive);
    // There is no such fallback for what is drawn: negative mode needs the source, and without it
    // shows nothing rather than the positive.
    EXPECT_EQ(scrollViewImages(Mode::negative, positiveOnly).shown, CanvasImageRole::none);
}

}  // namespace
}  // namespace quessel
