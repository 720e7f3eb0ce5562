// The main window's content against a model over fakes: the column limits it applies and
// follows, drops, the start task, the "Export Failed" alert, the title band and the shared
// button look as drawn.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <fstream>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

#include "ShellTestBench.h"
#include "StyleTextSizeKept.h"
#include "app/inspector/InspectorView.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "app/viewkit/ContextualHelpButton.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/viewkit/WindowFrameOnScreen.h"
#include "app/shell/TitlebarBrand.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "support/QtEvents.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

using test::ShellTestBench;

double pixelSizeOf(const QWidget& widget)
{
    return widget.font().pointSizeF() * widget.logicalDpiY() / 72.0;
}

// A drag that enters `target` and is dropped there, as the platform delivers it; whether the
// drop was accepted.
bool dropOn(QWidget& target, const QMimeData& data)
{
    const QPoint inside(target.width() / 2, target.height() / 2);
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    QDropEvent drop(QPointF(inside), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

QColor pixelOf(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

TEST(WorkspaceView, AppliesTheColumnLimitsOfTheTextSizeAndTheNarrowestScreen)
{
    ShellTestBench bench;
    bench.settings.setTextSize(TextSizeStep::medium);
    WorkspaceView view(bench.model(), bench.settings);
    view.setNarrowestScreenWidth(1440);

    EXPECT_EQ(view.queueColumn().minimumWidth(), 286);
    EXPECT_EQ(view.queueColumn().maximumWidth(), 546);
    EXPECT_EQ(view.previewColumn().minimumWidth(), 777);
    EXPECT_EQ(view.inspectorColumn().minimumWidth(), 375);
    EXPECT_EQ(view.inspectorColumn().maximumWidth(), 620);
    EXPECT_EQ(view.splitter().minimumSizeHint().width(), 1440) << "the columns' minimums and the two dividers";

    // A wider screen gives the preview its base minimum.
    view.setNarrowestScreenWidth(1920);
    EXPECT_EQ(view.previewColumn().minimumWidth(), 832);
    EXPECT_EQ(view.splitter().minimumSizeHint().width(), 1495);
    // Without screens, the base as well; on a screen narrower than the side columns, nothing.
    view.setNarrowestScreenWidth(std::nullopt);
    EXPECT_EQ(view.previewColumn().minimumWidth(), 832);
    view.setNarrowestScreenWidth(600);
    EXPECT_EQ(view.previewColumn().minimumWidth(), 0);
}

// The columns' minimums leave room for the window manager's frame at both sides, so that a
// window at its minimum width fits the narrowest screen frame and all.
TEST(WorkspaceView, MeasuresTheNarrowestScreenLessAFramesSidesWhenMade)
{
    ShellTestBench bench;
    WorkspaceView view(bench.model(), bench.settings);
    ASSERT_TRUE(view.narrowestScreenWidth().has_value()) << "the platform has a screen";
    int narrowest = QGuiApplication::primaryScreen()->availableGeometry().width();
    for (const QScreen* screen : QGuiApplication::screens())
        narrowest = std::min(narrowest, screen->availableGeometry().width());
    EXPECT_EQ(*view.narrowestScreenWidth(), narrowest - frameAllowance.left() - frameAllowance.right());
}

TEST(WorkspaceView, ATextSizeChangeResizesFontsControlsAndColumnsWithoutReopening)
{
    ShellTestBench bench;
    WorkspaceView view(bench.model(), bench.settings);
    view.setNarrowestScreenWidth(1920);
    auto* button = new QPushButton(QStringLiteral("Reset"));
    view.queueColumn().layout()->addWidget(button);  // beside the queue panel

    struct Step {
        TextSizeStep size;
        double font;
        int buttonHeight;  // 28·s, rounded
        int queueMinimum;
    };
    const Step steps[] = {
        {TextSizeStep::small, 14.95, 32, 253},
        {TextSizeStep::extraLarge, 22.75, 49, 286},
        {TextSizeStep::large, 19.5, 42, 286},
        {TextSizeStep::medium, 16.9, 36, 286},
        {TextSizeStep::small, 14.95, 32, 253},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(toString(step.size)));
        bench.settings.setTextSize(step.size);
        EXPECT_NEAR(pixelSizeOf(view), step.font, 0.01);
        EXPECT_NEAR(pixelSizeOf(*button), step.font, 0.01) << "every control inherits the window's font";
        EXPECT_EQ(button->sizeHint().height(), step.buttonHeight);
        EXPECT_EQ(view.queueColumn().minimumWidth(), step.queueMinimum);
    }
}

// A window opened with a text size saved by an earlier run builds its columns at that size, not
// at the size the style held before the window gave it the setting.
TEST(WorkspaceView, TheColumnsAreBuiltAtTheSavedTextSize)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    kept.style()->setTextSize(TextSizeStep::small);
    ShellTestBench bench;
    bench.settings.setTextSize(TextSizeStep::extraLarge);

    WorkspaceView view(bench.model(), bench.settings);

    auto* histogramMode = view.findChild<QPushButton*>("histogramModeButton");
    ASSERT_NE(histogramMode, nullptr);
    EXPECT_NEAR(pixelSizeOf(*histogramMode), 10 * 1.75, 0.01) << "the inspector's 10-point label at extra large";
    EXPECT_GE(histogramMode->sizeHint().width(),
              QFontMetrics(histogramMode->font()).horizontalAdvance(histogramMode->text()) +
                  2 * controlMetrics(TextSizeStep::extraLarge).actionSidePadding)
        << "wide enough for its label and the extra-large padding";
}

// A main window over fakes, opened at a text size, with one frame in the masking workspace.
class MaskingWorkspaceWindow {
public:
    explicit MaskingWorkspaceWindow(TextSizeStep opening)
    {
        bench.settings.setTextSize(opening);
        view = std::make_unique<WorkspaceView>(bench.model(), bench.settings);
        view->resize(1500, 900);
        view->show();
        const brisane::Uuid frame = bench.workspace.addFrame("/scans/a.tif");
        bench.model().selectFrames({frame});
        bench.model().setActiveTool(WorkspaceModel::Tool::mask);
    }

    // Sets the text size and lets the inspector follow; the masking header's title.
    const QLabel& changeTextSize(TextSizeStep step)
    {
        bench.settings.setTextSize(step);
        QApplication::processEvents();  // the inspector follows once the window has sized the style
        QApplication::processEvents();
        return view->inspectorColumn().inspector().maskingTitle();
    }

    test::StyleTextSizeKept kept;
    ShellTestBench bench;
    std::unique_ptr<WorkspaceView> view;
};

// The masking header's title follows a text-size change at once, both ways, while the masking
// workspace is open; where the column is too narrow for it, it ends in an ellipsis instead of
// being clipped through a letter.
TEST(WorkspaceView, TheMaskingHeaderFollowsTheTextSizeAndIsCutShortRatherThanClipped)
{
    MaskingWorkspaceWindow window(TextSizeStep::extraLarge);
    const QString whole = QStringLiteral("MASKING WORKSPACE");

    bool shownWhole = false;
    for (const TextSizeStep step : {TextSizeStep::extraLarge, TextSizeStep::medium, TextSizeStep::small,
                                    TextSizeStep::large, TextSizeStep::extraLarge, TextSizeStep::medium}) {
        SCOPED_TRACE(std::string(toString(step)));
        const QLabel& title = window.changeTextSize(step);
        ASSERT_TRUE(title.isVisible());
        EXPECT_NEAR(pixelSizeOf(title), 10 * textSizeScale(step), 0.01);
        const QString shown = title.text();
        if (shown == whole) {
            shownWhole = true;
        } else {
            ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
        }
        EXPECT_LE(title.fontMetrics().horizontalAdvance(shown), title.contentsRect().width()) << "never clipped";
    }
    EXPECT_TRUE(shownWhole) << "whole where the column leaves it room";
}

// The masking header's help button is the icon square of 28·s at every text size, following
// each change at once; the title has the rest of the row beside it and the Done button.
TEST(WorkspaceView, TheMaskingHeadersHelpButtonIsTheIconSquareAtEveryTextSize)
{
    MaskingWorkspaceWindow window(TextSizeStep::small);
    struct Step {
        TextSizeStep size;
        int side;  // 28·s: 32.2, 36.4, 42, 49
    };
    const Step steps[] = {
        {TextSizeStep::small, 32},      {TextSizeStep::medium, 36}, {TextSizeStep::large, 42},
        {TextSizeStep::extraLarge, 49}, {TextSizeStep::small, 32},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(toString(step.size)));
        const QLabel& title = window.changeTextSize(step.size);
        QWidget* band = title.parentWidget();
        auto* help = band->findChild<ContextualHelpButton*>();
        ASSERT_NE(help, nullptr);
        ASSERT_TRUE(help->isVisible());
        EXPECT_EQ(help->size(), QSize(step.side, step.side));
        // The buttons beside the title: the help button and Done.
        const QList<QPushButton*> buttons = band->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(buttons.size(), 2);
        const QLayout& row = *band->layout();
        int others = 0;
        for (const QPushButton* button : buttons)
            others += button->width() + row.spacing();
        EXPECT_EQ(title.width(), row.contentsRect().width() - others);
    }
}

TEST(WorkspaceView, DroppedLocalFilesAndFoldersGoToTheQueueInOneCallWithoutFocus)
{
    ShellTestBench bench;
    WorkspaceView view(bench.model(), bench.settings);
    view.resize(1480, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    WorkspaceModel& model = bench.model();
    model.setWorkspaceRestorePhase(WorkspaceModel::WorkspaceRestorePhase::completed);
    test::TemporaryDirectory scans;
    std::filesystem::create_directories(scans / "roll");
    std::ofstream(scans / "roll" / "a.tif") << "x";
    std::ofstream(scans / "z.tif") << "x";
    std::ofstream(scans / "notes.txt") << "x";
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((scans / "z.tif").string())),
                  QUrl::fromLocalFile(QString::fromStdString((scans / "roll").string())),
                  QUrl("https://example.com/a.tif"),
                  QUrl::fromLocalFile(QString::fromStdString((scans / "notes.txt").string()))});
    // Dropped on the preview column, the window takes it: one addition, of the local items.
    EXPECT_TRUE(dropOn(view.previewColumn(), data));
    EXPECT_EQ(model.queueAddGeneration(), 1u);
    ASSERT_TRUE(bench.workspace.scheduler.runUntil([&] { return model.jobs().size() == 2; }));
    EXPECT_EQ(model.jobs()[0].sourceURL(), scans / "roll" / "a.tif") << "in the listing's name order";
    EXPECT_EQ(model.jobs()[1].sourceURL(), scans / "z.tif");
    // Without focus the first new frame is active, not the frame of the first file dropped.
    bench.workspace.scheduler.runUntilIdle();
    EXPECT_EQ(model.activeJobID(), model.jobs()[0].id());

    // A drop of a web link alone has nothing to add.
    QMimeData link;
    link.setUrls({QUrl("https://example.com/b.tif")});
    EXPECT_TRUE(dropOn(view.queueColumn(), link));
    EXPECT_EQ(model.queueAddGeneration(), 1u);
}

TEST(WorkspaceView, FirstShowRestoresTheExportFolderAccessThenTheWorkspaceOnce)
{
    using Phase = WorkspaceModel::WorkspaceRestorePhase;
    ShellTestBench bench;
    WorkspaceView view(bench.model(), bench.settings);
    EXPECT_EQ(bench.model().workspaceRestorePhase(), Phase::notStarted);
    view.show();
    ASSERT_TRUE(bench.workspace.scheduler.runUntil(
        [&] { return bench.model().workspaceRestorePhase() == Phase::completed; }));
    view.hide();
    view.show();
    bench.workspace.scheduler.runUntilIdle();
    EXPECT_EQ(bench.workspace.workspaceStore->loadCount(), 1);
}

TEST(WorkspaceView, ExportFailedAlertShowsTheMessageAsPlainTextAndOkClearsIt)
{
    ShellTestBench bench;
    WorkspaceView view(bench.model(), bench.settings);
    view.show();
    bench.model().setExportErrorMessage(std::string("Could not write <b>roll_01</b>.jpg"));
    QMessageBox* alert = view.exportFailedAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(test::processEventsUntil([&] { return alert->isVisible(); }));
    EXPECT_EQ(alert->text(), "Export Failed");
    EXPECT_EQ(alert->informativeText(), "Could not write <b>roll_01</b>.jpg");
    auto* informative = alert->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    ASSERT_EQ(alert->buttons().size(), 1);
    QAbstractButton* ok = alert->buttons().front();
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(ok->toolTip(), "Dismiss this export error");

    // A second message while it is up replaces the text; there is still one alert.
    bench.model().setExportErrorMessage(std::string("The folder is gone"));
    EXPECT_EQ(view.exportFailedAlert(), alert);
    EXPECT_EQ(alert->informativeText(), "The folder is gone");

    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(bench.model().exportErrorMessage(), std::nullopt);
    EXPECT_EQ(view.exportFailedAlert(), nullptr);

    // A new message brings a new alert.
    bench.model().setExportErrorMessage(std::string("Disk full"));
    ASSERT_NE(view.exportFailedAlert(), nullptr);
    // Cleared by the model, the alert goes.
    QPointer<QMessageBox> second = view.exportFailedAlert();
    bench.model().setExportErrorMessage(std::nullopt);
    ASSERT_TRUE(test::processEventsUntil([&] { return second.isNull() || !second->isVisible(); }));
}

TEST(WorkspaceView, TheTitleBandIsLightWithTheNameCentred)
{
    ShellTestBench bench;
    WorkspaceView view(bench.model(), bench.settings);
    view.resize(1480, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    TitlebarBrand& band = view.titlebarBrand();
    EXPECT_EQ(band.height(), TitlebarBrand::bandHeight);
    EXPECT_EQ(band.y(), 0);
    EXPECT_EQ(band.width(), view.width());
    EXPECT_NEAR(band.brandRect().center().x(), band.width() / 2.0, 1.0);

    const QImage image = band.grab().toImage();
    EXPECT_EQ(pixelOf(image, 4, 4), QColor(218, 218, 218));
    // Somewhere in the name there is the dark brand text.
    bool darkText = false;
    const QRect brand = band.brandRect();
    for (int x = brand.left() + 22; x < brand.right() && !darkText; ++x)
        for (int y = brand.top(); y <= brand.bottom() && !darkText; ++y)
            darkText = qGray(image.pixel(x, y)) < 80;
    EXPECT_TRUE(darkText);
}

TEST(WorkspaceView, AnActionButtonAtRestIsDrawnWithTheRestingFill)
{
    ShellTestBench bench;
    WorkspaceView view(bench.model(), bench.settings);
    auto* button = new QPushButton(QStringLiteral("Export"));
    view.queueColumn().layout()->addWidget(button);  // beside the queue panel
    view.resize(1480, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage image = button->grab().toImage();
    // In the side padding, clear of the label and the rounded corners.
    EXPECT_EQ(pixelOf(image, 4, image.height() / 2), QColor(74, 74, 74));
    EXPECT_EQ(pixelOf(image, 0, image.height() / 2), QColor(96, 96, 96)) << "the resting border";
}

TEST(AdaptiveInspectorView, TurnsWideAbove500AndNormalBelow460)
{
    ShellTestBench bench;
    QWidget holder;
    holder.resize(1000, 600);
    auto* inspector = new AdaptiveInspectorView(bench.model(), bench.settings, &holder);
    inspector->setMinimumWidth(0);
    QSignalSpy changes(inspector, &AdaptiveInspectorView::widePresentationChanged);
    inspector->resize(480, 600);
    holder.show();
    EXPECT_FALSE(inspector->usesWidePresentation());
    EXPECT_EQ(inspector->metricsScale(), 1.0);

    inspector->resize(510, 600);
    EXPECT_TRUE(inspector->usesWidePresentation());
    EXPECT_NEAR(inspector->metricsScale(), 1.3 / 1.15, 1e-12);
    inspector->resize(470, 600);
    EXPECT_TRUE(inspector->usesWidePresentation());
    inspector->resize(455, 600);
    EXPECT_FALSE(inspector->usesWidePresentation());
    EXPECT_EQ(changes.count(), 2);
}

TEST(AdaptiveInspectorView, FirstShownWideItIsWideAtOnce)
{
    ShellTestBench bench;
    QWidget holder;
    holder.resize(1000, 600);
    auto* inspector = new AdaptiveInspectorView(bench.model(), bench.settings, &holder);
    inspector->resize(560, 600);
    EXPECT_FALSE(inspector->usesWidePresentation()) << "not shown yet";
    holder.show();
    EXPECT_TRUE(inspector->usesWidePresentation());
}

}  // namespace
}  // namespace quessel
