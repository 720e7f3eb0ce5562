// The colour grading controls over ten plain numbers: the Adjust picker with its five
// segments, the overview and focused layouts at every text size, the global note, the Blending
// and Balance rows in every focus, the editing callback on wheels and rows, and the writes of a
// wheel with and without a writer.

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/viewkit/ColorGradeWheel.h"
#include "app/viewkit/ColorGradeWheelDisc.h"
#include "app/viewkit/ColorGradingControls.h"
#include "app/viewkit/SegmentedPicker.h"
#include "app/viewkit/SliderRow.h"
#include "app/viewkit/SliderValueBox.h"
#include "app/viewkit/TrackSlider.h"
#include "app/viewkit/QuesselStyle.h"

namespace quessel {
namespace {

using C = ColorGradeWheelChannel;
using F = ColorGradingFocus;

// Ten numbers at their defaults, and the names of the writes and brackets in order.
struct GradeOwner {
    // Two slots per channel, the hue at twice the channel's index and the amount right after it,
    // so highlights, index 2, live in wheels[4] and wheels[5].
    std::array<double, 8> wheels{};
    double blending = 50;
    double balance = 0;
    // The bindings, the editing callback and the writer all append here, so one comparison checks
    // both what was written and where it fell between "begin" and "end".
    std::vector<std::string> told;

    // The closures hold `value` by reference and the setter also holds this owner, so the owner
    // must stay in place and outlive whatever uses the binding.
    DoubleBinding number(double& value, std::string name)
    {
        // The name is copied into the setter because the parameter is gone by the time a write
        // comes.
        return {[&value] { return value; }, [this, &value, name](double written) {
                    value = written;
                    told.push_back(name);
                }};
    }
    ColorGradingBindings bindings()
    {
        ColorGradingBindings made;
        // These names must stand in the order of the channel values: this loop finds the slots by
        // position, while the writer finds them from the channel.
        const char* names[] = {"shadows", "midtones", "highlights", "global"};
        for (std::size_t at = 0; at < 4; ++at)
            made.wheels[at] = {number(wheels[2 * at], std::string(names[at]) + " hue"),
                               number(wheels[2 * at + 1], std::string(names[at]) + " amount")};
        made.blending = number(blending, "blending");
        made.balance = number(balance, "balance");
        return made;
    }
    std::function<void(bool)> editing()
    {
        return [this](bool began) { told.push_back(began ? "begin" : "end"); };
    }
    ColorGradeWheelWriter writer()
    {
        // Both numbers change but one entry is logged, "write 2" for highlights. The two bindings
        // log two entries for the same move, which tells the two paths apart.
        return [this](C channel, double hue, double amount) {
            wheels[2 * std::size_t(channel)] = hue;
            wheels[2 * std::size_t(channel) + 1] = amount;
            told.push_back("write " + std::to_string(int(channel)));
        };
    }
};

// Qt counts a widget as visible only when its ancestors are too, so the controls must have been
// shown first, as make() does. The result keeps the order of colorGradeWheelChannels, and callers
// compare that order as well.
std::vector<C> visibleWheels(const ColorGradingControls& controls)
{
    std::vector<C> shown;
    for (C channel : colorGradeWheelChannels)
        if (controls.wheel(channel).isVisible())
            shown.push_back(channel);
    return shown;
}

// The focus value doubles as the segment index, so the enumerators and the segments must keep the
// same order.
void choose(ColorGradingControls& controls, F focus)
{
    QTest::mouseClick(&controls.focusPicker().segment(int(focus)), Qt::LeftButton);
}

class ColorGradingControlsTest : public ::testing::Test {
protected:
    // Each call builds new controls on the same owner, so numbers and log entries carry over
    // between instances within one test. Without a writer the controls get an empty function and
    // have only the bindings to write through.
    std::unique_ptr<ColorGradingControls> make(bool withWriter = true)
    {
        auto controls = std::make_unique<ColorGradingControls>(owner.bindings(), owner.editing(),
                                                               withWriter ? owner.writer() : ColorGradeWheelWriter{},
                                                               nullptr);
        controls->resize(300, controls->sizeHint().height());
        controls->show();
        return controls;
    }

    // As a member of the fixture it outlives the controls a test holds in a local, whose callbacks
    // point into it.
    GradeOwner owner;
};

TEST_F(ColorGradingControlsTest, ThePickerHasFiveSegmentsAndCarriesTheHelpOfTheSelectedOne)
{
    auto controls = make();
    EXPECT_EQ(controls->adjustLabel().text(), "Adjust");
    SegmentedPicker& picker = controls->focusPicker();
    ASSERT_EQ(picker.count(), 5);
    struct Segment {
        F focus;
        const char* label;
        const char* help;
    };
    const Segment segments[] = {
        {F::overview, "3-Way", "Show the three tonal wheels together"},
        {F::shadows, "S", "Focus the Shadows wheel"},
        {F::midtones, "M", "Focus the Midtones wheel"},
        {F::highlights, "H", "Focus the Highlights wheel"},
        {F::global, "Global", "Focus the Global wheel"},
    };
    // Read before the first click, so this is the state the constructor leaves.
    EXPECT_EQ(picker.currentIndex(), 0) << "a new instance starts at 3-Way";
    EXPECT_EQ(picker.toolTip(), "Show the three tonal wheels together");
    for (const Segment& segment : segments) {
        EXPECT_EQ(picker.segment(int(segment.focus)).text(), segment.label);
        EXPECT_EQ(picker.segment(int(segment.focus)).toolTip(), segment.help);
    }
    // The walk leaves 3-Way first and comes back to it last, so 3-Way is also checked as the
    // result of a click and not only as the starting state.
    for (const Segment& segment : {segments[4], segments[2], segments[0]}) {
        choose(*controls, segment.focus);
        EXPECT_EQ(controls->gradingFocus(), segment.focus) << segment.label;
        EXPECT_EQ(picker.currentIndex(), int(segment.focus)) << segment.label;
        EXPECT_EQ(picker.toolTip(), segment.help) << segment.label;
    }
    EXPECT_TRUE(owner.told.empty()) << "switching the focus writes nothing";

    // Another instance starts at 3-Way whatever an earlier one showed.
    choose(*controls, F::global);
    // The first instance is still alive and set to Global here, so a focus kept in shared state
    // would show up in the second.
    auto another = make();
    EXPECT_EQ(another->gradingFocus(), F::overview);
    EXPECT_EQ(another->focusPicker().currentIndex(), 0);
}

TEST_F(ColorGradingControlsTest, EachFocusShowsItsWheelsTheNoteOnlyForGlobalAndBothRowsAlways)
{
    auto controls = make();
    struct Case {
        F focus;
        std::vector<C> wheels;
        bool note;
    };
    const Case cases[] = {
        {F::overview, {C::shadows, C::midtones, C::highlights}, false},
        {F::shadows, {C::shadows}, false},
        {F::midtones, {C::midtones}, false},
        {F::highlights, {C::highlights}, false},
        {F::global, {C::global}, true},
    };
    // One instance passes through the cases in turn, so each step also proves that the wheels of
    // the step before are hidden again; the note, for instance, must appear only at the last one.
    for (const Case& c : cases) {
        choose(*controls, c.focus);
        const std::string what(colorGradingFocusChoice(c.focus).rawValue);
        EXPECT_EQ(visibleWheels(*controls), c.wheels) << what;
        EXPECT_EQ(controls->globalNote().isVisible(), c.note) << what;
        EXPECT_EQ(controls->globalNote().text(),
                  "Global grades the full tonal range and is independent of Blending and Balance.");
        for (SliderRow* row : {&controls->blendingRow(), &controls->balanceRow()}) {
            EXPECT_TRUE(row->isVisible()) << what;
            EXPECT_TRUE(row->isEnabled()) << what;
        }
        EXPECT_EQ(controls->blendingRow().toolTip(),
                  "Softens or tightens the transitions between Shadows, Midtones, and Highlights; Global is unchanged");
        EXPECT_EQ(controls->balanceRow().toolTip(),
                  "Shifts the tonal-wheel range toward shadows or highlights; Global is unchanged");
    }
    EXPECT_EQ(controls->wheel(C::global).title(), "Global");
}

TEST_F(ColorGradingControlsTest, TheLayoutsAndTheirDiametersAtEveryTextSize)
{
    QuesselStyle* style = QuesselStyle::ofApplication();
    ASSERT_NE(style, nullptr);
    // The text size belongs to the application-wide style, so it is saved here and put back at the
    // end; otherwise later tests would run at extra large.
    const TextSizeStep before = style->textSize();
    struct Case {
        TextSizeStep size;
        double midtones, tonal, focused;
    };
    // Each column is one base size times the step's scale: 110, 96 and 168 points. At small, 1.15,
    // that gives 126.5, 110.4 and 193.2; at extra large, 1.75, it gives 192.5, 168 and 294.
    const Case cases[] = {
        {TextSizeStep::small, 126.5, 110.4, 193.2},
        {TextSizeStep::medium, 143, 124.8, 218.4},
        {TextSizeStep::large, 165, 144, 252},
        {TextSizeStep::extraLarge, 192.5, 168, 294},
    };
    for (const Case& c : cases) {
        style->setTextSize(c.size);
        auto controls = make();
        // The 300 points from make() are too narrow for the extra large pair, which needs 2 × 168
        // plus three spaces of 8, or 360. At 420 the full diameters can be expected.
        controls->resize(420, controls->sizeHint().height());
        // Layout changes are delivered as posted events, so they are run before any geometry is
        // read.
        QCoreApplication::processEvents();
        const auto& mid = controls->wheel(C::midtones);
        const auto& shadows = controls->wheel(C::shadows);
        const auto& highlights = controls->wheel(C::highlights);
        EXPECT_DOUBLE_EQ(mid.diameter(), c.midtones);
        EXPECT_DOUBLE_EQ(shadows.diameter(), c.tonal);
        EXPECT_DOUBLE_EQ(highlights.diameter(), c.tonal);
        // The midtones wheel centred above; shadows left of highlights in one row below.
        EXPECT_LE(mid.geometry().bottom(), shadows.geometry().top());
        EXPECT_EQ(shadows.geometry().top(), highlights.geometry().top());
        EXPECT_LT(shadows.geometry().right(), highlights.geometry().left());
        // Equal room on both sides of the midtones wheel, and in the three gaps below.
        const int width = mid.parentWidget()->width();
        // Positions are relative to the parent, so this distance to the right edge holds only for
        // wheels that share the midtones wheel's parent.
        const auto roomRight = [width](const QWidget& wheel) { return width - wheel.geometry().x() - wheel.width(); };
        // One pixel of slack, because whole-pixel positions cannot split an odd remainder evenly.
        EXPECT_NEAR(mid.x(), roomRight(mid), 1);
        EXPECT_NEAR(shadows.x(), roomRight(highlights), 1);
        EXPECT_NEAR(shadows.x(), highlights.x() - shadows.x() - shadows.width(), 1);

        // One tonal wheel and the global wheel stand for the focused layout, which gives both the
        // same diameter.
        for (F focus : {F::shadows, F::global}) {
            choose(*controls, focus);
            const ColorGradeWheel& focused = controls->wheel(focus == F::shadows ? C::shadows : C::global);
            EXPECT_DOUBLE_EQ(focused.diameter(), c.focused);
            // The disc widget may be wider than the circle it draws but not narrower, or the
            // circle would be cut off.
            EXPECT_GE(focused.disc().width(), c.focused);
            EXPECT_NEAR(focused.x(), focused.parentWidget()->width() - focused.x() - focused.width(), 1);
        }
    }
    style->setTextSize(before);
}

// The fit is a plain function of focus, channel, scale and row width, so it is tested without
// building any widget.
TEST(ColorGradingWheelFit, TheSpecifiedDiameterWhereItFitsElseWhatTheRowLeaves)
{
    struct Case {
        const char* what;
        double scale;
        F focus;
        C channel;
        double rowWidth;
        double diameter;
    };
    // A pair gets (row − 24) / 2 each and a single wheel gets row − 16, rounded down to a whole
    // point and not below zero, but only where the specified diameter does not fit. A 359-point
    // row leaves 167.5, so 167; a 150.5-point row leaves 134.5, so 134; a 10-point row would go
    // negative and gives 0. Sizes that fit keep their fraction, as 110.4 and 192.5 do.
    const Case cases[] = {
        {"small: the overview pair fits", 1.15, F::overview, C::shadows, 332, 110.4},
        {"large: the pair, 2 × 144 and three spaces of 8, fits", 1.5, F::overview, C::highlights, 312, 144},
        {"extra large: the pair exactly fits", 1.75, F::overview, C::shadows, 360, 168},
        {"extra large: the pair one point short gives way", 1.75, F::overview, C::shadows, 359, 167},
        {"extra large: the pair shares a 318-point row", 1.75, F::overview, C::shadows, 318, 147},
        {"the other of the pair, the same", 1.75, F::overview, C::highlights, 318, 147},
        {"the midtones wheel alone in its row keeps its size", 1.75, F::overview, C::midtones, 318, 192.5},
        {"a focused wheel keeps its size", 1.75, F::global, C::global, 318, 294},
        {"a focused wheel in a narrower row gives way", 1.75, F::shadows, C::shadows, 300, 284},
        {"the midtones wheel in a narrower row", 1.75, F::overview, C::midtones, 150.5, 134},
        {"no room at all", 1.75, F::overview, C::shadows, 10, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(colorGradingFittedWheelDiameter(c.focus, c.channel, c.scale, c.rowWidth), c.diameter) << c.what;
}

TEST_F(ColorGradingControlsTest, TheBlendingAndBalanceRows)
{
    auto controls = make();
    struct Case {
        SliderRow* row;
        const char* label;
        double lower, upper, defaultValue;
        const char* format;
        const char* box;
    };
    const Case cases[] = {
        {&controls->blendingRow(), "Blending", 0, 100, 50, "%.0f", "50"},
        {&controls->balanceRow(), "Balance", -100, 100, 0, "%+.0f", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.row->spec().label, c.label);
        EXPECT_EQ(c.row->slider().lowerBound(), c.lower) << c.label;
        EXPECT_EQ(c.row->slider().upperBound(), c.upper) << c.label;
        EXPECT_EQ(c.row->spec().defaultValue, c.defaultValue) << c.label;
        EXPECT_EQ(c.row->spec().format, c.format) << c.label;
        EXPECT_EQ(c.row->spec().track, SliderTrack::plain) << c.label;
        EXPECT_FALSE(c.row->spec().help.has_value()) << c.label;
        EXPECT_EQ(c.row->valueBox().text(), c.box) << c.label;
    }
    // Set behind the binding's back, so nothing is logged and the row learns of it only through
    // refresh(). The exact log comparison below relies on that.
    owner.balance = 12;
    controls->refresh();
    EXPECT_EQ(controls->balanceRow().valueBox().text(), "12") << "the value box format drops the sign";

    // A drag on a row is bracketed by the same callback as the wheels.
    TrackSlider& slider = controls->blendingRow().slider();
    // A quarter of the width lies well away from the stored 50 in the middle, so the press changes
    // the value. The release at the same point adds no second write.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(slider.width() / 4, slider.height() / 2));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.width() / 4, slider.height() / 2));
    EXPECT_EQ(owner.told, (std::vector<std::string>{"begin", "blending", "end"}));
}

TEST_F(ColorGradingControlsTest, AWheelMoveIsOneWriteOfItsChannelOrHueThenAmountWithoutAWriter)
{
    // The owner is shared by both passes, so the log is cleared first; the numbers are not, and
    // the second pass starts from those the first one left.
    for (const bool withWriter : {true, false}) {
        owner.told.clear();
        auto controls = make(withWriter);
        ColorGradeWheelDisc& disc = controls->wheel(C::highlights).disc();
        const QPoint centre(int(disc.diameter() / 2), int(disc.diameter() / 2));
        QTest::mousePress(&disc, Qt::LeftButton, {}, centre);
        // Ten points right and ten up, since y grows downwards, puts the pointer on the diagonal,
        // which is where the hue of about 45 below comes from.
        QTest::mouseMove(&disc, centre + QPoint(10, -10));
        QTest::mouseRelease(&disc, Qt::LeftButton, {}, centre + QPoint(10, -10));
        // The press and the move each write once, and the release only closes the bracket. Without
        // a writer each of those two writes becomes a hue entry followed by an amount entry.
        const std::vector<std::string> expected =
            withWriter ? std::vector<std::string>{"begin", "write 2", "write 2", "end"}
                       : std::vector<std::string>{"begin", "highlights hue", "highlights amount", "highlights hue",
                                                  "highlights amount", "end"};
        EXPECT_EQ(owner.told, expected) << (withWriter ? "with" : "without") << " a writer";
        // Slot 4 is the highlights hue. The slack of 2 covers the centre being cut to whole
        // pixels.
        EXPECT_NEAR(owner.wheels[4], 45, 2);
        EXPECT_EQ(controls->wheel(C::highlights).readout().text(),
                  QString::number(std::lround(owner.wheels[5])));
    }
}

}  // namespace
}  // namespace quessel
