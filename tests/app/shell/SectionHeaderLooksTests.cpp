// The inspector's section headers in the real main window, at every text size: flat rows on the
// column, closed at rest and open selected, the chevron and the title light, in the colours of
// the row look composited over the column.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>

#include "ShellTestBench.h"
#include "StyleTextSizeKept.h"
#include "WholeOnScreen.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "app/shell/WorkspaceView.h"
#include "app/viewkit/CollapsibleSection.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/workspace/WorkspaceModel.h"
#include "support/PictureColours.h"

namespace quessel {
namespace {

using test::ShellTestBench;

constexpr SRGBColor column = Palette::panelSurface;

// The brightest pixel of `area` (by its green channel: the greys and the chevron are grey).
QColor brightestIn(const QImage& image, const QRect& area)
{
    QColor brightest(0, 0, 0);
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (image.pixelColor(x, y).green() > brightest.green())
                brightest = image.pixelColor(x, y);
    return brightest;
}

TEST(SectionHeaders, EveryHeaderIsAFlatRowWithALightChevronAtEveryTextSize)
{
    test::StyleTextSizeKept kept;
    ShellTestBench bench;
    bench.settings.setTextSize(TextSizeStep::small);
    WorkspaceView view(bench.model(), bench.settings);
    view.resize(1500, 1000);
    view.show();
    const brisane::Uuid frame = bench.workspace.addFrame("/scans/a.tif");
    bench.model().selectFrames({frame});

    for (const TextSizeStep step :
         {TextSizeStep::small, TextSizeStep::medium, TextSizeStep::large, TextSizeStep::extraLarge}) {
        SCOPED_TRACE(std::string(toString(step)));
        bench.settings.setTextSize(step);
        QApplication::processEvents();  // the inspector follows once the window has sized the style
        QApplication::processEvents();
        QWidget& inspector = view.inspectorColumn();
        const QImage drawn = inspector.grab().toImage();
        const ControlMetrics metrics = controlMetrics(step);

        int closed = 0;
        int open = 0;
        for (const BoundCollapsibleSection* section : inspector.findChildren<BoundCollapsibleSection*>()) {
            const QPushButton& header = section->headerButton();
            if (!test::wholeOnScreen(header))
                continue;
            SCOPED_TRACE(section->title().toStdString());
            const bool expanded = section->isExpanded();
            ++(expanded ? open : closed);
            const QRect place(header.mapTo(&inspector, QPoint(0, 0)), header.size());
            const int middle = place.center().y();

            // Closed about (40, 40, 40) on the column's 56; open (the histogram) about (61, 76, 80).
            const SRGBColor fill = expanded ? test::paintedOver(Palette::accent, 0.24, column)
                                            : test::paintedOver(Palette::panelBackground, 0.55, column);
            const QColor seenFill = drawn.pixelColor(place.left() + 4, middle);
            EXPECT_TRUE(test::isNearColour(seenFill, fill, 2)) << "fill " << test::describeColour(seenFill);

            // The chevron rests at 172 and brightens with the open row to 224; the title rests at
            // 181. The chevron's strokes are thin: their brightest pixel comes near the colour,
            // never above it.
            const int symbolLeft = place.left() + int(metrics.rowSidePadding);
            const QSize symbol = header.iconSize();
            const QColor chevron = brightestIn(
                drawn, QRect(symbolLeft, middle - symbol.height() / 2, symbol.width(), symbol.height()));
            const SRGBColor chevronColour = expanded ? Palette::textPrimary : Palette::textTertiary;
            EXPECT_LE(chevron.green(), chevronColour.green + 2) << "chevron " << test::describeColour(chevron);
            EXPECT_GE(chevron.green(), chevronColour.green - 12) << "chevron " << test::describeColour(chevron);
            const QColor title = brightestIn(
                drawn, QRect(symbolLeft + symbol.width() + 2, place.top() + 2, place.width() / 2, place.height() - 4));
            const SRGBColor titleColour = expanded ? Palette::textPrimary : Palette::textSecondary;
            EXPECT_TRUE(test::isNearColour(title, titleColour, 3)) << "title " << test::describeColour(title);
        }
        EXPECT_GE(open, 1) << "the histogram starts open";
        EXPECT_GE(closed, 3);
    }
}

}  // namespace
}  // namespace quessel
