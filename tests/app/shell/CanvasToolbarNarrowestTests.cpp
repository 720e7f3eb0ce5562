// The canvas toolbar in the main window at the narrowest preview the window allows: the mode and
// zoom controls apart and inside the toolbar at every text size, each segment wide enough for its
// title (whole, shrunk, or cut no further than its first letter and "…"), and nothing drawn in
// the pad between the controls.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QTest>

#include "ShellTestBench.h"
#include "StyleTextSizeKept.h"
#include "app/canvas/CanvasToolbar.h"
#include "app/canvas/PreviewView.h"
#include "app/shell/WorkspaceColumnLimits.h"
#include "app/shell/WorkspaceView.h"
#include "app/viewkit/QuesselStyle.h"
#include "support/PictureColours.h"

namespace quessel {
namespace {

// `widget`'s rectangle in the toolbar's coordinates.
QRect toolbarRectOf(const QWidget& widget, const CanvasToolbar& toolbar)
{
    return QRect(widget.mapTo(&toolbar, QPoint(0, 0)), widget.size());
}

// Every segment of a control inside it, and at least as wide as its title needs to show its
// first letter and "…".
void expectSegmentsWideEnoughForTheirTitles(const CanvasToolbar& toolbar, bool mode)
{
    const QRect control = toolbarRectOf(mode ? toolbar.modeControl() : toolbar.zoomControl(), toolbar);
    for (int index = 0; index < (mode ? 3 : 2); ++index) {
        const QAbstractButton& button = mode ? toolbar.modeButton(index) : toolbar.zoomButton(index);
        SCOPED_TRACE(button.text().toStdString());
        EXPECT_GE(button.width(), leastRowButtonWidth(button));
        EXPECT_TRUE(control.contains(toolbarRectOf(button, toolbar)));
    }
}

TEST(CanvasToolbarInTheWindow, TheToolbarsTwoControlsApartAtTheNarrowestPreview)
{
    test::StyleTextSizeKept kept;
    test::ShellTestBench bench;
    WorkspaceView view(bench.model(), bench.settings);
    for (const double screen : {1280.0, 1024.0}) {
        view.setNarrowestScreenWidth(screen);
        for (const TextSizeStep step :
             {TextSizeStep::small, TextSizeStep::medium, TextSizeStep::large, TextSizeStep::extraLarge}) {
            SCOPED_TRACE(std::string(toString(step)) + " on a screen " + std::to_string(int(screen)) + " wide");
            bench.settings.setTextSize(step);
            view.layout()->activate();  // the window's minimum follows the columns' new ones
            // The narrowest window the screen allows: every column at its minimum.
            view.resize(view.minimumSizeHint().width(), 700);
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            QApplication::processEvents();
            const int preview = static_cast<int>(std::lround(workspaceColumnLimits(step, screen).previewMinimum));
            ASSERT_EQ(view.previewColumn().width(), preview);

            CanvasToolbar& toolbar = view.previewView().toolbar();
            EXPECT_EQ(toolbar.width(), preview) << "the toolbar asks the canvas for no more width";
            const QRect mode = toolbarRectOf(toolbar.modeControl(), toolbar);
            const QRect zoom = toolbarRectOf(toolbar.zoomControl(), toolbar);
            EXPECT_LT(mode.right(), zoom.left()) << "apart";
            EXPECT_TRUE(toolbar.rect().contains(mode));
            EXPECT_TRUE(toolbar.rect().contains(zoom));
            expectSegmentsWideEnoughForTheirTitles(toolbar, true);
            expectSegmentsWideEnoughForTheirTitles(toolbar, false);

            // Nothing is drawn between them: the pad shows the toolbar's own colour.
            const QImage picture = toolbar.grab().toImage();
            const double ratio = picture.devicePixelRatio();
            for (int x = mode.right() + 1; x < zoom.left(); ++x)
                for (int y = mode.top(); y <= mode.bottom(); y += 3) {
                    const QColor seen = picture.pixelColor(int(x * ratio), int(y * ratio));
                    ASSERT_TRUE(test::isNearColour(seen, Palette::raisedBackground, 2))
                        << test::describeColour(seen) << " at " << x << ", " << y;
                }
        }
    }
}

}  // namespace
}  // namespace quessel
