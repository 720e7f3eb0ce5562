// The masking panel's name dialogs (Rename Mask, Name This Person) at the program's text size:
// their message, field and buttons in the regular font of that size, not the desktop's own, and
// every button at least 28·s high.
#include <cmath>
#include <memory>
#include <string>

#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/masking/MaskRenameDialog.h"
#include "app/masking/PersonNameDialog.h"
#include "app/viewkit/ControlMetrics.h"
#include "shell/StyleTextSizeKept.h"

namespace quessel {
namespace {

// Opens both dialogs at two text size steps and checks the labels, line edits and push buttons
// found below each one against the metrics of that step. The step is set on the style before the
// dialogs are built, so each round works with new dialogs, not with ones that were open during the
// change.
TEST(NameDialogs, TheirTextsAndButtonsTakeTheProgramsTextSize)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    for (const TextSizeStep step : {TextSizeStep::medium, TextSizeStep::extraLarge}) {
        SCOPED_TRACE(std::string(toString(step)));
        kept.style()->setTextSize(step);
        const ControlMetrics metrics = controlMetrics(step);
        std::unique_ptr<QDialog> dialogs[] = {std::make_unique<MaskRenameDialog>("Sky", nullptr),
                                              std::make_unique<PersonNameDialog>("Ann", true, nullptr)};
        for (const std::unique_ptr<QDialog>& dialog : dialogs) {
            SCOPED_TRACE(dialog->objectName().toStdString());
            dialog->show();
            // Runs the posted polish and layout events, since the fonts and heights read below are
            // those of a laid-out dialog.
            QApplication::processEvents();
            int texts = 0;
            for (QWidget* part : dialog->findChildren<QWidget*>()) {
                const bool showsText =
                    qobject_cast<QLabel*>(part) || qobject_cast<QLineEdit*>(part) || qobject_cast<QPushButton*>(part);
                if (!showsText)
                    continue;
                ++texts;
                // QFontInfo gives the size of the font in use; QFont::pixelSize() would be -1 for
                // a font set in points.
                EXPECT_NEAR(QFontInfo(part->font()).pixelSize(), metrics.labelFontSize, 1.0)
                    << part->metaObject()->className();
                if (auto* button = qobject_cast<QPushButton*>(part)) {
                    EXPECT_GE(button->height(), int(std::lround(metrics.minimumControlHeight)))
                        << button->text().toStdString();
                }
            }
            // Without this floor the loop would also pass on a dialog in which it recognised no
            // text at all.
            EXPECT_GE(texts, 5) << "the message, the field's label, the field and two buttons";
            dialog->close();
        }
    }
}

}  // namespace
}  // namespace quessel
