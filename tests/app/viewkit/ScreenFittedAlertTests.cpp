// Alerts on the screen they open on (the offscreen platform's): one whose texts are taller than
// the screen's available area keeps its frame inside it, its texts scrolling in an area and its
// buttons in view, answered by Return and Escape as before; one that fits keeps the message
// box's own layout, at every text size.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/viewkit/AlertBox.h"
#include "app/viewkit/AlertTextArea.h"
#include "app/viewkit/ScreenFittedAlert.h"
#include "shell/StyleTextSizeKept.h"
#include "shell/WholeOnScreen.h"
#include "support/QtEvents.h"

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
        auto* informative = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(informative, nullptr);
        QScrollArea* scrolling = fittedAlertEnclosingScrollArea(*informative);
        ASSERT_NE(scrolling, nullptr) << "the texts are in a scrolling area";
        EXPECT_TRUE(scrolling->isVisible());
        EXPECT_GT(scrolling->verticalScrollBar()->maximum(), 0) << "the end of the list is there to scroll to";
        EXPECT_TRUE(scrolling->verticalScrollBar()->isVisible());
        EXPECT_EQ(informative->text(), lines);
        // The area draws no background of its own: beside the texts, before the scroll bar,
        // the alert's own colour shows.
        const QImage picture = alert->grab().toImage();
        const QWidget* viewport = scrolling->viewport();
        const QPoint beside = viewport->mapTo(alert.data(), QPoint(viewport->width() - 2, viewport->height() / 2));
        EXPECT_EQ(picture.pixelColor(beside * picture.devicePixelRatio()), alert->palette().color(QPalette::Window));

        // The last line can be brought into view.
        scrolling->verticalScrollBar()->setValue(scrolling->verticalScrollBar()->maximum());
        const QPoint end = informative->mapTo(scrolling->viewport(), QPoint(0, informative->height() - 1));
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

}  // namespace
}  // namespace quessel
