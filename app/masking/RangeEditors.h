#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QWidget>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/platform/Uuid.h"
#include "app/masking/RangeEditorRules.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quessel {

class InspectorContext;
class LegacyColorSampleRow;
class RangeSampleRow;
class SampleCountHeader;
class SliderRow;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// What a range editor asks of the masking panel: the range sliders' drag bracket (one drag is
// one undo step) and the steps around a picking button's model call. Without them the editor
// brackets the drag itself and opens the sampling directly.
struct RangeEditorActions {
    std::function<void(bool)> rangeSliderEditingChanged;
    std::function<void(const std::function<void()>&)> runRangePickAction;
    // The inspector's context for the sliders' value boxes; none outside the inspector.
    InspectorContext* context = nullptr;
    // The host shows the component again on every change of the recipes, the analyses and the
    // range session (the masking panel's component list does): the editor then does not follow
    // those changes itself, which would refresh it twice for each.
    bool hostShowsEachChange = false;
};

// What the luminance and the colour editor share: the component they show (read afresh from
// the model by its ids, the copy last shown when it is gone), the picking button that follows
// the model's sampling session, and the rows kept by contribution id.
class RangeEditorBase : public QWidget {
    Q_OBJECT

public:
    // Shows `component` of `layer`; the editor updates in place (a slider mid-drag stays).
    void showComponent(const brisane::Uuid& layer, const brisane::MaskComponent& component);

    QPushButton& pickButton() const { return *pick_; }
    QLabel& newerVersionNotice() const { return *notice_; }
    SampleCountHeader& countHeader() const { return *countHeader_; }
    QLabel& emptyNote() const { return *empty_; }
    // The contribution rows in the order shown.
    std::vector<RangeSampleRow*> contributionRows() const;
    // The slider labelled `label` among those shown, or null; all of them in order.
    SliderRow* slider(const QString& label) const;
    const std::vector<SliderRow*>& sliders() const { return sliders_; }

protected:
    // `clearHelp`: the tooltip of the count header's Clear Samples.
    RangeEditorBase(WorkspaceModel& model, RangeEditorActions actions, const char* clearHelp, QWidget* parent);

    // The component as the model holds it now.
    const brisane::MaskComponent& component() const;
    // Puts a new, empty slider box in place of the last one (a new form's sliders).
    QVBoxLayout& freshSliderBox();
    // Adds a range slider to the box: the grey ramp, the drag bracket of the range sliders.
    SliderRow* addSlider(QVBoxLayout& column, QString label, double lower, double upper, const char* format,
                         double defaultValue, std::optional<QString> help, std::function<double()> read,
                         std::function<void(double)> write);
    // Shows the contribution rows: `titles`, `details` and `labels` per id, in order.
    struct RowTexts {
        brisane::Uuid id;
        std::string title;
        std::string detail;
        std::string removeLabel;
    };
    void showContributionRows(const std::vector<RowTexts>& rows);
    virtual void refresh() = 0;
    void refreshPickButton(const RangePickButtonLook& look);
    bool picking() const;

    WorkspaceModel& model_;
    RangeEditorActions actions_;
    brisane::Uuid layerID_;
    brisane::MaskComponent shown_;
    QPushButton* pick_;
    QLabel* notice_;
    SampleCountHeader* countHeader_;
    QLabel* empty_;
    QVBoxLayout* column_;
    QVBoxLayout* rowsColumn_;
    QWidget* sliderBox_ = nullptr;
    std::map<brisane::Uuid, RangeSampleRow*> rows_;
    std::vector<SliderRow*> sliders_;

private:
    void modelPropertyChanged(WorkspaceProperty property);
    void pickPressed();
    void rangeSliderEditingChanged(bool editing);
};

// The luminance range editor: by the component's range version the picking button with the
// legacy Lower, Upper and feathers, or with the sampled contributions, Dark and Light Extend
// and Low and High Fade (normalised for the second version, in lightness for the third), or
// the newer-version notice alone.
class LuminanceRangeEditor : public RangeEditorBase {
    Q_OBJECT

public:
    LuminanceRangeEditor(WorkspaceModel& model, RangeEditorActions actions, QWidget* parent = nullptr);

    LuminanceEditorForm form() const { return form_; }

protected:
    void refresh() override;

private:
    void buildForm(LuminanceEditorForm form);

    LuminanceEditorForm form_ = LuminanceEditorForm::newerVersion;
    std::optional<LuminanceEditorForm> builtForm_;
};

// The colour range editor: on a frame that is not a colour negative only its sentence; else by
// the range version the picking button with the legacy samples and Tolerance, or with the
// sampled contributions and Widen, each with Feather last; or the newer-version notice alone.
class ColorRangeEditor : public RangeEditorBase {
    Q_OBJECT

public:
    ColorRangeEditor(WorkspaceModel& model, RangeEditorActions actions, QWidget* parent = nullptr);

    ColorEditorForm form() const { return form_; }
    QLabel& filmTypeSentence() const { return *sentence_; }
    std::vector<LegacyColorSampleRow*> legacySampleRows() const;
    QPushButton* legacyClearButton() const { return legacyClear_; }

protected:
    void refresh() override;

private:
    void buildForm(ColorEditorForm form);
    void showLegacySamples();

    ColorEditorForm form_ = ColorEditorForm::undeterminedSentence;
    std::optional<ColorEditorForm> builtForm_;
    QLabel* sentence_;
    QVBoxLayout* legacyColumn_;
    QPushButton* legacyClear_;
    std::map<brisane::Uuid, LegacyColorSampleRow*> legacyRows_;
};

}  // namespace quessel
