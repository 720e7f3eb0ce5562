#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include <QString>
#include <QWidget>

#include "Brisane/platform/Uuid.h"
#include "app/viewkit/DoubleBinding.h"
#include "app/masking/MaskAdjustmentRows.h"
#include "app/masking/MaskLayerBinding.h"

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace quessel {

class BoundCollapsibleSection;
class ColorGradingControls;
class ContextualHelpButton;
class InspectorContext;
class PreferencesStore;
class ProgressSpinner;
class SliderRow;
class ToneCurveEditor;
class WhiteBalancePickerButton;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// The two header lines of a layer's adjustments: "SKY ADJUSTMENTS", and "These controls affect
// only the sky mask.". The name is the user's text as it stands, cased only.
QString maskAdjustmentsTitle(const QString& layerName);
QString maskAdjustmentsExplanation(const QString& layerName);

// The selected layer's own adjustments below its components: the two header lines, then the
// groups TONE, TONE CURVE, COLOR, PRESENCE and COLOR GRADING (the colour groups, Vibrance and
// Saturation only for a frame that converts as a colour negative). Every control writes the
// layer through the selected layer's binding; the first write hides a visible overlay. Which
// groups are open is the panel's own view state: all start closed, the set holds for whichever
// layer is selected and is never stored. The panel follows the model in place; the curve
// editor and the eyedropper, which are made for one layer, are made anew for another.
class MaskAdjustmentsPanel : public QWidget {
    Q_OBJECT

public:
    MaskAdjustmentsPanel(WorkspaceModel& model, InspectorContext* context, PreferencesStore& defaults,
                         QWidget* parent = nullptr);

    QLabel& titleLine() const { return *title_; }
    QLabel& explanationLine() const { return *explanation_; }
    BoundCollapsibleSection& group(MaskAdjustmentGroup group) const;
    const std::set<MaskAdjustmentGroup>& expandedGroups() const { return expanded_; }
    // Opens these groups and closes the others.
    void setExpandedGroups(std::set<MaskAdjustmentGroup> groups);
    // The slider row labelled `label`, or null.
    SliderRow* row(const QString& label) const;
    ContextualHelpButton& toneHelpButton() const { return *toneHelp_; }
    ToneCurveEditor* toneCurveEditor() const { return curveEditor_; }
    ColorGradingControls& gradingControls() const { return *grading_; }
    WhiteBalancePickerButton* whiteBalanceButton() const { return eyedropper_; }
    ProgressSpinner& whiteBalanceSpinner() const { return *spinner_; }
    // The layer shown, once one was.
    const std::optional<brisane::Uuid>& layerID() const { return layerID_; }

    // Reads the model again.
    void refresh();

private:
    void modelPropertyChanged(WorkspaceProperty property);
    // A number of the layer shown now; a gone layer reads at identity and takes no writes.
    DoubleBinding layerNumber(double brisane::MaskLayer::* field);
    QWidget* makeRows(MaskAdjustmentGroup group);
    QWidget* makeColorContent();
    void followLayer(const brisane::Uuid& layer);
    void refreshValues(bool colourFrame);
    std::optional<MaskLayerBinding> binding() const;

    WorkspaceModel& model_;
    InspectorContext* context_;
    PreferencesStore& defaults_;
    QLabel* title_;
    QLabel* explanation_;
    ContextualHelpButton* toneHelp_;
    std::array<BoundCollapsibleSection*, maskAdjustmentGroups.size()> groups_{};
    std::map<const MaskAdjustmentRow*, SliderRow*> rows_;
    QVBoxLayout* curvePlace_ = nullptr;
    ToneCurveEditor* curveEditor_ = nullptr;
    QBoxLayout* eyedropperPlace_ = nullptr;
    WhiteBalancePickerButton* eyedropper_ = nullptr;
    ProgressSpinner* spinner_ = nullptr;
    ColorGradingControls* grading_ = nullptr;
    std::set<MaskAdjustmentGroup> expanded_;
    std::optional<brisane::Uuid> layerID_;
};

}  // namespace quessel
