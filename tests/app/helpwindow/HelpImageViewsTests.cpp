// Help images in articles and the larger view, under Qt Test offscreen: the image's size for
// its column, its loading, loaded and failed states, its caption, and the larger view's title,
// segments (the current one marked), Fit and Actual Size, and its closing. Images are written by
// the tests; a picture of the larger view is saved as screenshots/help-image-preview.png.
#include "helpwindow/HelpWindowTestBench.h"

#include "app/help/HelpArticleImage.h"
#include "app/help/HelpArticleLayout.h"
#include "app/help/HelpContentView.h"
#include "app/help/HelpImagePreviewDialog.h"
#include "app/help/HelpTextView.h"
#include "app/help/HelpTopicView.h"
#include "app/help/HelpWindow.h"
#include "app/help/HelpWindowController.h"
#include "app/help/core/HelpInlineParser.h"
#include "app/help/core/HelpWindowModel.h"
#include "help/HelpTestSupport.h"
#include "app/viewkit/Palette.h"
#include "app/viewkit/SegmentedPicker.h"
#include "support/PictureColours.h"

#include "Brisane/platform/SerialQueue.h"
#include "support/ScreenshotFile.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace quessel {
namespace {

using test::HelpWindowTestBench;

// Delivering one event can post others, as when a resize leads to a new layout, so a single pass
// may not be enough. The number of rounds is fixed, so this ends even if widgets keep posting.
void settleImageViews()
{
    for (int round = 0; round < 12; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Lets the shared image queue finish and its results reach the test's scheduler.
void finishImageLoads(HelpWindowTestBench& bench)
{
    bench.scheduler.runUntilIdle();  // the loads' first steps hand their work to the queue
    helpImageQueue().sync([] {});    // its items have run and posted their results
    bench.scheduler.runUntilIdle();
    // The results have changed the widgets by now; this delivers the layout and paint events that
    // follow.
    settleImageViews();
}

TEST(HelpArticleImageExtent, AtMost440TallAndNeverWiderThanTheColumn)
{
    // The height is the column divided by the ratio, at most 440, and the width follows from it.
    // For 720 and 1.5 the height would be 480, so it becomes 440 and the width 440 × 1.5 = 660.
    // Without a ratio 16 : 9 is used: 720 gives 405, while 1000 would give 562.5 and is capped.
    const struct {
        double column;
        // The width to height ratio known before the image is loaded.
        std::optional<double> recorded;
        // The ratio of the loaded image. It changes only the height: a recorded 1.5 has set the
        // width to 660, and 2.0 then gives 660 / 2 = 330.
        std::optional<double> image;
        HelpImageExtent expected;
    } cases[] = {
        {720, 1.5, std::nullopt, {660, 440}},
        {720, 2.0, std::nullopt, {720, 360}},
        {600, 2.0, std::nullopt, {600, 300}},
        {720, 0.75, std::nullopt, {330, 440}},
        {720, std::nullopt, std::nullopt, {720, 405}},
        {1000, std::nullopt, std::nullopt, {440 * 16.0 / 9.0, 440}},
        {720, 1.5, 2.0, {660, 330}},  // loaded: its own proportions in the same width
        {720, 0.0, std::nullopt, {720, 405}},  // a ratio that is no ratio is the default
    };
    for (const auto& each : cases) {
        const HelpImageExtent extent = helpArticleImageExtent(each.column, each.recorded, each.image);
        EXPECT_NEAR(extent.width, each.expected.width, 1e-9) << each.column;
        EXPECT_NEAR(extent.height, each.expected.height, 1e-9) << each.column;
    }
}

class HelpImageViewsTest : public ::testing::Test {
protected:
    // Writes two images with ratios 1.5 and 0.75, and a text file with an image's name for the
    // failure cases.
    HelpImageViewsTest()
    {
        test::writeImage(bench.root.path(), "Help/Images/landscape.png", {300, 200});
        test::writeImage(bench.root.path(), "Help/Images/portrait.png", {90, 120});
        test::writeFile(bench.root.path(), "Help/Images/broken.png", "not a picture");
    }
    // The image queue is shared and outlives a single test, so loads still under way are finished
    // before the bench and its scheduler are destroyed.
    ~HelpImageViewsTest() override { finishImageLoads(bench); }

    QString file(const char* name) { return bench.root.filePath(QStringLiteral("Help/Images/") + name); }

    HelpWindowTestBench bench;
};

TEST_F(HelpImageViewsTest, AnArticleImageLoadsShowsItsCaptionAndOpensTheLargerView)
{
    int opened = 0;
    HelpArticleImage image(bench.runtime, file("landscape.png"), QStringLiteral("The queue"),
                           parseHelpInline(QStringLiteral("The *queue* panel"), 1.3), 1.3, 1.5, [&opened] { ++opened; });
    image.resize(720, 600);
    image.show();
    // The scheduler has not run since the image was made, so the loading state can be checked
    // without a race.
    EXPECT_FALSE(image.area().finishedLoading());
    EXPECT_EQ(image.area().accessibleName(), QStringLiteral("Loading Help image"));
    EXPECT_FALSE(image.area().isEnabled()) << "nothing to open while loading";
    finishImageLoads(bench);

    ASSERT_NE(image.area().box(), nullptr);
    EXPECT_EQ(image.area().toolTip(), QStringLiteral("Open a larger view"));
    EXPECT_EQ(image.area().accessibleName(), QStringLiteral("The queue"));
    EXPECT_EQ(image.area().accessibleDescription(), QStringLiteral("Opens a larger view"));
    // In a 720 column the ratio 1.5 meets the height limit: 440 tall and 660 wide, larger than the
    // 300 × 200 file.
    EXPECT_EQ(image.area().pictureRect().size(), QSizeF(660, 440));
    ASSERT_NE(image.caption(), nullptr);
    // The emphasis marks are gone from the spoken caption; only its plain text is left.
    EXPECT_EQ(image.caption()->accessibleName(), QStringLiteral("Caption: The queue panel"));
    EXPECT_GT(image.caption()->geometry().top(), image.area().geometry().bottom()) << "the caption is below";
    QTest::mouseClick(&image.area(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(opened, 1);
    // The picture is 660 wide in an area of 720, so x = 700 misses it whether it is centred or
    // starts at the left edge. The count must stay at 1.
    QTest::mouseClick(&image.area(), Qt::LeftButton, {}, QPoint(700, 100));  // beside the picture
    EXPECT_EQ(opened, 1);
}

TEST_F(HelpImageViewsTest, AnImageThatCannotBeDecodedSaysSoAndOpensNothing)
{
    int opened = 0;
    HelpArticleImage image(bench.runtime, file("broken.png"), QString(), std::nullopt, 1.3, std::nullopt,
                           [&opened] { ++opened; });
    image.resize(720, 600);
    image.show();
    finishImageLoads(bench);
    // Finished with a null box is what tells a failure from an image still loading, whose box is
    // null too.
    EXPECT_TRUE(image.area().finishedLoading());
    EXPECT_EQ(image.area().box(), nullptr);
    EXPECT_EQ(image.area().accessibleName(), QStringLiteral("The image could not be opened."));
    // No ratio was recorded and no image arrived to supply one, so the default applies: 720 × 9 /
    // 16 = 405.
    EXPECT_NEAR(image.area().pictureRect().width(), 720, 1e-9) << "sized like the image would be (16 : 9)";
    EXPECT_NEAR(image.area().pictureRect().height(), 405, 1e-9);
    // The point lies inside the picture's rectangle, so it is the failed state that stops the
    // click, not its position.
    QTest::mouseClick(&image.area(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(image.caption(), nullptr);
}

TEST_F(HelpImageViewsTest, AnImageWithoutDescriptionIsAHelpIllustration)
{
    // The empty description is what selects the general name once the image is loaded. The
    // callback is empty as well, so this test must not click the picture.
    HelpArticleImage image(bench.runtime, file("portrait.png"), QString(), std::nullopt, 1.3, 0.75, {});
    image.resize(720, 600);
    image.show();
    finishImageLoads(bench);
    EXPECT_EQ(image.area().accessibleName(), QStringLiteral("Help illustration"));
    // The recorded 0.75 gives 440 × 0.75 = 330, so the 90 × 120 file is enlarged here.
    EXPECT_EQ(image.area().pictureRect().size(), QSizeF(330, 440));
}

TEST_F(HelpImageViewsTest, TheLargerViewFitsOrShowsActualSizeFromTheTopLeftCorner)
{
    // Larger than the 900 × 640 dialog both ways, so Actual Size has to scroll in both directions.
    test::writeImage(bench.root.path(), "Help/Images/big.png", {2000, 1500});
    // Declared before the dialog so that the dialog is destroyed first. In the other order the
    // owner would delete its child, which lives on the stack.
    QWidget owner;
    owner.resize(1000, 700);
    owner.show();
    // Without a caption the description serves as the title.
    HelpImagePreviewDialog dialog(bench.runtime, {file("big.png"), QStringLiteral("A big frame"), std::nullopt}, &owner);
    EXPECT_EQ(dialog.size(), QSize(900, 640));
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog.title().text(), QStringLiteral("A big frame"));
    EXPECT_EQ(dialog.fitSegment().text(), QStringLiteral("Fit"));
    EXPECT_EQ(dialog.actualSizeSegment().text(), QStringLiteral("Actual Size"));
    EXPECT_EQ(dialog.modePicker().accessibleName(), QStringLiteral("Screenshot size"));
    EXPECT_EQ(dialog.modePicker().toolTip(),
              QStringLiteral("Fit shows the whole screenshot; Actual Size allows scrolling through its full detail"));
    dialog.show();
    // Checked before the scheduler runs, while the load cannot have delivered anything.
    EXPECT_EQ(dialog.statusText().accessibleName(), QStringLiteral("Loading larger Help image"));
    finishImageLoads(bench);
    ASSERT_NE(dialog.box(), nullptr);
    EXPECT_EQ(dialog.content().currentWidget(), &dialog.fitView());
    EXPECT_TRUE(dialog.fitSegment().isChecked());

    dialog.actualSizeSegment().click();
    settleImageViews();
    EXPECT_EQ(dialog.content().currentWidget(), &dialog.actualSizeView());
    // The content is the image with a margin of 24 on each side, hence 48 more in width and
    // height.
    EXPECT_EQ(dialog.actualSizeView().widget()->size(), QSize(2000 + 48, 1500 + 48)) << "one point per pixel";
    // Scrolled past the 24 point margin, so the image's own corner, not the empty border, lies at
    // the view's corner.
    EXPECT_EQ(dialog.actualSizeView().horizontalScrollBar()->value(), 24);
    EXPECT_EQ(dialog.actualSizeView().verticalScrollBar()->value(), 24);
    // Moves well away from the corner, to a place within reach: the content is 2048 × 1548 and the
    // view no larger than the dialog. If choosing Actual Size kept the old position, the checks
    // below would find 700 and 500.
    dialog.actualSizeView().horizontalScrollBar()->setValue(700);
    dialog.actualSizeView().verticalScrollBar()->setValue(500);
    dialog.fitSegment().click();
    dialog.actualSizeSegment().click();
    settleImageViews();
    EXPECT_EQ(dialog.actualSizeView().horizontalScrollBar()->value(), 24) << "again from the top-left corner";
    EXPECT_EQ(dialog.actualSizeView().verticalScrollBar()->value(), 24);

    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible()) << "Escape closes it like Done";
}

// The size picker is the application's segmented picker at its ideal size: the current size's
// segment is drawn selected (teal), the other in the resting grey.
TEST_F(HelpImageViewsTest, TheLargerViewsSizePickerMarksTheCurrentSize)
{
    QWidget owner;
    owner.show();
    HelpImagePreviewDialog dialog(bench.runtime, {file("portrait.png"), QStringLiteral("Alt"), std::nullopt}, &owner);
    dialog.show();
    finishImageLoads(bench);
    SegmentedPicker& picker = dialog.modePicker();
    EXPECT_EQ(picker.size(), picker.sizeHint()) << "kept at its ideal size";
    // Reads a segment's background near its left edge at mid height, away from the middle where
    // the label's text could be hit. The grabbed picture is in device pixels and the geometry in
    // points, hence the ratio: at 2.0 a point 5 from the edge is pixel 10.
    const auto fillOf = [&picker](int at) {
        const QImage picture = picker.grab().toImage();
        const double ratio = picture.devicePixelRatio();
        const QRect segment = picker.segment(at).geometry();
        return picture.pixelColor(int((segment.left() + 5) * ratio), int(segment.center().y() * ratio));
    };
    // The null button in the first step checks the state the dialog opens in, before anything is
    // clicked. Returning to Fit at the end shows that the mark moves back as well.
    const struct {
        const char* what;
        QAbstractButton* click;
        HelpImagePreviewDialog::ScaleMode mode;
    } steps[] = {
        {"opened in Fit", nullptr, HelpImagePreviewDialog::ScaleMode::fit},
        {"Actual Size chosen", &dialog.actualSizeSegment(), HelpImagePreviewDialog::ScaleMode::actual},
        {"Fit again", &dialog.fitSegment(), HelpImagePreviewDialog::ScaleMode::fit},
    };
    for (const auto& step : steps) {
        if (step.click)
            step.click->click();
        ASSERT_EQ(dialog.scaleMode(), step.mode) << step.what;
        // The mode's value doubles as the segment's index, so the order of ScaleMode must match
        // the order of the segments in the picker.
        const int marked = static_cast<int>(step.mode);
        EXPECT_EQ(picker.currentIndex(), marked) << step.what;
        // Looks at every segment, not just the marked one, so that a segment left drawn as
        // selected is found too.
        for (int at = 0; at < picker.count(); ++at) {
            const QColor fill = fillOf(at);
            // Allows a small difference in colour instead of asking for an exact match.
            EXPECT_TRUE(test::isNearColour(fill, at == marked ? Palette::accentDeep : Palette::buttonFill, 2))
                << step.what << ", segment " << at << ": " << fill.name().toStdString();
        }
    }
    const test::ScreenshotFile picture("help-image-preview.png");
    EXPECT_TRUE(dialog.grab().save(picture.path()));
}

TEST_F(HelpImageViewsTest, TheLargerViewTitlesWithTheCaptionAndEnlargesASmallImageToFit)
{
    QWidget owner;
    owner.show();
    // Both a description and a caption are given: the caption wins as the title, without its bold
    // marks, while the description stays the picture's accessible name.
    HelpImagePreviewDialog dialog(bench.runtime,
                                  {file("portrait.png"), QStringLiteral("Alt"),
                                   parseHelpInline(QStringLiteral("A **caption**"), 1.3)},
                                  &owner);
    EXPECT_EQ(dialog.title().text(), QStringLiteral("A caption"));
    dialog.show();
    finishImageLoads(bench);
    // The 90 × 120 picture is enlarged to the height less 20 points above and below.
    const QRectF picture = dialog.fitImageRect();
    EXPECT_NEAR(picture.height(), dialog.fitView().height() - 40, 0.5);
    // The proportions are kept: a picture 500 tall would be 500 × 90 / 120 = 375 wide.
    EXPECT_NEAR(picture.width(), picture.height() * 90 / 120, 0.5);
    EXPECT_NEAR(picture.center().x(), dialog.fitView().width() / 2.0, 0.5);
    EXPECT_EQ(dialog.fitView().accessibleName(), QStringLiteral("Alt"));
    dialog.doneButton().click();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(HelpImageViewsTest, TheLargerViewOfAFileThatCannotBeDecodedSaysSo)
{
    QWidget owner;
    owner.show();
    HelpImagePreviewDialog dialog(bench.runtime, {file("broken.png"), QString(), std::nullopt}, &owner);
    dialog.show();
    finishImageLoads(bench);
    // The failure is shown on the same page as the loading text; the stack never moves on to the
    // Fit view, which would have nothing to draw.
    EXPECT_EQ(dialog.content().currentWidget(), &dialog.statusText());
    EXPECT_EQ(dialog.statusText().text(), QStringLiteral("The image could not be opened."));
}

// An article with a landscape, a portrait and an undecodable image; clicking one opens the
// larger view over the Help window, and a picture of it is saved for a reviewer.
TEST_F(HelpImageViewsTest, AnArticleShowsItsImagesAndOpensTheLargerView)
{
    // The article names its images in two ways, by bare name and with a lower case images/ in
    // front, and both must reach the files in Help/Images. The quoted text after the first name is
    // its caption.
    test::writeFile(bench.root.path(), "Help/Topics/pictures.md",
                    "<!-- title: Pictures -->\n# Pictures\n\n![Landscape](landscape.png \"The wide one\")\n\n"
                    "![Portrait](images/portrait.png)\n\n![Broken](broken.png)\n");
    HelpWindowController::show(QStringLiteral("pictures"));
    // The order matters: the article has to be loaded and its views made before there are any
    // image loads to finish.
    bench.finishLoading();
    settleImageViews();
    finishImageLoads(bench);
    HelpTopicView* page = HelpWindowController::shared()->contentView().articlePage();
    ASSERT_NE(page, nullptr);
    const auto images = page->findChildren<HelpArticleImage*>();
    // The checks below go by index and rely on the views being found in the order of the article.
    // The count is asserted first so that no index is out of range.
    ASSERT_EQ(images.size(), 3);
    EXPECT_NE(images[0]->area().box(), nullptr);
    EXPECT_NE(images[1]->area().box(), nullptr);
    EXPECT_EQ(images[2]->area().box(), nullptr);
    EXPECT_TRUE(images[2]->area().finishedLoading());
    // The column's width depends on the window here, so only the proportion is checked: 300 × 200
    // is 1.5.
    EXPECT_NEAR(images[0]->area().pictureRect().height(), images[0]->area().pictureRect().width() / 1.5, 1);

    images[0]->area().click();
    settleImageViews();
    // The dialog is looked up among the window's children, which also shows that it belongs to the
    // Help window.
    auto* dialog = HelpWindowController::shared()->window().findChild<HelpImagePreviewDialog*>();
    ASSERT_NE(dialog, nullptr);
    // The larger view has a load of its own; without waiting for it the saved picture could show
    // the loading text.
    finishImageLoads(bench);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->title().text(), QStringLiteral("The wide one"));
    const test::ScreenshotFile window("help-images.png");
    EXPECT_TRUE(HelpWindowController::shared()->window().grab().save(window.path()));
    const test::ScreenshotFile preview("help-image-preview.png");
    EXPECT_TRUE(dialog->grab().save(preview.path()));
    // Closes the larger view, which would otherwise still be open over the Help window when the
    // bench is torn down.
    dialog->reject();
}

}  // namespace
}  // namespace quessel
