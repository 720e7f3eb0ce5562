// The histogram: the plot's maths (the scale the series share and each series' outline), the
// colours a drawn plot shows where a series stands alone and where series overlap, and the
// HISTOGRAM section with its channel-mode button and the stored choice.

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Brisane/engine/HistogramData.h"
#include "app/viewkit/HistogramPlot.h"
#include "app/viewkit/HistogramPlotGeometry.h"
#include "app/inspector/HistogramSection.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/workspace/WorkspaceModelState.h"
#include "shell/ShellTestBench.h"

namespace quessel {
namespace {

using brisane::HistogramData;

// A histogram with every bin empty and `samples` pixels counted.
HistogramData emptyHistogram(std::int64_t samples = 1000)
{
    HistogramData data;
    // The count of pixels is set apart from the bins: zero here means there is nothing to draw,
    // even when a bin holds a count, as the "no pixels counted" case shows.
    data.sampleCount = samples;
    return data;
}

// Checks the pure geometry without a widget. Each row builds its own histogram, and the loop
// compares the number of series, the shared scale and a few outline heights with values worked out
// by hand.
TEST(HistogramPlotMaths, TheCommonScaleAndTheOutlines)
{
    // A width of 255 puts the 256 bins exactly one unit apart, so the x of a bin equals its index
    // and the expected positions need no rounding.
    constexpr double w = 255;
    constexpr double h = 100;
    struct Case {
        const char* what;
        std::function<std::optional<HistogramData>()> data;
        bool showsRGB;
        std::size_t series;
        // The count that is drawn at full height. Counts above it are cut off at the same height.
        double scale;
        // Bins whose outline height is checked: (series, bin, y).
        std::vector<std::tuple<std::size_t, std::size_t, double>> heights;
    };
    // The expected scales fit one rule: sort the non-empty counts of the shown series and take the
    // element at index floor(0.99 * n). For n = 100 that is index 99, for n = 200 index 198. With
    // h = 100 a count then lies at y = 100 - 96 * min(count / scale, 1): the full scale reaches 4,
    // and half of it, such as 50 of 100, reaches 52.
    const Case cases[] = {
        {"no data", [] { return std::nullopt; }, true, 0, 1, {}},
        {"no pixels counted", [] {
             HistogramData data = emptyHistogram(0);
             data.red[10] = 5;
             return data;
         }, true, 0, 1, {}},
        {"every bin empty", [] { return emptyHistogram(); }, false, 1, 1, {{0, 0, 100}, {0, 128, 100}}},
        {"a single non-empty bin", [] {
             // One filled bin gives the scale 50. If the 255 empty bins took part in the ranking,
             // the element picked would be 0.
             HistogramData data = emptyHistogram();
             data.luminance[100] = 50;
             return data;
         }, false, 1, 50, {{0, 100, 4}, {0, 99, 100}, {0, 101, 100}, {0, 0, 100}, {0, 255, 100}}},
        {"counts 1 to 100: the largest", [] {
             HistogramData data = emptyHistogram();
             for (int k = 0; k < 100; ++k)
                 data.luminance[static_cast<std::size_t>(k)] = k + 1;
             return data;
         }, false, 1, 100, {{0, 99, 4}, {0, 49, 52}}},
        {"counts 1 to 200: the element at index 198", [] {
             // Index 198 of the sorted counts holds 199, so bin 198 just reaches the top at y = 4
             // and bin 199, with 200, is cut off at the same height.
             HistogramData data = emptyHistogram();
             for (int k = 0; k < 200; ++k)
                 data.luminance[static_cast<std::size_t>(k)] = k + 1;
             return data;
         }, false, 1, 199, {{0, 198, 4}, {0, 199, 4}}},
        {"one bin far above the rest", [] {
             // With all 256 bins filled, floor(0.99 * 256) = 253 picks the count 254. The million
             // in bin 255 therefore cannot flatten the rest: bin 126 holds 127, half the scale,
             // and stands at 52.
             HistogramData data = emptyHistogram();
             for (int k = 0; k < 255; ++k)
                 data.luminance[static_cast<std::size_t>(k)] = k + 1;
             data.luminance[255] = 1'000'000;
             return data;
         }, false, 1, 254, {{0, 255, 4}, {0, 253, 4}, {0, 126, 52}}},
        {"RGB: one scale over the three series", [] {
             // One red and 256 green counts make n = 257 and index 254, which is a 5. Red's 1000
             // is cut off at the top, while green's 5 fills the whole height on that shared scale.
             HistogramData data = emptyHistogram();
             data.red[10] = 1000;
             for (std::int64_t& count : data.green)
                 count = 5;
             data.luminance[3] = 1'000'000;  // not shown in RGB
             return data;
         }, true, 3, 5, {{0, 10, 4}, {0, 11, 100}, {1, 200, 4}, {2, 200, 100}}},
        {"luminance ignores the colour counts", [] {
             HistogramData data = emptyHistogram();
             data.red[10] = 1000;
             data.luminance[20] = 8;
             data.luminance[21] = 4;
             return data;
         }, false, 1, 8, {{0, 20, 4}, {0, 21, 52}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const HistogramPlotShape shape = histogramPlotShape(test.data(), test.showsRGB, w, h);
        ASSERT_EQ(shape.series.size(), test.series);
        // Without a series there is no outline to index, so the checks below would read past the
        // end.
        if (test.series == 0)
            continue;
        EXPECT_DOUBLE_EQ(shape.scale, test.scale);
        for (const HistogramSeriesShape& series : shape.series) {
            // 256 bins plus a corner on the baseline at each end, which close the area. Bin b is
            // therefore point b + 1, hence outline[101] for bin 100.
            ASSERT_EQ(series.outline.size(), 258u);
            EXPECT_EQ(series.outline.front(), (HistogramPlotPoint{0, h}));
            EXPECT_EQ(series.outline.back(), (HistogramPlotPoint{w, h}));
            EXPECT_DOUBLE_EQ(series.outline[1].x, 0) << "the first bin on the left edge";
            EXPECT_DOUBLE_EQ(series.outline[256].x, w) << "the last bin on the right edge";
            EXPECT_DOUBLE_EQ(series.outline[101].x, 100);
        }
        for (const auto& [index, bin, y] : test.heights)
            EXPECT_NEAR(shape.series[index].outline[bin + 1].y, y, 0.05) << "series " << index << ", bin " << bin;
    }

    // The drawing order and colours.
    const HistogramPlotShape rgb = histogramPlotShape(emptyHistogram(), true, w, h);
    // A histogram with pixels counted but empty bins still yields its three series, so the drawing
    // order can be checked without any counts. The height checks above rely on the same order
    // through their series index.
    ASSERT_EQ(rgb.series.size(), 3u);
    EXPECT_EQ(rgb.series[0].kind, HistogramSeriesKind::red);
    EXPECT_EQ(rgb.series[1].kind, HistogramSeriesKind::green);
    EXPECT_EQ(rgb.series[2].kind, HistogramSeriesKind::blue);
    EXPECT_EQ(histogramSeriesColor(HistogramSeriesKind::red), (HistogramSeriesColor{0.82, 0.26, 0.24, 0.75}));
    EXPECT_EQ(histogramSeriesColor(HistogramSeriesKind::green), (HistogramSeriesColor{0.34, 0.72, 0.32, 0.75}));
    EXPECT_EQ(histogramSeriesColor(HistogramSeriesKind::blue), (HistogramSeriesColor{0.30, 0.48, 0.88, 0.75}));
    EXPECT_EQ(histogramSeriesColor(HistogramSeriesKind::luminance), (HistogramSeriesColor{0.72, 0.72, 0.72, 0.75}));
}

// Red fills the left 150 bins, green the right 156, blue nothing: red alone on the left, both
// in the middle, green alone on the right.
HistogramData overlappingRedAndGreen()
{
    HistogramData data = emptyHistogram();
    for (std::size_t k = 0; k < 150; ++k)
        data.red[k] = 100;
    for (std::size_t k = 100; k < 256; ++k)
        data.green[k] = 100;
    return data;
}

// Draws the real plot frame off the test's data and reads back pixels, so the tests judge the
// colours a person sees, not the geometry.
class HistogramPlotProbe : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 256 wide, about one point for each bin. The height stays the frame's own.
        frame.resize(256, frame.height());
        frame.show();
    }

    // The conversion to RGB32 gives opaque pixels in one known format, so that channel values can
    // be compared directly.
    QImage grabbed() { return frame.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Takes a position in bins and scales it by the picture's real width, so it also holds when
    // the grab has more than one pixel to a point. The row is 4 above the bottom: inside a tall
    // series, clear of the rim.
    QColor at(const QImage& image, double binX) const
    {
        return image.pixelColor(static_cast<int>(binX * image.width() / 256.0), image.height() - 4);
    }

    HistogramPlotFrame frame;
};

TEST_F(HistogramPlotProbe, EachSeriesShowsItsColourAloneAndALighterMixWhereTheyOverlap)
{
    frame.plot().setData(overlappingRedAndGreen());
    const QImage image = grabbed();

    // The three places lie well within the zones of the test data: bin 40 has red only, 125 both
    // and 210 green only. Both series count 100 in each filled bin, so they reach the same height.
    const QColor red = at(image, 40);
    const QColor both = at(image, 125);
    const QColor green = at(image, 210);
    EXPECT_GT(red.red(), red.green() + 60) << "red alone";
    EXPECT_GT(red.red(), red.blue() + 60);
    EXPECT_GT(green.green(), green.red() + 60) << "green alone";
    EXPECT_GT(green.green(), green.blue() + 60);
    // Screening gives a + b - a * b for each channel, which is never below a or b: 0.5 over 0.5
    // gives 0.75. Ordinary painting over would let the later series darken the earlier one.
    EXPECT_GE(both.red(), red.red()) << "screened: never darker than either";
    EXPECT_GE(both.green(), green.green());
    EXPECT_GT(both.red() + both.green() + both.blue(), red.red() + red.green() + red.blue() + 40);
    EXPECT_GT(both.red() + both.green() + both.blue(), green.red() + green.green() + green.blue() + 40);

    // Above every series the background shows.
    const QColor top = image.pixelColor(image.width() / 2, 2);
    EXPECT_LE(std::abs(top.red() - top.green()), 2);
    EXPECT_LE(std::abs(top.blue() - top.green()), 2);

    // The luminance mode: one grey area.
    frame.plot().setShowsRGB(false);
    // The same count in each bin makes that count the scale, so the grey area fills the plot's
    // width at full height and the sampled place cannot miss it.
    HistogramData lum = emptyHistogram();
    for (std::int64_t& count : lum.luminance)
        count = 10;
    frame.plot().setData(lum);
    const QColor grey = at(grabbed(), 128);
    EXPECT_LE(std::abs(grey.red() - grey.green()), 2);
    EXPECT_GT(grey.green(), top.green() + 60);
}

TEST_F(HistogramPlotProbe, WithoutDataOnlyTheBackgroundAndTheRimShow)
{
    // A missing histogram and one with no pixels counted must look the same, since neither yields
    // a series.
    for (const std::optional<HistogramData>& data : {std::optional<HistogramData>(), std::optional(emptyHistogram(0))}) {
        frame.plot().setData(data);
        const QImage image = grabbed();
        const QColor background = image.pixelColor(image.width() / 2, image.height() / 2);
        // The grid starts 3 pixels in from each edge to stay off the rim, and each sampled pixel
        // must match the centre exactly: even a faint leftover of a series fails.
        for (int y = 3; y < image.height() - 3; y += 3)
            for (int x = 3; x < image.width() - 3; x += 5)
                ASSERT_EQ(image.pixelColor(x, y), background) << x << ", " << y;
        EXPECT_NE(image.pixelColor(image.width() / 2, 0), background) << "the rim";
    }
}

TEST(HistogramPlotLayerTest, TheLayerIsMadeAgainOnlyWhenWhatItShowsChanged)
{
    HistogramPlotLayer layer;
    const HistogramData data = overlappingRedAndGreen();
    // The last argument is the device pixel ratio: 300 by 104 points at 2 must give 600 by 208
    // pixels.
    const QImage& first = layer.image(data, true, QSize(300, 104), 2);
    EXPECT_EQ(first.size(), QSize(600, 208));
    EXPECT_EQ(first.format(), QImage::Format_ARGB32_Premultiplied);
    // QImage's cache key identifies its pixel data, so an equal key later means the layer was not
    // drawn again. It is copied as a number here, which keeps the comparison independent of what
    // `first` refers to after the next calls.
    const qint64 key = first.cacheKey();
    EXPECT_EQ(layer.image(data, true, QSize(300, 104), 2).cacheKey(), key) << "unchanged: drawn as it is";
    EXPECT_NE(layer.image(data, false, QSize(300, 104), 2).cacheKey(), key) << "another mode";
    // Transparent where no series reaches: the top rows.
    EXPECT_EQ(qAlpha(layer.image(data, true, QSize(300, 104), 2).pixel(300, 2)), 0);
}

// The section is held by pointer and built in SetUp. Being declared after the bench, it is
// destroyed before the model and settings it was given.
class HistogramSectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.workspace.makeModel();
        section = std::make_unique<HistogramSection>(bench.model(), bench.settings, nullptr);
        section->resize(300, 200);
        section->show();
    }

    test::ShellTestBench bench;
    std::unique_ptr<HistogramSection> section;
};

TEST_F(HistogramSectionTest, OpenOnAFreshInstallationAndItKeepsItsHeightWithoutAHistogram)
{
    EXPECT_EQ(section->title(), "HISTOGRAM");
    EXPECT_TRUE(section->isExpanded());
    EXPECT_TRUE(section->plotFrame().isVisible());
    EXPECT_FALSE(section->plot().data());
    // The plot's height comes from the scale alone and not from its data, so the sections below do
    // not jump when a histogram arrives or is cleared.
    EXPECT_EQ(section->plotFrame().height(), static_cast<int>(std::lround(104 * inspectorScale())));
    EXPECT_TRUE(section->plot().showsRGB());
}

// No events are processed between setting the histogram and reading the plot, so the section must
// follow the model within the call itself.
TEST_F(HistogramSectionTest, ItShowsWhatTheModelPublishesAndClears)
{
    bench.model().setHistogram(overlappingRedAndGreen());
    ASSERT_TRUE(section->plot().data());
    EXPECT_EQ(*section->plot().data(), overlappingRedAndGreen());
    bench.model().setHistogram(std::nullopt);
    EXPECT_FALSE(section->plot().data());
}

// Each turn first checks a state and then clicks to bring about the next one. The first row is
// thus the state before any click, and the third proves that the switch goes back.
TEST_F(HistogramSectionTest, TheModeButtonSwitchesAtOnceAndStoresTheChoice)
{
    QPushButton& button = section->modeButton();
    EXPECT_EQ(button.toolTip(), "Switch between RGB overlay and luminance");
    struct Step {
        const char* text;
        // The text names the mode shown now, while the accessible name says what a press will do,
        // so the two always point to opposite modes.
        const char* accessibleName;
        bool showsRGB;
    };
    const Step steps[] = {
        {"RGB", "Show luminance histogram", true},
        {"LUM", "Show RGB histogram", false},
        {"RGB", "Show luminance histogram", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        EXPECT_EQ(button.text(), step.text);
        EXPECT_EQ(button.accessibleName(), step.accessibleName);
        EXPECT_EQ(section->plot().showsRGB(), step.showsRGB);
        EXPECT_EQ(bench.settings.histogramShowsRGB(), step.showsRGB);
        // A second settings object over the same store reads what was written.
        AppSettings reread{bench.preferences, bench.bookmarks, bench.workspace.runtime};
        // Reading through a fresh object proves that the choice reached the store and is not
        // merely remembered by the settings object the section uses.
        EXPECT_EQ(reread.histogramShowsRGB(), step.showsRGB);
        QTest::mouseClick(&button, Qt::LeftButton);
    }
}

}  // namespace
}  // namespace quessel
