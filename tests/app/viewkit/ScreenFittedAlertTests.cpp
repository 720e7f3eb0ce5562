// Alerts on the screen they open on (the offscreen platform's): one whose texts are taller than
// the screen's available area keeps its frame inside it, its texts scrolling in an area and its
// buttons in view, answered by Return and Escape as before; one whose lines are longer than it
// can be wide wraps them inside its visible width, a file name longer than a line breaking inside
// itself; one that fits keeps the message box's own layout, at every text size.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include "app/viewkit/AlertBox.h"
#include "app/viewkit/AlertTextArea.h"
#include "app/viewkit/ScreenFittedAlert.h"
#include "app/viewkit/WrappedLabel.h"
#include "shell/StyleTextSizeKept.h"
#include "shell/WholeOnScreen.h"
#include "support/QtEvents.h"
#include "support/ShownLines.h"

namespace quessel {
namespace {

// The Export Failed alert's text for `count` frames whose folder was deleted before the export.
QString fittedAlertFailureLines(int count)
{
    QStringList lines;
    for (int frame = 1; frame <= count; ++frame)
        lines << QStringLiteral("roll_12_frame_%1.tif: The folder \u201Cexports\u201D doesn't exist.").arg(frame, 2, 10,
                                                                                                        QChar('0'));
    return lines.join('\n');
}

// The Export Failed alert's text for a batch with damaged files exported into a read-only folder:
// `count` lines of long sentences, the first naming a file longer than the alert is wide.
QString fittedAlertLongLines(int count)
{
    QStringList lines;
    lines << QStringLiteral("roll_12_scanned_with_the_film_holder_at_full_resolution_frame_0001_final.tif: The folder "
                            "\u201Cexports\u201D is on a read-only volume, so nothing can be saved in it.");
    for (int frame = 2; frame <= count; ++frame)
        lines << QStringLiteral("tiff-jpeg-ycbcr-96x64-last-strip-%1.tif: The file couldn't be read because its image "
                                "data ends before its last strip.")
                     .arg(frame);
    return lines.join('\n');
}

// The label that shows `text` in `alert`, if one shows it.
QLabel* fittedAlertShownText(const QMessageBox& alert, const QString& text)
{
    for (QLabel* label : alert.findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text)
            return label;
    return nullptr;
}

// The widest line `label` draws: a wrapped label's lines as it breaks them, else a label's lines
// as Qt wraps them between words.
double fittedAlertWidestLine(const QLabel& label)
{
    if (const auto* wrapped = qobject_cast<const WrappedLabel*>(&label))
        return test::widestShownLine(*wrapped);
    const int flags = label.wordWrap() ? Qt::TextWordWrap : 0;
    return QFontMetrics(label.font()).boundingRect(QRect(0, 0, label.contentsRect().width(), 100000), flags, label.text()).width();
}

// The scrolling area `widget` lies in, if any, below its window.
QScrollArea* fittedAlertEnclosingScrollArea(QWidget& widget)
{
    for (QWidget* ancestor = widget.parentWidget(); ancestor && !ancestor->isWindow(); ancestor = ancestor->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(ancestor))
            return area;
    return nullptr;
}

QRect fittedAlertGlobalRect(const QWidget& widget)
{
    return {widget.mapToGlobal(QPoint(0, 0)), widget.size()};
}

// The alert as the Export Failed alert is made: its message, its text, one OK for Return and Escape.
QPointer<QMessageBox> openFittedAlert(QWidget& window, const QString& informativeText)
{
    QMessageBox* alert = makeAlertBox(&window, QMessageBox::Warning, QStringLiteral("Export Failed"), informativeText);
    QPushButton* ok = alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    alert->open();
    return alert;
}

// The same alert as a plain message box lays it out: what the program showed before alerts
// fitted their screens.
std::unique_ptr<QMessageBox> openPlainMessageBox(QWidget& window, const QString& informativeText)
{
    auto box = std::make_unique<QMessageBox>(&window);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Export Failed"));
    box->setInformativeText(informativeText);
    box->setWindowTitle(QStringLiteral("Quessel"));
    useProgramFont(*box);
    box->setDefaultButton(box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole));
    box->open();
    return box;
}

class ScreenFittedAlertTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(kept.style(), nullptr);
        window.resize(640, 480);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        area = window.screen()->availableGeometry();
    }

    bool shownFitted(QMessageBox& alert) const
    {
        if (!area.contains(alert.frameGeometry()))
            return false;
        for (QAbstractButton* button : alert.buttons())
            if (!area.contains(fittedAlertGlobalRect(*button)) || !test::wholeOnScreen(*button))
                return false;
        return true;
    }

    test::StyleTextSizeKept kept;
    QWidget window;
    QRect area;
};

TEST_F(ScreenFittedAlertTest, AnAlertTallerThanTheScreenScrollsItsTextsWithItsButtonsInView)
{
    kept.style()->setTextSize(TextSizeStep::extraLarge);
    const QString lines = fittedAlertFailureLines(30);
    {
        std::unique_ptr<QMessageBox> plain = openPlainMessageBox(window, lines);
        ASSERT_TRUE(test::processEventsUntil([&] { return plain->isVisible(); }));
        ASSERT_GT(plain->frameGeometry().height(), area.height()) << "the texts alone are taller than the screen";
    }

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        QPointer<QMessageBox> alert = openFittedAlert(window, lines);
        ASSERT_TRUE(test::processEventsUntil([&] { return alert->isVisible(); }));
        QCoreApplication::processEvents();  // as the user sees it, once the event loop ran

        EXPECT_LE(alert->frameGeometry().height(), area.height());
        EXPECT_TRUE(shownFitted(*alert)) << "its frame and its buttons inside the screen's available area";
        QLabel* shown = fittedAlertShownText(*alert, lines);
        ASSERT_NE(shown, nullptr);
        QScrollArea* scrolling = fittedAlertEnclosingScrollArea(*shown);
        ASSERT_NE(scrolling, nullptr) << "the texts are in a scrolling area";
        EXPECT_TRUE(scrolling->isVisible());
        EXPECT_GT(scrolling->verticalScrollBar()->maximum(), 0) << "the end of the list is there to scroll to";
        EXPECT_TRUE(scrolling->verticalScrollBar()->isVisible());
        EXPECT_EQ(alert->informativeText(), lines);
        // The area draws no background of its own: beside the texts, before the scroll bar,
        // the alert's own colour shows.
        const QImage picture = alert->grab().toImage();
        const QWidget* viewport = scrolling->viewport();
        const QPoint beside = viewport->mapTo(alert.data(), QPoint(viewport->width() - 2, viewport->height() / 2));
        EXPECT_EQ(picture.pixelColor(beside * picture.devicePixelRatio()), alert->palette().color(QPalette::Window));

        // The last line can be brought into view.
        scrolling->verticalScrollBar()->setValue(scrolling->verticalScrollBar()->maximum());
        const QPoint end = shown->mapTo(scrolling->viewport(), QPoint(0, shown->height() - 1));
        EXPECT_TRUE(scrolling->viewport()->rect().contains(end));

        QAbstractButton* ok = alert->buttons().front();
        QTest::keyClick(alert, key);
        EXPECT_TRUE(alert.isNull() || !alert->isVisible()) << "the key answers it";
        if (alert) {
            EXPECT_EQ(alert->clickedButton(), ok);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The tester's Export Failed alerts at extra large: a few long lines, and more than the screen
// holds. However the texts are shown, each lies inside the alert and inside the visible width of
// any area it scrolls in (nothing to scroll sideways to), and none of its lines is wider than it.
TEST_F(ScreenFittedAlertTest, AnAlertWithLongLinesAtExtraLargeShowsNoLineWiderThanItsTextArea)
{
    kept.style()->setTextSize(TextSizeStep::extraLarge);
    for (const int count : {3, 30}) {
        SCOPED_TRACE(count);
        const QString lines = fittedAlertLongLines(count);
        QPointer<QMessageBox> alert = openFittedAlert(window, lines);
        ASSERT_TRUE(test::processEventsUntil([&] { return alert->isVisible(); }));
        QCoreApplication::processEvents();

        EXPECT_TRUE(shownFitted(*alert));
        for (const QString& text : {QStringLiteral("Export Failed"), lines}) {
            SCOPED_TRACE(text.left(40).toStdString());
            QLabel* shown = fittedAlertShownText(*alert, text);
            ASSERT_NE(shown, nullptr);
            const int leftOnAlert = shown->mapTo(alert.data(), QPoint(0, 0)).x();
            EXPECT_GE(leftOnAlert, 0);
            EXPECT_LE(leftOnAlert + shown->width(), alert->width()) << "inside the alert's width";
            if (QScrollArea* scrolling = fittedAlertEnclosingScrollArea(*shown)) {
                const int left = shown->mapTo(scrolling->viewport(), QPoint(0, 0)).x();
                EXPECT_GE(left, 0);
                EXPECT_LE(left + shown->width(), scrolling->viewport()->width()) << "inside the visible width";
                EXPECT_EQ(scrolling->horizontalScrollBar()->maximum(), 0) << "nothing to scroll sideways to";
            }
            EXPECT_LE(fittedAlertWidestLine(*shown), shown->contentsRect().width()) << "no line wider than its text";
        }

        QTest::keyClick(alert, Qt::Key_Return);
        EXPECT_TRUE(alert.isNull() || !alert->isVisible()) << "Return answers it";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// An open alert whose text grows past the screen (more failures arrive) gives way as well, and
// keeps its texts whole again once they fit.
TEST_F(ScreenFittedAlertTest, AnOpenAlertWhoseTextGrowsPastTheScreenGivesWay)
{
    kept.style()->setTextSize(TextSizeStep::large);
    QPointer<QMessageBox> alert = openFittedAlert(window, fittedAlertFailureLines(1));
    ASSERT_TRUE(test::processEventsUntil([&] { return alert->isVisible(); }));
    const QSize oneLine = alert->size();

    setPlainInformativeText(*alert, fittedAlertFailureLines(60));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownFitted(*alert));
    auto* fitted = qobject_cast<ScreenFittedAlert*>(alert.data());
    ASSERT_NE(fitted, nullptr);
    ASSERT_NE(fitted->textArea(), nullptr);
    EXPECT_GT(fitted->textArea()->shortfall(), 0);
    EXPECT_EQ(alert->informativeText(), fittedAlertFailureLines(60));

    setPlainInformativeText(*alert, fittedAlertFailureLines(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(fitted->textArea(), nullptr) << "the message box's own layout again";
    EXPECT_EQ(alert->size(), oneLine);
    alert->close();
}

// An alert that fits is laid out exactly as the message box lays itself out.
TEST_F(ScreenFittedAlertTest, AnAlertThatFitsKeepsTheMessageBoxsOwnLayout)
{
    for (TextSizeStep step : {TextSizeStep::small, TextSizeStep::medium, TextSizeStep::large, TextSizeStep::extraLarge}) {
        SCOPED_TRACE(std::string(toString(step)));
        kept.style()->setTextSize(step);
        const QString lines = fittedAlertFailureLines(3);
        std::unique_ptr<QMessageBox> plain = openPlainMessageBox(window, lines);
        QPointer<QMessageBox> alert = openFittedAlert(window, lines);
        ASSERT_TRUE(test::processEventsUntil([&] { return plain->isVisible() && alert->isVisible(); }));
        QCoreApplication::processEvents();

        EXPECT_EQ(alert->size(), plain->size());
        EXPECT_EQ(alert->findChild<QScrollArea*>(), nullptr);
        for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel", "qt_msgbox_buttonbox"}) {
            SCOPED_TRACE(name);
            const auto* shown = alert->findChild<QWidget*>(QString::fromLatin1(name));
            const auto* before = plain->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(shown, nullptr);
            ASSERT_NE(before, nullptr);
            EXPECT_EQ(shown->geometry(), before->geometry());
            EXPECT_EQ(shown->parentWidget(), alert.data());
        }
        alert->close();
        plain->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Just after an alert shows, an X window manager may still report the size its window was made
// with (100 × 30) before the size the message box fixed. At that size every text would seem cut
// short: the alert keeps its own layout and its size, instead of moving its texts into a column
// a few pixels wide, thousands of pixels tall, its buttons far below the screen.
TEST_F(ScreenFittedAlertTest, AWindowSizeReportedBeforeTheAlertsOwnLeavesItsLayout)
{
    kept.style()->setTextSize(TextSizeStep::extraLarge);
    QPointer<QMessageBox> alert = openFittedAlert(window, fittedAlertFailureLines(2));
    ASSERT_TRUE(test::processEventsUntil([&] { return alert->isVisible(); }));
    QCoreApplication::processEvents();
    const QSize own = alert->size();
    ASSERT_EQ(alert->findChild<QScrollArea*>(), nullptr);

    // The window's first size, as the window system reports it back.
    QWindow* window = alert->windowHandle();
    ASSERT_NE(window, nullptr);
    window->resize(100, 30);
    ASSERT_TRUE(test::processEventsUntil([&] { return alert->width() == 100; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();

    EXPECT_EQ(alert->findChild<QScrollArea*>(), nullptr) << "the texts stay in the message box's layout";
    window->resize(own);
    ASSERT_TRUE(test::processEventsUntil([&] { return alert->size() == own; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(alert->size(), own);
    EXPECT_TRUE(shownFitted(*alert));
    alert->close();
}

}  // namespace
}  // namespace quessel
