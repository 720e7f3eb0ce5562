// The status strip: its thirteen kinds of card in their order with their identifiers, texts,
// progress, tints and help; what it leaves out; the percentage of odd progress values; the
// painted cards' size, placement and tooltips, following the model; cards in a canvas narrower
// than a card and its margins.
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPalette>
#include <QTest>
#include <QToolTip>

#include "Brisane/model/NegativeConversionJob.h"
#include "ShellTestBench.h"
#include "TextRecordingSurface.h"
#include "app/shell/StatusStrip.h"
#include "app/viewkit/StatusStripItems.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "support/PictureColours.h"
#include "support/PictureInk.h"

namespace quessel {
namespace {

using brisane::ConversionExportState;
using brisane::ExportStage;
using brisane::NegativeConversionJob;
using test::ShellTestBench;

// Comparing the ids alone first makes a missing or misplaced card show up as a difference between
// two short lists.
std::vector<std::string> idsOf(const std::vector<StatusStripItem>& items)
{
    std::vector<std::string> ids;
    for (const StatusStripItem& item : items)
        ids.push_back(item.id);
    return ids;
}

// Makes a job for a source path. By default it is not exported, a state that gives no card. The
// tests ask a job for its id after copying it into the model, so they rely on the copy keeping the
// same id.
NegativeConversionJob frame(const char* source, ConversionExportState state = ConversionExportState::notExported())
{
    NegativeConversionJob job{std::filesystem::path(source)};
    job.exportState = std::move(state);
    return job;
}

TEST(StatusStripItems, NothingToReportGivesNoCard)
{
    ShellTestBench bench;
    // A frame is queued on purpose: the empty list has to come from the frame having nothing under
    // way, not from an empty queue.
    bench.model().setJobs({frame("/scans/a.tif")});
    EXPECT_TRUE(statusStripItems(bench.model(), false).empty());
}

TEST(StatusStripItems, EveryKindOfCardInItsOrderWithItsTextProgressTintAndHelp)
{
    ShellTestBench bench;
    WorkspaceModel& model = bench.model();
    NegativeConversionJob converting = frame("/scans/roll 1/frame-03.tif");
    // The path ends in a slash and has no file name, so the card must fall back on the display
    // name set below.
    NegativeConversionJob unnamed = frame("/scans/", ConversionExportState::exporting(ExportStage::writing, 0.87));
    unnamed.displayName = "Frame 7";
    // With a raw file beside the source, the card names the raw one: "b.NEF" and not "b.jpg".
    NegativeConversionJob raw = frame("/scans/b.jpg", ConversionExportState::exporting(ExportStage::sharpening, 0.5));
    raw.rawURL = "/scans/b.NEF";
    // The idle frame sits between the others and must give no card. The two exporting frames must
    // give theirs in queue order.
    model.setJobs({converting, frame("/scans/idle.tif"), unnamed, raw});
    model.setConversionProgress(WorkspaceModel::ConversionProgress{converting.id(), 0.25});
    model.setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{3, 12});
    model.setFilmBaseApplyNotice("Film base applied to 2 frames");
    model.setFilmBaseApplyNoticeDetail("One frame was skipped.");
    model.setQueueAddNotice("3 images added");
    model.setClippedChannelNotice("Blue channel rebuilt");
    model.setClippedChannelNoticeDetail("The scan clipped its blue channel.");
    model.setSceneAnalysisProgress(0.4);
    // The last value marks a failed recomposition, which turns the tint from progress to caution.
    model.setBrushRecompositionStatus(EditorBrushRecompositionStatus{"Mask could not be recomposed", 0.5, true});
    model.setMaskBrushNotice("Brush target cleared");
    model.setDenoiseFullProgress(0.1);
    model.setDenoiseLocalizedProgress(0.2);
    model.setSharpenFullProgress(0.3);

    const std::string convertID = converting.id().toString();
    // An id equal to its own upper-case form has no lower-case letters; the card ids are built
    // from this text.
    ASSERT_EQ(convertID, QString::fromStdString(convertID).toUpper().toStdString());  // upper-case form
    // The order of the cards is not the order of the setters above. The jobs are set first, yet
    // their export cards come almost last, after the sharpening card. Film base progress is 3 / 12
    // = 0.25.
    const std::vector<StatusStripItem> expected = {
        {"convert-" + convertID, "Converting frame-03.tif\u2026", 0.25, Palette::progress, std::nullopt,
         "frame-03.tif"},
        {"film-base-apply", "Applying film base: 3 of 12", 0.25, Palette::progress,
         "A saved film base is being applied. Stop it with Stop Applying in the CONVERSION section of the right "
         "panel."},
        {"film-base-apply-notice", "Film base applied to 2 frames", std::nullopt, Palette::textSecondary,
         "One frame was skipped."},
        {"queue-add-notice", "3 images added", std::nullopt, Palette::textSecondary, std::nullopt},
        {"clipped-channel-notice", "Blue channel rebuilt", std::nullopt, Palette::textSecondary,
         "The scan clipped its blue channel."},
        {"scene-analysis", "Analyzing scene\u2026", 0.4, Palette::progress, std::nullopt},
        {"brush-recomposition", "Mask could not be recomposed", 0.5, Palette::caution, std::nullopt},
        {"mask-brush-notice", "Brush target cleared", std::nullopt, Palette::textSecondary, std::nullopt},
        {"denoise", "Denoising the full image. This takes a moment\u2026", 0.1, Palette::progress, std::nullopt},
        {"denoise-local", "Refreshing denoise after the healing repair\u2026", 0.2, Palette::progress, std::nullopt},
        {"sharpen", "Sharpening the full image\u2026", 0.3, Palette::attention, std::nullopt},
        {"export-" + unnamed.id().toString(), "Exporting Frame 7: Writing file", 0.87, Palette::accent, std::nullopt,
         "Frame 7"},
        {"export-" + raw.id().toString(), "Exporting b.NEF: Sharpening", 0.5, Palette::attention, std::nullopt, "b.NEF"},
        {"export-folder-bookmark-notice", "Export folder not remembered. It may ask next launch", std::nullopt,
         Palette::textSecondary,
         "The export folder you chose could not be saved for next time. It works for this session; the next time "
         "Quessel opens, it may ask you to choose the folder again. Exporting to a folder again clears this message "
         "once that folder is saved."},
    };
    // The second argument asks for the card about the export folder that was not remembered; the
    // model holds nothing for it here.
    const std::vector<StatusStripItem> items = statusStripItems(model, true);
    // Stops the test if the lists differ in length or order, so the loop below can index both with
    // the same number.
    ASSERT_EQ(idsOf(items), idsOf(expected));
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(expected[index].id);
        EXPECT_EQ(items[index], expected[index]);
    }
}

// An export stage with its wording and tint. Denoising and sharpening have tints of their own, the
// same as in their full-image cards; the other stages use the accent colour.
struct StageCase {
    ExportStage stage;
    const char* text;
    SRGBColor tint;
};

TEST(StatusStripItems, AnExportCardsTextAndTintFollowItsStage)
{
    const StageCase cases[] = {
        {ExportStage::reading, "Reading original", Palette::accent},
        {ExportStage::healing, "Healing", Palette::accent},
        {ExportStage::denoising, "Denoising", Palette::progress},
        {ExportStage::sharpening, "Sharpening", Palette::attention},
        {ExportStage::rendering, "Rendering", Palette::accent},
        {ExportStage::writing, "Writing file", Palette::accent},
    };
    ShellTestBench bench;
    for (const StageCase& row : cases) {
        SCOPED_TRACE(row.text);
        // Setting the jobs replaces the whole queue, so each stage is seen alone and exactly one
        // card is expected.
        bench.model().setJobs({frame("/scans/a.tif", ConversionExportState::exporting(row.stage, 0.5))});
        const std::vector<StatusStripItem> items = statusStripItems(bench.model(), false);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].message, std::string("Exporting a.tif: ") + row.text);
        EXPECT_EQ(items[0].tint, row.tint);
    }
}

// A long file name gives way in its middle: the stage, the ellipsis and the percentage stay.
TEST(StatusStrip, ALongFrameNameShortensInTheMiddleAndTheRestStaysWhole)
{
    ShellTestBench bench;
    QWidget canvas;
    canvas.resize(1200, 700);
    StatusStrip strip(bench.model(), bench.settings, &canvas);
    canvas.show();
    const std::string longName = "amoslu_colour_negative_r5_scanned_at_4800_dpi_with_the_holder.jpg";
    // The joined path is a temporary string that lives until the end of the statement, long enough
    // for frame() to make its own path from the characters.
    NegativeConversionJob exporting =
        frame(("/scans/" + longName).c_str(), ConversionExportState::exporting(ExportStage::reading, 0.4));
    NegativeConversionJob converting = frame(("/scans/b_" + longName).c_str());
    bench.model().setJobs({exporting, converting});
    bench.model().setConversionProgress(WorkspaceModel::ConversionProgress{converting.id(), 0.5});
    bench.model().setQueueAddNotice(std::string(200, 'x'));  // nothing named in it: cut at its end
    for (TextSizeStep size : {TextSizeStep::small, TextSizeStep::extraLarge}) {
        bench.settings.setTextSize(size);
        const std::vector<QString> shown = strip.shownMessages();
        // The cards come as conversion, notice, export, whatever the order of the queue, so index
        // 1 is the notice without a file name.
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_TRUE(shown[0].startsWith("Converting b_amoslu")) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].endsWith(".jpg\u2026")) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(QChar(0x2026)));
        EXPECT_TRUE(shown[1].endsWith(QString::fromUtf8("x\u2026"))) << "cut at its end";
        EXPECT_TRUE(shown[2].startsWith("Exporting amoslu")) << shown[2].toStdString();
        EXPECT_TRUE(shown[2].endsWith(".jpg: Reading original")) << shown[2].toStdString();
        // The checks on the start and the end would also pass for the full text; only the smaller
        // length shows that something was left out between them.
        EXPECT_LT(shown[2].size(), QString::fromStdString("Exporting " + longName + ": Reading original").size());
    }
    // A short name shows whole.
    bench.model().setJobs({frame("/scans/a.tif", ConversionExportState::exporting(ExportStage::writing, 0.4))});
    // The conversion progress and the notice are cleared so that the export is the only card left
    // to look at.
    bench.model().setConversionProgress(std::nullopt);
    bench.model().setQueueAddNotice(std::nullopt);
    ASSERT_EQ(strip.shownMessages().size(), 1u);
    EXPECT_EQ(strip.shownMessages()[0], "Exporting a.tif: Writing file");
}

TEST(StatusStripItems, CardsThatDoNotApply)
{
    ShellTestBench bench;
    WorkspaceModel& model = bench.model();
    // A conversion of a frame no longer queued, finished and failed exports: no card.
    model.setJobs({frame("/scans/a.tif", ConversionExportState::exported("/out/a.jpg", std::nullopt)),
                   frame("/scans/b.tif", ConversionExportState::failed("Disk full"))});
    // The progress belongs to a random id that matches neither queued frame, so there is no name
    // to show and no card.
    model.setConversionProgress(WorkspaceModel::ConversionProgress{brisane::Uuid::random(), 0.5});
    EXPECT_TRUE(statusStripItems(model, false).empty());
    // A film-base apply with no frames shows 0.
    model.setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{0, 0});
    const std::vector<StatusStripItem> items = statusStripItems(model, false);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].message, "Applying film base: 0 of 0");
    // Dividing 0 by 0 would give not-a-number; the card has to show a plain 0 instead.
    EXPECT_EQ(items[0].progress, 0.0);
    // A successful recomposition is tinted as progress.
    model.setBrushRecompositionStatus(EditorBrushRecompositionStatus{"Recomposing mask\u2026", 0.5, false});
    // The film base card is still set and comes earlier in the order, so the recomposition's card
    // is the last one.
    EXPECT_EQ(statusStripItems(model, false).back().tint, Palette::progress);
}

// A raw progress value with the percentage written on the card and the fraction its bar is filled
// to.
struct PercentCase {
    const char* name;
    double progress;
    int percent;
    double bar;
};

TEST(StatusStripItems, ThePercentageIsTheWholePartAndOddProgressIsClampedOrZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The percentage is cut, not rounded: 0.879 gives 87, and 0.9999 gives 99, so 100 appears only
    // when the work is done. Finite values are clamped to 0 to 1. The ones that are not finite
    // give 0, even plus infinity, which clamping alone would turn into 1.
    const PercentCase cases[] = {
        {"zero", 0, 0, 0},
        {"a quarter", 0.25, 25, 0.25},
        {"rounded toward zero", 0.879, 87, 0.879},
        {"just below one", 0.9999, 99, 0.9999},
        {"one", 1, 100, 1},
        {"past the end", 1.7, 100, 1},
        {"negative", -0.3, 0, 0},
        {"not a number", nan, 0, 0},
        {"infinite", infinity, 0, 0},
        {"minus infinity", -infinity, 0, 0},
    };
    for (const PercentCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(displayedPercent(row.progress), row.percent);
        EXPECT_DOUBLE_EQ(displayedProgress(row.progress), row.bar);
    }
}

TEST(StatusStrip, ShowsNothingWithoutCardsAndFollowsTheModel)
{
    ShellTestBench bench;
    QWidget canvas;
    canvas.resize(900, 700);
    StatusStrip strip(bench.model(), bench.settings, &canvas);
    canvas.show();
    EXPECT_FALSE(strip.isVisible());
    // The strip lies over the canvas, so it must let mouse events through to what is beneath it.
    EXPECT_TRUE(strip.testAttribute(Qt::WA_TransparentForMouseEvents));

    bench.model().setSceneAnalysisProgress(0.5);
    bench.model().setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{3, 12});
    // No events are processed between the setters and these checks, so the strip has to follow the
    // model within the setter's call.
    EXPECT_TRUE(strip.isVisible());
    ASSERT_EQ(strip.items().size(), 2u);
    const std::vector<QRect> cards = strip.cardRects();
    ASSERT_EQ(cards.size(), 2u);
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the extra 1: a bottom of 99 and a next top of 110 leave 10 rows free.
    EXPECT_EQ(cards[1].top() - cards[0].bottom() - 1, 10);  // 10 points between cards
    EXPECT_EQ(cards[0].width(), 414);                       // 360 × 1.15
    // Lower left of the canvas, inset 16 points.
    EXPECT_EQ(strip.mapToParent(cards[0].topLeft()).x(), 16);
    // The last row of the lowest card is 700 - 16 - 1 = 683. The final 1 is there because
    // bottomLeft() is inside the card.
    EXPECT_EQ(strip.mapToParent(cards[1].bottomLeft()).y(), 700 - 16 - 1);

    // The canvas grows: the stack stays at its lower left.
    canvas.resize(900, 800);
    EXPECT_EQ(strip.mapToParent(strip.cardRects()[1].bottomLeft()).y(), 800 - 16 - 1);
    // The canvas places it in an area of its own.
    strip.place(QRect(100, 50, 500, 400));
    // The margins now count from the given area: x is 100 + 16 = 116, and the last row is 50 + 400
    // - 16 - 1 = 433.
    EXPECT_EQ(strip.mapToParent(strip.cardRects()[1].bottomLeft()), QPoint(116, 450 - 16 - 1));
    canvas.resize(900, 700);
    // Once placed, the stack stays in its area: resizing the canvas no longer moves it.
    EXPECT_EQ(strip.mapToParent(strip.cardRects()[1].bottomLeft()), QPoint(116, 450 - 16 - 1));

    bench.model().setSceneAnalysisProgress(std::nullopt);
    bench.model().setFilmBaseApplyProgress(std::nullopt);
    EXPECT_FALSE(strip.isVisible());
}

TEST(StatusStrip, CardsAreAsWideAsTheTextSizeAndShowTheirHelp)
{
    ShellTestBench bench;
    QWidget canvas;
    canvas.resize(900, 700);
    StatusStrip strip(bench.model(), bench.settings, &canvas);
    canvas.show();
    bench.model().setQueueAddNotice("3 images added");  // no help
    bench.model().setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{3, 12});
    // The text size changes while cards are showing, so the strip must measure them again: 360 ×
    // 1.75 = 630.
    bench.settings.setTextSize(TextSizeStep::extraLarge);
    const std::vector<QRect> cards = strip.cardRects();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].width(), 630);
    // The film base card comes first although its progress was set after the notice. A card
    // without help gives no value at all, not an empty text.
    EXPECT_TRUE(strip.helpAt(cards[0].center())->startsWith(QStringLiteral("A saved film base is being applied.")));
    EXPECT_EQ(strip.helpAt(cards[1].center()), std::nullopt);
    // The canvas under the strip asks for a tooltip: the card's help shows.
    const QPoint inCanvas = strip.mapToParent(cards[0].center());
    // As the strip lets the mouse through, a hover reaches the canvas. The event is therefore sent
    // to the canvas, at the card's place in canvas coordinates, and the strip's help must still
    // show.
    QHelpEvent hover(QEvent::ToolTip, inCanvas, canvas.mapToGlobal(inCanvas));
    QApplication::sendEvent(&canvas, &hover);
    EXPECT_TRUE(QToolTip::text().startsWith(QStringLiteral("A saved film base")));
    // The tooltip is shared by the whole application, so it is hidden again before the test goes
    // on.
    QToolTip::hideText();
    // Painting with every card kind does not fail.
    strip.grab();
}

// The texts a strip draws, where they start and end in its parent's coordinates.
struct DrawnLine {
    QString text;
    double left;
    double right;
};

// Renders the strip onto a surface that records each text with its position and font instead of
// leaving only pixels. This gives the messages as drawn, after shortening, and where they lie.
std::vector<DrawnLine> drawnLines(const StatusStrip& strip)
{
    test::TextRecordingSurface surface(strip);
    // render() is not a const method, although the callers only want to look at the strip.
    const_cast<StatusStrip&>(strip).render(&surface);
    std::vector<DrawnLine> lines;
    for (const test::DrawnText& drawn : surface.texts()) {
        // Recorded positions count from the strip's left edge; adding strip.x() gives the parent's
        // coordinates, in which the tests reckon the cards. The right end is the left plus the
        // text's advance in the font it was drawn with.
        const double left = drawn.at.x() + strip.x();
        lines.push_back({drawn.text, left, left + QFontMetricsF(drawn.font).horizontalAdvance(drawn.text)});
    }
    return lines;
}

// A canvas painted in one colour, so what the strip leaves of it shows in a picture.
class PaintedCanvas : public QWidget {
public:
    PaintedCanvas(QSize size)
    {
        QPalette palette;
        palette.setColor(QPalette::Window, toQColor(Palette::panelBackground));
        setPalette(palette);
        // Has Qt fill the widget with the palette's window colour before its children are painted,
        // so that pixels outside the cards have a known colour.
        setAutoFillBackground(true);
        resize(size);
    }
};

// At the extra-large text size a card is 630 points wide, more than a 617-point canvas gives it
// with its 16-point margins: the cards narrow to 585, the messages give way and end in an
// ellipsis, while every card's right border and the export's percentage show whole inside the
// canvas.
TEST(StatusStrip, CardsNarrowToACanvasNarrowerThanThemKeepingTheirPercentageAndBorder)
{
    ShellTestBench bench;
    PaintedCanvas canvas(QSize(617, 500));
    StatusStrip strip(bench.model(), bench.settings, &canvas);
    canvas.show();
    bench.settings.setTextSize(TextSizeStep::extraLarge);
    bench.model().setJobs({frame("/scans/roll 12/frame_0042_colour_negative.tif",
                                 ConversionExportState::exporting(ExportStage::writing, 0.33))});
    bench.model().setQueueAddNotice("12 images added. 3 files were skipped because they are not images");
    bench.model().setSharpenFullProgress(0.5);
    ASSERT_EQ(strip.items().size(), 3u);  // a notice, a progress card and the export card

    // 617 - 16 = 601 is the first column after the cards: their last one is 600, which is why
    // right() + 1 is compared with it below.
    const int canvasRight = canvas.width() - 16;  // where the cards end
    const std::vector<QRect> cards = strip.cardRects();
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_TRUE(strip.shownMessages()[0].endsWith(QChar(0x2026))) << "the notice gives way at its end";
    const QImage picture = canvas.grab().toImage();
    // One picture pixel for each point of the canvas: the checks below use widget coordinates
    // directly as pixel positions.
    ASSERT_EQ(picture.width(), canvas.width());
    for (std::size_t index = 0; index < cards.size(); ++index) {
        SCOPED_TRACE(strip.items()[index].id);
        const QRect card(strip.mapToParent(cards[index].topLeft()), cards[index].size());
        EXPECT_EQ(card.left(), 16);
        EXPECT_EQ(card.right() + 1, canvasRight);
        // The right border: the outline over the card's fill, lighter than the fill inside it and
        // than the canvas beyond it.
        const int middle = card.center().y();
        // Three columns are sampled at mid-height: 600 for the border, 597 for the fill inside it
        // and 602 for the canvas beyond. A card cut off at the right would lack the first.
        const QColor border = picture.pixelColor(canvasRight - 1, middle);
        EXPECT_TRUE(test::isNearColour(border, test::paintedOver(PaintColor{Palette::outline, 0.5},
                                                                 Palette::raisedBackground),
                                       10))
            << "the right border shows " << test::describeColour(border);
        const QColor inside = picture.pixelColor(canvasRight - 4, middle);
        EXPECT_TRUE(test::isNearColour(inside, Palette::raisedBackground, 4))
            << "inside the card " << test::describeColour(inside);
        // The differences matter beside the colour checks with their tolerances: they make sure
        // that the border stands out from both sides.
        EXPECT_GT(border.red(), inside.red() + 10);
        EXPECT_GT(border.red(), picture.pixelColor(canvasRight + 1, middle).red() + 10);
    }

    // The percentage is drawn whole, after the elided message and its gap, inside the card's
    // padding; its digits show in the secondary text colour.
    const std::vector<DrawnLine> lines = drawnLines(strip);
    // Finds the percentage among the drawn texts by its exact wording, so a shortened "33%" would
    // not be found and the test would stop at the assertion.
    const auto percent = std::find_if(lines.begin(), lines.end(), [](const DrawnLine& line) {
        return line.text == "33%";
    });
    ASSERT_NE(percent, lines.end());
    // The card's inner padding is 14, so the text must end by 601 - 14 = 587; the half point
    // allows for fractional text widths.
    EXPECT_LE(percent->right, canvasRight - 14 + 0.5);
    const auto message = std::find_if(lines.begin(), lines.end(), [](const DrawnLine& line) {
        return line.text.startsWith("Exporting frame_00");
    });
    // The file name is shortened in its middle, so the message is recognised by its beginning, and
    // its stage must still stand at the end.
    ASSERT_NE(message, lines.end());
    EXPECT_TRUE(message->text.endsWith(": Writing file")) << message->text.toStdString();
    // At least 12 points have to stay free between the end of the message and the start of the
    // percentage.
    EXPECT_LE(message->right, percent->left - 12 + 0.5);
    const QRect exportCard(strip.mapToParent(cards[2].topLeft()), cards[2].size());
    // What is left of the card's height once both paddings of 11, the gap of 6 and the bar of 4
    // are taken off is the line of text; the colour is looked for there, away from the bar.
    const int lineHeight = exportCard.height() - 2 * 11 - 6 - 4;  // less the padding, the gap and the bar
    const QRect percentArea(static_cast<int>(percent->left), exportCard.top() + 11,
                            static_cast<int>(percent->right - percent->left), lineHeight);
    const QColor digits = test::inkOn(picture, percentArea, Palette::raisedBackground);
    EXPECT_TRUE(test::isNearColour(digits, Palette::textSecondary, 12)) << test::describeColour(digits);
}

// Every card is filled with the raised background, whichever card is drawn before it: a bar's
// tint colours the bar alone.
TEST(StatusStrip, EveryCardIsFilledWithTheRaisedBackgroundWhateverCardComesBeforeIt)
{
    ShellTestBench bench;
    PaintedCanvas canvas(QSize(700, 700));
    StatusStrip strip(bench.model(), bench.settings, &canvas);
    canvas.show();
    WorkspaceModel& model = bench.model();
    // Cards with bars and tints alternate with plain notices, so a colour left over from painting
    // one card would show in the fill of the next.
    model.setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{3, 12});
    model.setFilmBaseApplyNotice("Film base applied to 2 frames");
    model.setQueueAddNotice("3 images added");
    model.setSceneAnalysisProgress(0.4);
    model.setBrushRecompositionStatus(EditorBrushRecompositionStatus{"Mask could not be recomposed", 0.5, true});
    model.setMaskBrushNotice("Brush target cleared");
    model.setSharpenFullProgress(0.3);
    model.setJobs({frame("/scans/a.tif", ConversionExportState::exporting(ExportStage::writing, 0.87))});
    const std::vector<QRect> cards = strip.cardRects();
    ASSERT_EQ(cards.size(), 8u);
    const QImage picture = canvas.grab().toImage();
    for (std::size_t index = 0; index < cards.size(); ++index) {
        SCOPED_TRACE(strip.items()[index].id);
        const QRect card(strip.mapToParent(cards[index].topLeft()), cards[index].size());
        // In the side paddings, level with the message.
        for (const QPoint at : {QPoint(card.left() + 5, card.top() + 20), QPoint(card.right() - 5, card.top() + 20)}) {
            const QColor fill = picture.pixelColor(at);
            EXPECT_TRUE(test::isNearColour(fill, Palette::raisedBackground, 2))
                << at.x() << "," << at.y() << " shows " << test::describeColour(fill);
        }
    }
}

// A text size and a canvas width with the card width that must come of them.
struct CardWidthCase {
    const char* name;
    TextSizeStep size;
    int canvasWidth;
    int cardWidth;
};

// Cards keep 360·s points wherever the canvas gives that and its margins; a narrower canvas
// narrows them to what it gives, one point at a time.
TEST(StatusStrip, CardsKeepTheirWidthWhereTheCanvasGivesItAndNarrowWhereItDoesNot)
{
    // A card needs its own width plus two margins of 16. At extra large that is 630 + 32 = 662, so
    // 662 just fits and 661 gives 629. At large, 540 + 32 = 572 fits in 617; at small, 445 - 32 =
    // 413 is one short of 414.
    const CardWidthCase cases[] = {
        {"extra large, a wide canvas", TextSizeStep::extraLarge, 1200, 630},
        {"extra large, just room", TextSizeStep::extraLarge, 662, 630},
        {"extra large, a point short", TextSizeStep::extraLarge, 661, 629},
        {"extra large, 617 wide", TextSizeStep::extraLarge, 617, 585},
        {"large, 617 wide", TextSizeStep::large, 617, 540},
        {"small, 617 wide", TextSizeStep::small, 617, 414},
        {"small, a point short", TextSizeStep::small, 445, 413},
    };
    ShellTestBench bench;
    QWidget canvas;
    StatusStrip strip(bench.model(), bench.settings, &canvas);
    canvas.resize(900, 500);
    canvas.show();
    bench.model().setQueueAddNotice("3 images added");
    bench.model().setJobs({frame("/scans/a.tif", ConversionExportState::exporting(ExportStage::writing, 0.5))});
    // The same strip goes through all rows, so its cards must grow back after a narrow canvas as
    // well as shrink.
    for (const CardWidthCase& row : cases) {
        SCOPED_TRACE(row.name);
        bench.settings.setTextSize(row.size);
        canvas.resize(row.canvasWidth, 500);
        for (const QRect& card : strip.cardRects()) {
            EXPECT_EQ(card.width(), row.cardWidth);
            EXPECT_EQ(strip.mapToParent(card.topLeft()).x(), 16);
        }
        // The strip is larger than its cards, as it also holds their shadow. right() is the last
        // column inside, so the limit is the canvas width less 1.
        EXPECT_LE(strip.geometry().right(), row.canvasWidth - 1) << "the shadow's room stays in the canvas too";
    }
    // An area the canvas places the stack in narrows the cards the same way.
    bench.settings.setTextSize(TextSizeStep::extraLarge);
    canvas.resize(1200, 500);
    strip.place(QRect(100, 0, 500, 500));
    // The area's width counts here, not the canvas's 1200: 500 - 32 = 468, starting at 100 + 16 =
    // 116.
    EXPECT_EQ(strip.cardRects()[0].width(), 468);
    EXPECT_EQ(strip.mapToParent(strip.cardRects()[0].topLeft()).x(), 116);
}

// Far narrower than any card, the canvas cuts the cards rather than their percentage: a card
// keeps room for its padding, an ellipsis, the gap and a whole "100%".
TEST(StatusStrip, InACanvasFarTooNarrowACardKeepsRoomForItsPercentage)
{
    ShellTestBench bench;
    QWidget canvas;
    StatusStrip strip(bench.model(), bench.settings, &canvas);
    // Between its margins this canvas leaves 90 - 32 = 58 points, less than the card needs, so the
    // card has to stop narrowing and reach past the margin.
    canvas.resize(90, 400);
    canvas.show();
    bench.settings.setTextSize(TextSizeStep::extraLarge);
    // A finished export gives "100%", the widest percentage there is, and so the hardest to keep
    // whole.
    bench.model().setJobs({frame("/scans/a.tif", ConversionExportState::exporting(ExportStage::writing, 1.0))});
    ASSERT_EQ(strip.cardRects().size(), 1u);
    const QRect card(strip.mapToParent(strip.cardRects()[0].topLeft()), strip.cardRects()[0].size());
    const std::vector<DrawnLine> lines = drawnLines(strip);
    const auto percent = std::find_if(lines.begin(), lines.end(), [](const DrawnLine& line) {
        return line.text == "100%";
    });
    ASSERT_NE(percent, lines.end());
    // Measured from the card's own right edge and not the canvas's, since the card may be wider
    // than the canvas leaves room for.
    EXPECT_LE(percent->right, card.right() + 1 - 14 + 0.5);
    // To the left of the percentage there must be room for at least the padding of 14 and the gap
    // of 12; what remains of the message is the ellipsis alone.
    EXPECT_GE(percent->left, card.left() + 14 + 12);
    EXPECT_EQ(strip.shownMessages()[0], QString(QChar(0x2026)));
}

}  // namespace
}  // namespace quessel
