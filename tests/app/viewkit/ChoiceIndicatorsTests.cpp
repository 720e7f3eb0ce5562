// The indicators of check boxes and radio buttons as the application's style paints them: a
// checked box or chosen radio is filled with the accent colour and carries a light mark, an empty
// one has a light outline, a disabled one is dimmed, and the keyboard focus rings it.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/PaletteQt.h"
#include "support/PictureColours.h"

namespace quessel {
namespace {

// Whether some pixel of `image` passes `test`.
bool pictureHasPixel(const QImage& image, const std::function<bool(const QColor&)>& test)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixelColor(x, y)))
                return true;
    return false;
}

// Whether a pixel of `image` is within `tolerance` of `color` in each channel.
bool pictureHasColour(const QImage& image, SRGBColor color, int tolerance)
{
    return pictureHasPixel(image, [&](const QColor& seen) { return test::isNearColour(seen, color, tolerance); });
}

// Whether some pixel has the accent's blue cast (however dimmed), which no grey has.
bool pictureHasAccentTint(const QImage& image)
{
    return pictureHasPixel(image, [](const QColor& seen) { return seen.blue() - seen.red() > 25; });
}

// Whether some pixel is a neutral mid-light grey (130 to 200): the outline of an empty indicator,
// which the dark fill and background, the light mark and its edges on the accent are not.
bool pictureHasLightGrey(const QImage& image)
{
    return pictureHasPixel(image, [](const QColor& seen) {
        const int lightest = std::max({seen.red(), seen.green(), seen.blue()});
        const int darkest = std::min({seen.red(), seen.green(), seen.blue()});
        return darkest >= 130 && lightest <= 200 && lightest - darkest <= 6;
    });
}

// The button without a label, at the medium text size's label font.
QImage indicatorPicture(QAbstractButton& button)
{
    button.setFont(fontOfLogicalSize(button.font(), 13 * 1.3, &button));
    button.resize(button.sizeHint());
    return button.grab().toImage();
}

struct IndicatorCase {
    std::string name;
    std::function<std::unique_ptr<QAbstractButton>()> make;
    bool accent;       // the full accent colour appears
    bool lightMark;    // the light check, dash or dot appears
    bool lightOutline; // the grey outline of an empty indicator appears
    bool tinted;       // some accent tint appears, however dimmed
};

std::unique_ptr<QAbstractButton> checkBoxIn(Qt::CheckState state, bool enabled = true)
{
    auto box = std::make_unique<QCheckBox>();
    box->setTristate(state == Qt::PartiallyChecked);
    box->setCheckState(state);
    box->setEnabled(enabled);
    return box;
}

std::unique_ptr<QAbstractButton> radioButtonIn(bool chosen, bool enabled = true)
{
    auto radio = std::make_unique<QRadioButton>();
    radio->setChecked(chosen);
    radio->setEnabled(enabled);
    return radio;
}

TEST(ChoiceIndicators, CheckedIsAccentWithALightMarkAndEmptyIsOutlined)
{
    const IndicatorCase cases[] = {
        {"empty check box", [] { return checkBoxIn(Qt::Unchecked); }, false, false, true, false},
        {"checked check box", [] { return checkBoxIn(Qt::Checked); }, true, true, false, true},
        {"partly checked box", [] { return checkBoxIn(Qt::PartiallyChecked); }, true, true, false, true},
        {"disabled checked box", [] { return checkBoxIn(Qt::Checked, false); }, false, false, false, true},
        {"disabled empty box", [] { return checkBoxIn(Qt::Unchecked, false); }, false, false, false, false},
        {"empty radio", [] { return radioButtonIn(false); }, false, false, true, false},
        {"chosen radio", [] { return radioButtonIn(true); }, true, true, false, true},
        {"disabled chosen radio", [] { return radioButtonIn(true, false); }, false, false, false, true},
    };
    for (const IndicatorCase& row : cases) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<QAbstractButton> button = row.make();
        const QImage picture = indicatorPicture(*button);
        EXPECT_EQ(pictureHasColour(picture, Palette::accent, 6), row.accent);
        EXPECT_EQ(pictureHasColour(picture, Palette::textPrimary, 6), row.lightMark);
        EXPECT_EQ(pictureHasLightGrey(picture), row.lightOutline);
        EXPECT_EQ(pictureHasAccentTint(picture), row.tinted);
    }
}

// The Fusion focus frame is faint; the focused indicator has a ring of the light accent.
TEST(ChoiceIndicators, TheKeyboardFocusRingsTheIndicator)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QCheckBox;
    auto* second = new QRadioButton;
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());

    EXPECT_TRUE(pictureHasColour(second->grab().toImage(), Palette::accentLight, 6));
    EXPECT_FALSE(pictureHasColour(first->grab().toImage(), Palette::accentLight, 6));
}

}  // namespace
}  // namespace quessel
