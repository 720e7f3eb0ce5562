// A one-line label cut short with an ellipsis: at every width it is given, what it shows fits
// that width as its font measures it, so the label's edge never cuts into the text. Qt's own
// elision gives back a text a pixel or two too wide at some widths (the semibold, spaced header
// titles of the inspector at 15 pixels in 184, for one).
#include <gtest/gtest.h>

#include <cmath>

#include <QFontMetricsF>
#include <QGuiApplication>

#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/ElidedLabel.h"

namespace quessel {
namespace {

TEST(ElidedLabel, WhatItShowsFitsEveryWidthItIsGiven)
{
    const QString whole = QStringLiteral("MASKING WORKSPACE");
    for (const double pixels : {11.5, 13.0, 15.0, 17.5}) {
        SCOPED_TRACE(pixels);
        ElidedLabel label(whole);
        QFont font = fontOfLogicalSize(QGuiApplication::font(), pixels, &label);
        font.setWeight(QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        label.setFont(font);
        label.setContentsMargins(0, 0, 0, 0);
        const QFontMetricsF metrics(label.font());
        const int wholeWidth = static_cast<int>(std::ceil(metrics.horizontalAdvance(whole)));
        label.show();
        for (int width = 1; width <= wholeWidth + 2; ++width) {
            label.resize(width, 30);
            ASSERT_EQ(label.contentsRect().width(), width);
            const QString shown = label.text();
            ASSERT_LE(metrics.horizontalAdvance(shown), width) << width << " '" << shown.toStdString() << "'";
            if (width >= wholeWidth) {
                EXPECT_EQ(shown, whole) << width;
            } else if (!shown.isEmpty()) {
                ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << width << " '" << shown.toStdString() << "'";
                EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << width << " '" << shown.toStdString() << "'";
            }
        }
        EXPECT_EQ(label.fullText(), whole);
    }
}

// The spaces a cut leaves before its ellipsis go, wherever the cut is; the rest of the text, a
// first character and an ellipsis of the text's own stay.
TEST(ElidedLabel, NoSpaceStaysBeforeACutsEllipsis)
{
    const QString e(QChar(0x2026));
    struct Case {
        const char* what;
        QString whole;
        QString shown;
        QString kept;
    };
    const Case cases[] = {
        {"at the end, after a space", "trees by the lake", "trees by the " + e, "trees by the" + e},
        {"at the end, after spaces", "trees by  the lake", "trees by  " + e, "trees by" + e},
        {"in the middle", "Portra 400 roll 6", "Portra " + e + "ll 6", "Portra" + e + "ll 6"},
        {"inside a word", "trees by the lake", "trees by the la" + e, "trees by the la" + e},
        {"the whole text", "trees by the " + e, "trees by the " + e, "trees by the " + e},
        {"an ellipsis of the text's own", "Wait " + e + " for it", "Wait " + e + " " + e, "Wait " + e + e},
        {"the first character stays", " lake", " " + e, " " + e},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withoutSpaceBeforeEllipsis(c.whole, c.shown).toStdString(), c.kept.toStdString()) << c.what;
}

}  // namespace
}  // namespace quessel
