// The colour grade wheel as a widget: the drawn ring agrees with what a press writes, a drag is
// one editing bracket that writes on every move, the double-click reset, a disabled wheel, the
// readout and what the disc tells assistive technology.

#include <QAccessible>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/viewkit/ColorGradeWheel.h"
#include "app/viewkit/ColorGradeWheelDisc.h"
#include "app/viewkit/InspectorMetrics.h"

namespace quessel {
namespace {

// Two numbers the wheel is bound to, and everything the wheel told its owner, in order.
struct WheelOwner {
    double hue = 0;
    double amount = 0;
    std::vector<std::string> told;

    // The two functions hold a pointer to this owner and read the field at the time of the call,
    // so the owner must outlive the wheel. The tests declare it before the wheel for that order of
    // destruction.
    DoubleBinding hueBinding()
    {
        return {[this] { return hue; }, [this](double value) {
                    hue = value;
                    told.push_back("hue");
                }};
    }
    DoubleBinding amountBinding()
    {
        return {[this] { return amount; }, [this](double value) {
                    amount = value;
                    told.push_back("amount");
                }};
    }
    // Logged in the same list as the writes, so that a test can see which writes fall inside the
    // bracket and that each begin has its end.
    std::function<void(bool)> editing()
    {
        return [this](bool began) { told.push_back(began ? "begin" : "end"); };
    }
    // Stores both numbers but logs one word, which tells its calls apart from writes through the
    // two bindings.
    std::function<void(double, double)> writer()
    {
        return [this](double h, double a) {
            hue = h;
            amount = a;
            told.push_back("write");
        };
    }
};

// A point `distance` points from the disc's centre in the direction `degrees` counter-clockwise
// from 3 o'clock.
QPoint atAngle(const ColorGradeWheelDisc& disc, double degrees, double distance)
{
    const double radians = degrees * M_PI / 180;
    const double c = disc.diameter() / 2;
    // Subtracts the sine because widget y grows downwards, and rounds to the nearest whole pixel.
    // On a disc of 168, 90 degrees at distance 80 is (84, 4).
    return {int(std::lround(c + distance * std::cos(radians))), int(std::lround(c - distance * std::sin(radians)))};
}

std::vector<std::string> told(std::initializer_list<const char*> names)
{
    return {names.begin(), names.end()};
}

TEST(ColorGradeWheel, TheDrawnRingShowsTheHueAPressThereWrites)
{
    WheelOwner owner;
    ColorGradeWheel wheel("Midtones", owner.hueBinding(), owner.amountBinding(), 168);
    wheel.show();
    ColorGradeWheelDisc& disc = wheel.disc();
    // Grabbed before the first press, so nothing the presses write can change the pixels compared
    // below.
    const QImage drawn = disc.grab().toImage();
    // On a disc of 168 this is 80, past the full-strength radius of 72.24 but still inside the
    // rim, where a press is taken.
    const double justInside = disc.diameter() / 2 - 4;
    // Above, left of and below the centre: a mirrored ring would show 270 above and 90 below.
    for (const double direction : {90.0, 180.0, 270.0}) {
        const QPoint probe = atAngle(disc, direction, justInside);
        QTest::mouseClick(&disc, Qt::LeftButton, {}, probe);
        const double written = owner.hue;
        EXPECT_NEAR(written, direction, 2) << direction;
        const QColor colour = drawn.pixelColor(probe);
        // A grey pixel has no hue in Qt (hsvHueF gives -1), so the colour must be strong before
        // its hue is compared.
        EXPECT_GT(colour.hsvSaturationF(), 0.5) << direction;
        double drawnHue = colour.hsvHueF() * 360;
        // Takes the short way round the circle: 359 against 1 differs by 2, not 358. A mirrored
        // ring would be 180 off above the centre and fail.
        const double difference = std::remainder(drawnHue - written, 360.0);
        EXPECT_LT(std::abs(difference), 12) << "pressed at " << direction << "°, wrote " << written << ", drawn "
                                            << drawnHue;
    }
    // The centre is the grey the ring fades into.
    const QColor centre = drawn.pixelColor(int(disc.diameter() / 2), int(disc.diameter() / 2));
    EXPECT_LT(centre.hsvSaturationF(), 0.05);
}

TEST(ColorGradeWheel, TheRingIsKeptForEachDiameterAndPixelRatio)
{
    ColorGradeRingLayer layer;
    const QImage& small = layer.image(100, 1);
    // The QImage's own address would not reveal a redraw into the same object, so the address of
    // its pixels is kept as well.
    const uchar* smallPixels = small.constBits();
    EXPECT_EQ(small.size(), QSize(100, 100));
    const QImage& sharp = layer.image(100, 2);
    EXPECT_EQ(sharp.size(), QSize(200, 200));
    EXPECT_EQ(sharp.devicePixelRatio(), 2);
    // A fractional diameter takes the next whole pixel: 110.4 needs 111.
    EXPECT_EQ(layer.image(110.4, 1).size(), QSize(111, 111));
    // Asked again, each comes back as it was kept, drawn once.
    EXPECT_EQ(&layer.image(100, 1), &small);
    EXPECT_EQ(layer.image(100, 1).constBits(), smallPixels);
    EXPECT_EQ(&layer.image(100, 2), &sharp);

    // Many sizes (a narrow column being resized): only the latest are kept, the oldest go first.
    for (int diameter = 120; diameter < 120 + int(ColorGradeRingLayer::keptSizes); ++diameter)
        layer.image(diameter, 1);
    // The loop asked for exactly keptSizes new diameters, which pushes out both images of diameter
    // 100, so `small` and `sharp` must not be used from here on.
    EXPECT_EQ(layer.keptCount(), ColorGradeRingLayer::keptSizes);
    const QImage& again = layer.image(100, 1);  // drawn anew
    EXPECT_EQ(again.size(), QSize(100, 100));
    EXPECT_EQ(layer.keptCount(), ColorGradeRingLayer::keptSizes);
}

TEST(ColorGradeWheel, TheSizeAtADiameterIsTheSizeItAsksForThere)
{
    WheelOwner owner;
    ColorGradeWheel wheel("Highlights", owner.hueBinding(), owner.amountBinding(), 168, owner.editing());
    for (const double diameter : {168.0, 110.4, 40.0, 10.0}) {
        // Asked before setDiameter, so from the second round on sizeAt has to work out the size
        // while the wheel still has another diameter.
        const QSize expected = wheel.sizeAt(diameter);
        wheel.setDiameter(diameter);
        EXPECT_EQ(wheel.sizeHint(), expected) << diameter;
    }
    EXPECT_GE(wheel.sizeAt(0).width(), wheel.titleLabel().sizeHint().width()) << "never narrower than its title";
}

TEST(ColorGradeWheel, ADragIsOneBracketThatWritesHueThenAmountOnEveryMove)
{
    WheelOwner owner;
    ColorGradeWheel wheel("Shadows", owner.hueBinding(), owner.amountBinding(), 100, owner.editing());
    wheel.show();
    ColorGradeWheelDisc& disc = wheel.disc();

    QTest::mousePress(&disc, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(owner.told, told({"begin", "hue", "amount"}));
    EXPECT_EQ(owner.hue, 0);
    EXPECT_EQ(owner.amount, 0);
    EXPECT_TRUE(disc.isEditing());
    QTest::mouseMove(&disc, QPoint(50, 28));  // 22 above: hue 90, about half strength
    QTest::mouseMove(&disc, QPoint(50, 28));  // the same point writes again
    EXPECT_NEAR(owner.hue, 90, 1e-9);
    EXPECT_NEAR(owner.amount, 22 / 43.0 * 100, 1e-9);
    QTest::mouseMove(&disc, QPoint(-200, 50));  // far outside: full strength, still following
    EXPECT_NEAR(owner.hue, 180, 1e-9);
    EXPECT_EQ(owner.amount, 100);
    QTest::mouseRelease(&disc, Qt::LeftButton, {}, QPoint(-200, 50));
    // Four pairs for one press and three moves: the release closes the bracket without writing.
    EXPECT_EQ(owner.told, told({"begin", "hue", "amount", "hue", "amount", "hue", "amount", "hue", "amount", "end"}));
    EXPECT_FALSE(disc.isEditing());
    EXPECT_EQ(wheel.readout().text(), "100");
}

// Given a writer, a drag calls it instead of the bindings' setters, so the owner gets hue and
// amount together and does not pass through a new hue with the old amount.
TEST(ColorGradeWheel, AWriterTakesEachMoveInOneCallAndTheBindingsAreNotWritten)
{
    WheelOwner owner;
    ColorGradeWheel wheel("Highlights", owner.hueBinding(), owner.amountBinding(), 100, owner.editing(),
                          owner.writer());
    wheel.show();
    ColorGradeWheelDisc& disc = wheel.disc();
    QTest::mousePress(&disc, Qt::LeftButton, {}, QPoint(50, 93));
    QTest::mouseMove(&disc, QPoint(60, 93));
    QTest::mouseRelease(&disc, Qt::LeftButton, {}, QPoint(60, 93));
    EXPECT_EQ(owner.told, told({"begin", "write", "write", "end"}));
    // The move ends 10 right of and 43 below the centre: atan2(43, 10) is about 76.9 degrees, so
    // the hue is about 283.1. The distance of 44.1 exceeds 43, which gives exactly 100.
    EXPECT_NEAR(owner.hue, 360 - std::atan2(43, 10) * 180 / M_PI, 1e-9);
    EXPECT_EQ(owner.amount, 100);
}

TEST(ColorGradeWheel, ABracketClosesOnceWhenTheWheelIsHiddenOrDisabledMidDrag)
{
    for (const bool hide : {true, false}) {
        WheelOwner owner;
        ColorGradeWheel wheel("Shadows", owner.hueBinding(), owner.amountBinding(), 100, owner.editing(),
                              owner.writer());
        wheel.show();
        ColorGradeWheelDisc& disc = wheel.disc();
        QTest::mousePress(&disc, Qt::LeftButton, {}, QPoint(40, 40));
        if (hide)
            wheel.hide();
        else
            wheel.setEnabled(false);
        // Hiding or disabling has already closed the bracket, so this move must not write and the
        // release must not log a second end.
        QTest::mouseMove(&disc, QPoint(30, 30));
        QTest::mouseRelease(&disc, Qt::LeftButton, {}, QPoint(30, 30));
        EXPECT_EQ(owner.told, told({"begin", "write", "end"})) << (hide ? "hidden" : "disabled");
    }

    // The owner sits outside the inner scope because the wheel still calls its editing function
    // while being destroyed, and the log is read afterwards.
    WheelOwner owner;
    {
        ColorGradeWheel wheel("Shadows", owner.hueBinding(), owner.amountBinding(), 100, owner.editing());
        wheel.show();
        QTest::mousePress(&wheel.disc(), Qt::LeftButton, {}, QPoint(40, 40));
    }
    EXPECT_EQ(owner.told, told({"begin", "hue", "amount", "end"})) << "destroyed mid-drag";
}

TEST(ColorGradeWheel, ADoubleClickSetsTheAmountToZeroAloneAfterItsPressesWrote)
{
    WheelOwner owner;
    ColorGradeWheel wheel("Midtones", owner.hueBinding(), owner.amountBinding(), 100, owner.editing(),
                          owner.writer());
    wheel.show();
    ColorGradeWheelDisc& disc = wheel.disc();
    const QPoint left(29, 50);  // 21 left of the centre
    QTest::mousePress(&disc, Qt::LeftButton, {}, left);
    QTest::mouseRelease(&disc, Qt::LeftButton, {}, left);
    // In the log the reset follows the second end, so it waits for the release. That is what lets
    // a move after the double-click turn it into a drag, as the second half of the test shows.
    QTest::mouseDClick(&disc, Qt::LeftButton, {}, left);
    QTest::mouseRelease(&disc, Qt::LeftButton, {}, left);
    // Each press drags like any other; the double-click itself writes the amount binding only,
    // outside any bracket and without the writer.
    EXPECT_EQ(owner.told, told({"begin", "write", "end", "begin", "write", "end", "amount"}));
    // The reset leaves the hue where the presses put it; only the strength is lost.
    EXPECT_NEAR(owner.hue, 180, 1e-9);
    EXPECT_EQ(owner.amount, 0);
    EXPECT_EQ(wheel.readout().text(), "0");

    // A second press that moves away is a drag, not a reset.
    owner.told.clear();
    QTest::mousePress(&disc, Qt::LeftButton, {}, left);
    QTest::mouseRelease(&disc, Qt::LeftButton, {}, left);
    QTest::mouseDClick(&disc, Qt::LeftButton, {}, left);
    QTest::mouseMove(&disc, QPoint(50, 10));
    QTest::mouseRelease(&disc, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(owner.told, told({"begin", "write", "end", "begin", "write", "write", "end"}));
    EXPECT_EQ(owner.amount, 40 / 43.0 * 100);
}

TEST(ColorGradeWheel, PressesOutsideTheCircleAndOnADisabledWheelDoNothing)
{
    WheelOwner owner;
    owner.hue = 30;
    owner.amount = 40;
    ColorGradeWheel wheel("Global", owner.hueBinding(), owner.amountBinding(), 100, owner.editing());
    wheel.show();
    ColorGradeWheelDisc& disc = wheel.disc();
    EXPECT_EQ(wheel.drawnOpacity(), 1);
    // The corner is about 66.5 from the centre, outside the radius of 50, so not even a bracket
    // opens.
    QTest::mouseClick(&disc, Qt::LeftButton, {}, QPoint(3, 3));  // a corner of the square
    EXPECT_TRUE(owner.told.empty());

    wheel.setEnabled(false);
    EXPECT_DOUBLE_EQ(wheel.drawnOpacity(), 0.7);
    // This point lies inside the circle, so only the disabled state can stop it.
    QTest::mouseClick(&disc, Qt::LeftButton, {}, QPoint(50, 20));
    QTest::mouseDClick(&disc, Qt::LeftButton, {}, QPoint(50, 20));
    QTest::mouseRelease(&disc, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_TRUE(owner.told.empty());
    EXPECT_EQ(owner.hue, 30);
    EXPECT_EQ(owner.amount, 40);

    // The whole stack is drawn faded: the opaque grey centre of the disc lets the background
    // through.
    const QPoint centre = disc.mapTo(&wheel, QPoint(50, 50));
    // Alpha is stored in 8 bits, so 0.7 comes back as a nearby step such as 178 / 255 = 0.698;
    // hence the tolerance.
    EXPECT_NEAR(wheel.grab().toImage().pixelColor(centre).alphaF(), 0.7, 0.02);
    wheel.setEnabled(true);
    EXPECT_EQ(wheel.drawnOpacity(), 1);
    EXPECT_EQ(wheel.grab().toImage().pixelColor(centre).alpha(), 255);
}

TEST(ColorGradeWheel, TheReadoutAndWhatTheDiscTellsAssistiveTechnology)
{
    WheelOwner owner;
    owner.hue = 359.6;
    owner.amount = 12.5;
    ColorGradeWheel wheel("Shadows", owner.hueBinding(), owner.amountBinding(), 100);
    wheel.show();
    ColorGradeWheelDisc& disc = wheel.disc();
    // Qt owns the interface, so the test does not delete it, and the same pointer is asked again
    // after the refreshes.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&disc);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Shadows color grading wheel");
    EXPECT_EQ(accessible->text(QAccessible::Value), "360 degrees, 13 percent");
    EXPECT_EQ(disc.toolTip(), "Drag to choose shadows hue and strength; double-click to reset");
    EXPECT_EQ(wheel.titleLabel().text(), "Shadows");
    // The readout rounds the same 12.5 differently from the accessibility value: it shows 12 where
    // assistive technology is told 13.
    EXPECT_EQ(wheel.readout().text(), "12");

    struct Case {
        double amount;
        const char* text;
        QColor colour;
    };
    const Case cases[] = {{0, "0", QColor(172, 172, 172)}, {0.4, "0", QColor(224, 224, 224)},
                          {40, "40", QColor(224, 224, 224)}};
    for (const Case& c : cases) {
        owner.amount = c.amount;
        // The field was changed directly, not through the binding's setter, so the wheel has to be
        // told to read its bindings again.
        wheel.refresh();
        EXPECT_EQ(wheel.readout().text(), c.text) << c.amount;
        EXPECT_EQ(wheel.readout().palette().color(QPalette::WindowText), c.colour) << c.amount;
    }
    owner.hue = 30;
    wheel.refresh();
    // The 40 percent is left over from the last row of the table.
    EXPECT_EQ(accessible->text(QAccessible::Value), "30 degrees, 40 percent");
}

}  // namespace
}  // namespace quessel
