/*
 * Builds the adjustment sections for the selected mask layer and keeps them in step with the
 * model. The constructor makes the sections and sliders once; model changes then lead to
 * refresh(), which hides the panel or turns it to the selected layer and rereads the values.
 * Slider and grading bindings look up layerID_ at each read or write, so they serve a new layer
 * without being rebuilt. The curve editor and eyedropper hold a layer id of their own and are
 * replaced by followLayer(), which must have run before refreshValues().
 */
#include "app/masking/MaskAdjustmentsPanel.h"

#include <cmath>

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/viewkit/ContextualHelpButton.h"
#include "app/viewkit/CollapsibleSection.h"
#include "app/viewkit/ColorGradingControls.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/ModelCurveEditorPort.h"
#include "app/viewkit/ProgressSpinner.h"
#include "app/viewkit/SliderRow.h"
#include "app/viewkit/ToneCurveEditor.h"
#include "app/viewkit/WhiteBalancePickerButton.h"
#include "app/masking/MaskingPanelRules.h"
#include "app/viewkit/Palette.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

namespace {

constexpr const char* eyedropperHelp = "Pick neutral white balance for this mask";

QVBoxLayout* column(QWidget* owner, double spacing, double top = 0)
{
    auto* layout = new QVBoxLayout(owner);
    // Qt takes whole pixels here, while a spacing multiplied by the inspector scale may be
    // fractional, so both distances are rounded to the nearest pixel.
    layout->setContentsMargins(0, int(std::lround(top)), 0, 0);
    layout->setSpacing(int(std::lround(spacing)));
    return layout;
}

QLabel* plainLine(SRGBColor colour, bool semibold)
{
    QLabel* label = wrappedInspectorLabel({}, colour, 10);
    setInspectorFont(*label, 10, semibold);
    if (semibold) {
        // The label's font can't be edited in place: a copy gets the letter spacing and is set
        // back. It is taken after setInspectorFont() so that it keeps the size and weight chosen
        // there.
        QFont spaced = label->font();
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        label->setFont(spaced);
    }
    return label;
}

}  // namespace

QString maskAdjustmentsTitle(const QString& layerName)
{
    return layerName.toUpper() + QStringLiteral(" ADJUSTMENTS");
}

QString maskAdjustmentsExplanation(const QString& layerName)
{
    return QStringLiteral("These controls affect only the ") + layerName.toLower() + QStringLiteral(" mask.");
}

// Widgets are made without a parent and get one when their layout takes them in, so ownership ends
// up with the panel. The statements depend on their order: the sections, sliders, spinner and
// grading controls must all exist before refresh() runs at the end.
MaskAdjustmentsPanel::MaskAdjustmentsPanel(WorkspaceModel& model, InspectorContext* context, PreferencesStore& defaults,
                                           QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , context_(context)
    , defaults_(defaults)
    , title_(plainLine(Palette::textSecondary, true))
    , explanation_(plainLine(Palette::textTertiary, false))
    , toneHelp_(new ContextualHelpButton("local-tone-controls", "Help with local tone controls"))
{
    setObjectName("maskAdjustments");
    QVBoxLayout* outer = column(this, 0);
    auto* header = new QWidget;
    QVBoxLayout* lines = column(header, 2, 4);
    title_->setObjectName("maskAdjustmentsTitle");
    explanation_->setObjectName("maskAdjustmentsExplanation");
    lines->addWidget(title_);
    lines->addWidget(explanation_);
    outer->addWidget(header);

    auto* groups = new QWidget;
    QVBoxLayout* stack = column(groups, 8, 4);
    for (MaskAdjustmentGroup group : maskAdjustmentGroups) {
        QWidget* content = nullptr;
        QWidget* accessory = nullptr;
        switch (group) {
        case MaskAdjustmentGroup::tone:
            content = makeRows(group);
            accessory = toneHelp_;
            break;
        case MaskAdjustmentGroup::toneCurve:
            content = new QWidget;
            // Stays empty for now: the curve editor needs a layer id, so followLayer() puts it
            // here.
            curvePlace_ = column(content, 0);
            break;
        case MaskAdjustmentGroup::color: content = makeColorContent(); break;
        case MaskAdjustmentGroup::presence: content = makeRows(group); break;
        case MaskAdjustmentGroup::colorGrading: {
            ColorGradingBindings bindings;
            for (ColorGradeWheelChannel channel : colorGradeWheelChannels) {
                const MaskGradeFields fields = maskGradeFields(channel);
                // The channel's enum value is its index in the wheel array, and each wheel gets
                // one binding for hue and one for amount.
                bindings.wheels[static_cast<std::size_t>(channel)] = {layerNumber(fields.hue),
                                                                      layerNumber(fields.amount)};
            }
            bindings.blending = layerNumber(&brisane::MaskLayer::gradeBlending);
            bindings.balance = layerNumber(&brisane::MaskLayer::gradeBalance);
            grading_ = new ColorGradingControls(
                std::move(bindings), [this](bool editing) { model_.setSliderStreamActive(editing); },
                [this](ColorGradeWheelChannel channel, double hue, double amount) {
                    // The layer is looked up when the wheel moves, not when the controls are made.
                    // Hue and amount go to the model in one call, and nothing is written while no
                    // layer has been shown.
                    if (const std::optional<MaskLayerBinding> layer = binding())
                        writeGradeWheel(model_, *layer, channel, hue, amount);
                },
                context_);
            content = grading_;
            break;
        }
        }
        auto* section = new BoundCollapsibleSection(QString::fromStdString(maskAdjustmentGroupTitle(group)), content,
                                                    accessory);
        // Turns the title into an object name: "COLOR GRADING" gives
        // "maskAdjustmentGroup-color-grading", and its header button adds "-header".
        const QString name = QStringLiteral("maskAdjustmentGroup-")
                           + QString::fromStdString(maskAdjustmentGroupTitle(group)).toLower().replace(' ', '-');
        section->setObjectName(name);
        section->headerButton().setObjectName(name + QStringLiteral("-header"));  // reachable by the test control
        // The open state lives in expanded_ and is keyed by group, not by layer, so it survives a
        // change of layer. Both callbacks are set before follow() brings the section in line with
        // that set.
        section->readExpanded = [this, group] { return expanded_.contains(group); };
        section->writeExpanded = [this, group](bool open) {
            if (open)
                expanded_.insert(group);
            else
                expanded_.erase(group);
        };
        section->follow();
        // Indexed by the enum's value. The loop runs over all five groups, so no slot stays null
        // and later code can dereference without a check.
        groups_[static_cast<std::size_t>(group)] = section;
        stack->addWidget(section);
    }
    outer->addWidget(groups);

    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this,
            &MaskAdjustmentsPanel::modelPropertyChanged);
    refresh();
}

void MaskAdjustmentsPanel::setExpandedGroups(std::set<MaskAdjustmentGroup> groups)
{
    // Replaces the whole set first, then lets each section follow it, so groups missing from the
    // new set close.
    expanded_ = std::move(groups);
    for (BoundCollapsibleSection* section : groups_)
        section->follow();
}

// Makes a read and write pair for any numeric field, chosen by member pointer. Until a layer has
// been shown, reading gives the field's value in a default MaskLayer and writing does nothing.
DoubleBinding MaskAdjustmentsPanel::layerNumber(double brisane::MaskLayer::* field)
{
    return {[this, field] {
                const std::optional<MaskLayerBinding> layer = binding();
                return layer ? layer->number(field) : brisane::MaskLayer().*field;
            },
            [this, field](double value) {
                if (const std::optional<MaskLayerBinding> layer = binding())
                    writeLayerValue(model_, *layer, field, value);
            }};
}

QWidget* MaskAdjustmentsPanel::makeRows(MaskAdjustmentGroup group)
{
    auto* content = new QWidget;
    QVBoxLayout* rows = column(content, 6 * inspectorScale());
    for (const MaskAdjustmentRow& spec : maskAdjustmentRows()) {
        if (spec.group != group)
            continue;
        DoubleBinding number = layerNumber(spec.field);
        // Puts the mirroring between slider and layer: a contrast stored as 30 shows as -30, and
        // dragging it to 20 stores -20. Capturing spec by reference is sound because it refers to
        // a row of the static table, not to a copy that ends with the loop.
        DoubleBinding shown{[read = number.read, &spec] { return maskRowShownValue(spec, read()); },
                            [write = number.write, &spec](double value) { write(maskRowStoredValue(spec, value)); }};
        auto* row = new SliderRow(SliderRowSpec{QString::fromStdString(spec.label), spec.lower, spec.upper, spec.format,
                                                spec.defaultValue, std::nullopt, spec.track},
                                  std::move(shown), context_,
                                  [this](bool editing) { model_.setSliderStreamActive(editing); });
        // Keyed by the address of the table row, which gives refreshValues() the row's colour flag
        // and row() its label without storing them again.
        rows_.emplace(&spec, row);
        rows->addWidget(row);
    }
    return content;
}

QWidget* MaskAdjustmentsPanel::makeColorContent()
{
    auto* content = new QWidget;
    QVBoxLayout* stack = column(content, 6 * inspectorScale());
    auto* balance = new QHBoxLayout;
    balance->setContentsMargins(0, 0, 0, 0);
    QLabel* label = inspectorLabel("White Balance", Palette::labelText, 10);
    balance->addWidget(label, 0, Qt::AlignVCenter);
    balance->addStretch(1);
    spinner_ = new ProgressSpinner(22 * inspectorScale());
    spinner_->setObjectName("maskWhiteBalanceSpinner");
    balance->addWidget(spinner_, 0, Qt::AlignVCenter);
    // Kept so that followLayer() can append the eyedropper, which then stands at the right end of
    // the line, after the spinner.
    eyedropperPlace_ = balance;
    stack->addLayout(balance);
    QWidget* rows = makeRows(MaskAdjustmentGroup::color);
    stack->addWidget(rows);
    return content;
}

std::optional<MaskLayerBinding> MaskAdjustmentsPanel::binding() const
{
    if (!layerID_)
        return std::nullopt;
    // Made afresh on each call from the current layerID_, so callers should not hold on to it
    // across a change of layer.
    return MaskLayerBinding(model_, *layerID_);
}

void MaskAdjustmentsPanel::modelPropertyChanged(WorkspaceProperty property)
{
    switch (property) {
    case WorkspaceProperty::jobs:
    case WorkspaceProperty::activeJobID:
    case WorkspaceProperty::activeTool:
    case WorkspaceProperty::analyses:
    case WorkspaceProperty::selectedMaskLayerID:
    case WorkspaceProperty::whiteBalanceSampling: refresh(); break;
    case WorkspaceProperty::histogram:
        // A new histogram concerns the curve alone, so the other controls are not reread. The
        // editor is null until the first layer is shown.
        if (curveEditor_)
            curveEditor_->setHistogram(model_.histogram());
        break;
    default: break;
    }
}

// The curve editor and the eyedropper address one layer: another layer gets its own.
void MaskAdjustmentsPanel::followLayer(const brisane::Uuid& layer)
{
    // From here on, everything that goes through binding() addresses the new layer.
    layerID_ = layer;
    const bool colourFrame = maskingPanelFilmType(model_) == brisane::FilmType::colorNegative;
    if (curveEditor_) {
        curvePlace_->removeWidget(curveEditor_);
        // Hidden at once because deleteLater() leaves the old editor alive until control returns
        // to the event loop.
        curveEditor_->hide();
        curveEditor_->deleteLater();
    }
    // Captures the id by value instead of using layerID_, so an old editor still waiting for
    // deletion keeps addressing its own layer and can't write to the new one.
    ToneCurveBinding curve{[this, layer] { return MaskLayerBinding(model_, layer).read().toneCurve; },
                           [this, layer](const brisane::ToneCurveSettings& settings) {
                               writeLayerToneCurve(model_, MaskLayerBinding(model_, layer), settings);
                           }};
    curveEditor_ = new ToneCurveEditor(model_, std::move(curve), model_.histogram(), ToneCurveEditScope::mask(layer),
                                       !colourFrame, defaults_);
    curveEditor_->setObjectName("maskToneCurveEditor");
    curvePlace_->addWidget(curveEditor_);

    if (eyedropper_) {
        eyedropperPlace_->removeWidget(eyedropper_);
        eyedropper_->hide();
        eyedropper_->deleteLater();
    }
    eyedropper_ = new WhiteBalancePickerButton(model_, WhiteBalanceEditScope::mask(layer), eyedropperHelp);
    eyedropper_->setObjectName("maskWhiteBalanceEyedropper");
    eyedropperPlace_->addWidget(eyedropper_, 0, Qt::AlignVCenter);
}

void MaskAdjustmentsPanel::refresh()
{
    const std::optional<MaskLayerBinding> selected = selectedLayerBinding(model_);
    const bool shown = selected && model_.activeTool() == WorkspaceModel::Tool::mask;
    setVisible(shown);
    // Leaves layerID_ and the editors as they are, so coming back to the same layer finds them
    // again.
    if (!shown)
        return;
    // An empty layerID_ compares unequal to any id, so the first layer shown always passes through
    // followLayer(). That is what guarantees a curve editor for refreshValues() below.
    if (layerID_ != selected->layerID())
        followLayer(selected->layerID());
    const QString name = QString::fromStdString(selected->read().name);
    title_->setText(maskAdjustmentsTitle(name));
    explanation_->setText(maskAdjustmentsExplanation(name));
    refreshValues(maskingPanelFilmType(model_) == brisane::FilmType::colorNegative);
}

void MaskAdjustmentsPanel::refreshValues(bool colourFrame)
{
    for (MaskAdjustmentGroup group : maskAdjustmentGroups)
        groups_[static_cast<std::size_t>(group)]->setVisible(maskAdjustmentGroupPresent(group, colourFrame));
    for (auto& [spec, row] : rows_) {
        row->setVisible(colourFrame || !spec->colourOnly);
        row->refresh();
    }
    // Set on each refresh because the editor is only remade for another layer, while the film type
    // it was made with may change under the same layer.
    curveEditor_->setBlackAndWhite(!colourFrame);
    curveEditor_->showCurve();
    grading_->refresh();
    spinner_->setVisible(model_.whiteBalanceSampling());
}

BoundCollapsibleSection& MaskAdjustmentsPanel::group(MaskAdjustmentGroup group) const
{
    return *groups_[static_cast<std::size_t>(group)];
}

SliderRow* MaskAdjustmentsPanel::row(const QString& label) const
{
    // Compares the exact label, case included, and finds hidden rows too, such as Vibrance on a
    // frame without colour.
    for (const auto& [spec, row] : rows_)
        if (QString::fromStdString(spec->label) == label)
            return row;
    return nullptr;
}

}  // namespace quessel
