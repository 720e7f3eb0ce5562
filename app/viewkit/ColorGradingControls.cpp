/*
 * Builds the colour grading panel as one column and keeps its parts in step with the chosen focus.
 * The constructor hands each binding to the wheel or slider row that edits it, so the only state
 * held here besides the child widgets is the focus. A chosen segment comes in through the picker's
 * signal and goes to setGradingFocus, which brings the picker, the wheel area and the global note
 * into line. Values take another path: the wheels and rows work on their own bindings, and refresh
 * passes the request on to each of them.
 */
#include "app/viewkit/ColorGradingControls.h"

#include <QBoxLayout>
#include <QLabel>

#include "app/viewkit/ColorGradeWheel.h"
#include "app/viewkit/ColorGradeWheelArea.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/LeadingLabelRow.h"
#include "app/viewkit/SegmentedPicker.h"
#include "app/viewkit/SliderRow.h"
#include "app/viewkit/PaletteQt.h"

namespace quessel {

const char* const ColorGradingControls::globalNoteText =
    "Global grades the full tonal range and is independent of Blending and Balance.";
const char* const ColorGradingControls::blendingHelp =
    "Softens or tightens the transitions between Shadows, Midtones, and Highlights; Global is unchanged";
const char* const ColorGradingControls::balanceHelp =
    "Shifts the tonal-wheel range toward shadows or highlights; Global is unchanged";

namespace {

constexpr int headerSpacing = 8;

QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

ColorGradeWheel* makeWheel(ColorGradeWheelChannel channel, ColorGradeWheelBindings bindings,
                           const std::function<void(bool)>& onEditingChanged, const ColorGradeWheelWriter& writeWheel)
{
    // Stays empty when there is no writer. A lambda wrapped around an empty std::function would
    // itself count as set, and calling it would throw std::bad_function_call.
    std::function<void(double, double)> write;
    if (writeWheel)
        write = [writeWheel, channel](double hue, double amount) { writeWheel(channel, hue, amount); };
    // Made at the overview's size; the area gives each wheel its diameter for its width.
    return new ColorGradeWheel(qText(colorGradeWheelTitle(channel)), std::move(bindings.hue),
                               std::move(bindings.amount), colorGradingWheelDiameter(ColorGradingFocus::overview, channel, inspectorScale()),
                               onEditingChanged, std::move(write));
}

}  // namespace

ColorGradingControls::ColorGradingControls(ColorGradingBindings bindings, std::function<void(bool)> onEditingChanged,
                                           ColorGradeWheelWriter writeWheel, InspectorContext* context, QWidget* parent)
    : QWidget(parent)
    , adjustLabel_(inspectorLabel("Adjust", Palette::labelText))
    , picker_(new SegmentedPicker)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    std::vector<SegmentedPickerChoice> choices;
    // Segments are added in table order, so a segment's index is also its index in
    // colorGradingFocusChoices; the handler below relies on that.
    for (const ColorGradingFocusChoice& choice : colorGradingFocusChoices)
        choices.push_back({qText(choice.label), qText(choice.help)});
    picker_->setChoices(choices);
    picker_->setAccessibleName("Adjust");
    // "Adjust" is never shortened: the picker's segments give up their padding first, and
    // where even that is not enough the picker goes under the label.
    column->addWidget(new LeadingLabelRow(adjustLabel_, picker_, headerSpacing));
    connect(picker_, &SegmentedPicker::segmentChosen, this, [this](int index) {
        // The index is checked before it subscripts the table, so a value such as -1 leaves the
        // focus as it was.
        if (index >= 0 && index < int(colorGradingFocusChoices.size()))
            setGradingFocus(colorGradingFocusChoices[std::size_t(index)].focus);
    });

    for (ColorGradeWheelChannel channel : colorGradeWheelChannels) {
        // The channel's numeric value picks the slot in both arrays, so the four channels must
        // have the values 0 to 3 in the order of bindings.wheels.
        const auto at = static_cast<std::size_t>(channel);
        // Each wheel's bindings are moved out once, while onEditingChanged is passed on unmoved
        // because the later wheels and both slider rows need it too.
        wheels_[at] = makeWheel(channel, std::move(bindings.wheels[at]), onEditingChanged, writeWheel);
    }
    wheelArea_ = new ColorGradeWheelArea(wheels_);
    column->addWidget(wheelArea_);

    globalNote_ = wrappedInspectorLabel(globalNoteText, Palette::textTertiary);
    column->addWidget(globalNote_);

    blending_ = new SliderRow(SliderRowSpec{"Blending", 0, 100, "%.0f", 50, std::nullopt, SliderTrack::plain},
                              std::move(bindings.blending), context, onEditingChanged);
    blending_->setToolTip(blendingHelp);
    column->addWidget(blending_);
    balance_ = new SliderRow(SliderRowSpec{"Balance", -100, 100, "%+.0f", 0, std::nullopt, SliderTrack::plain},
                             std::move(bindings.balance), context, onEditingChanged);
    balance_->setToolTip(balanceHelp);
    column->addWidget(balance_);

    // Comes last because it uses the picker, the wheel area and the note, which must all exist by
    // then. focus_ already holds the overview, but this call is what hides the note and sets the
    // picker's index and tooltip.
    setGradingFocus(ColorGradingFocus::overview);
}

ColorGradeWheel& ColorGradingControls::wheel(ColorGradeWheelChannel channel) const
{
    return *wheels_[static_cast<std::size_t>(channel)];
}

// Has no early return for an unchanged focus; the constructor depends on that for its first call.
void ColorGradingControls::setGradingFocus(ColorGradingFocus focus)
{
    focus_ = focus;
    // The enum value doubles as the segment index: highlights is 3, the fourth segment, "H".
    picker_->setCurrentIndex(int(focus));
    picker_->setToolTip(qText(colorGradingFocusChoice(focus).help));
    wheelArea_->showFocus(focus, inspectorScale());
    globalNote_->setVisible(focus == ColorGradingFocus::global);
}

void ColorGradingControls::refresh()
{
    for (ColorGradeWheel* wheel : wheels_)
        wheel->refresh();
    blending_->refresh();
    balance_->refresh();
}

}  // namespace quessel
