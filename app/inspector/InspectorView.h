#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "app/inspector/MaskingPanelMaker.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QShortcut;
class QVBoxLayout;

namespace quessel {

class AppSettings;
class CollapsibleSection;
class ColorGradingSection;
class ColorSectionControls;
class ConversionSection;
class CropToolBlock;
class ExportSection;
class HistogramSection;
class InspectorContext;
class MaskingSection;
class RecipeBinding;
class SliderSection;
class ToneCurveSection;
class ToneStartingPointRow;
class ToolButtonRow;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// The places of the section column, in their order. The sections take their place as they are
// built; a place without its section stays empty.
enum class InspectorSlot : std::uint8_t {
    selectionLine,
    histogram,
    toolButtonRow,
    cropToolBlock,
    healToolBlock,
    conversion,
    tone,
    toneCurve,
    color,
    presence,
    colorGrading,
    loupePanel,
    resetAllEdits,
    exportSection,
};
inline constexpr std::size_t inspectorSlotCount = 14;

// The inspector column for the active frame: the masking header while masking, the film-base
// banner while a batch applies a film base (Stop Applying stops it), then a scroll view whose
// content is "Select an image to adjust" without an active frame and otherwise the section
// column in its fixed order. Controls that would edit a frame waiting for a film base are
// disabled. Entering or leaving masking starts a fresh scroll view; a change of text size makes
// the sections anew in the same one, scrolled to the same place. Everything is re-read from the
// model as it changes; the view owns no edit logic.
class InspectorView : public QWidget {
    Q_OBJECT

public:
    // `makeMaskingPanel` makes the masking panel each time the mask tool is entered.
    InspectorView(WorkspaceModel& model, AppSettings& settings, MaskingPanelMaker makeMaskingPanel,
                  QWidget* parent = nullptr);
    ~InspectorView() override;

    InspectorContext& context() const { return *context_; }
    const RecipeBinding& recipeBinding() const { return *recipe_; }
    QWidget& maskingHeader() const { return *maskingHeader_; }
    QLabel& maskingTitle() const { return *maskingTitle_; }
    QWidget& filmBaseBanner() const { return *filmBaseBanner_; }
    QLabel& bannerWaitingLine() const { return *bannerWaitingLine_; }
    QPushButton& stopApplyingButton() const { return *stopApplying_; }
    QScrollArea& scrollArea() const { return *scrollArea_; }
    // The slot's container in the section column of the present scroll view.
    QWidget& slot(InspectorSlot place) const;
    QLabel& emptyText() const { return *emptyText_; }
    QLabel& selectionLine() const { return *selectionLine_; }
    QPushButton& resetAllEditsButton() const { return *resetAllEdits_; }
    QWidget& sectionColumn() const { return *sectionColumn_; }
    // The sections of the present scroll view (nullptr while masking).
    CollapsibleSection* conversionFrame() const { return conversionFrame_; }
    ConversionSection* conversionSection() const { return conversion_; }
    SliderSection* toneSection() const { return tone_; }
    SliderSection* colorSection() const { return color_; }
    SliderSection* presenceSection() const { return presence_; }
    CollapsibleSection* exportFrame() const { return exportFrame_; }
    ExportSection* exportSection() const { return export_; }
    ToolButtonRow* toolButtonRow() const { return toolRow_; }
    // The masking panel while the mask tool is active, else null.
    MaskingSection* maskingSection() const { return maskingSection_; }
    // The crop tool's panel while the crop tool is active, else nullptr.
    CropToolBlock* cropToolBlock() const { return cropBlock_; }
    HistogramSection* histogramSection() const { return histogram_; }
    // --- The TONE CURVE section: the frame's own curve (nullptr while masking) ---
    ToneCurveSection* toneCurveSection() const { return toneCurve_; }
    // --- The COLOR GRADING section (colour negatives only; nullptr while masking) ---
    ColorGradingSection* colorGradingSection() const { return colorGrading_; }

    // --- Starting points and the white-balance eyedropper (nullptr while masking) ---
    ToneStartingPointRow* toneStartingPointRow() const { return toneStartingPoint_; }
    ColorSectionControls* colorSectionControls() const { return colorControls_; }

    // The column's fixed width in force (none: it follows the scroll view).
    std::optional<double> contentColumnWidth() const;
    double scrollColumnWidth() const { return scrollColumnWidth_; }
    bool usesLegacyScrollers() const { return usesLegacyScrollers_; }
    // Measured as the scroll view's width changes; exposed so the rule can be exercised.
    void setScrollColumnWidth(double width);
    void setUsesLegacyScrollers(bool legacy);

    // The sentence on everything that waits for a film base.
    static const char* const awaitingFilmBaseText;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeaders(QVBoxLayout& layout);
    void sizeHeaders();
    // Where the view is scrolled to: the part of the section column (a slot, or the masking
    // panel) at the top of the scroll view and how far into it, as a fraction of its height.
    struct ScrollPlace {
        int part = -1;  // none: the value alone
        double into = 0;
        int value = 0;
    };
    ScrollPlace scrollPlace() const;
    // Scrolls to the same place once the column is laid out: the same part as far into it.
    void returnToScrollPlace(const ScrollPlace& place);
    // The sections made anew at the present text size, carrying over the views' own state.
    void remakeSectionsAtTextSize();
    // The page of sections made anew: in a fresh scroll view when masking started or ended (or
    // at first), else in the one there is. `replacedMaskingPanel`: the masking panel the new one
    // takes the place of, if any.
    void buildScrollArea(const MaskingSection* replacedMaskingPanel = nullptr);
    void buildSections(const MaskingSection* replacedMaskingPanel);
    void refreshSections(bool awaits);
    void showCropToolBlock(bool shown);
    void putInSlot(InspectorSlot place, QWidget* section);
    void modelPropertyChanged(WorkspaceProperty property);
    void refresh();
    void applyContentWidth();
    bool isMasking() const;

    // The model, held so that the value boxes' scope can hold it weakly: the scope's model is
    // gone once this view is.
    std::shared_ptr<WorkspaceModel> model_;
    AppSettings& settings_;
    MaskingPanelMaker makeMaskingPanel_;
    InspectorContext* context_;
    std::unique_ptr<RecipeBinding> recipe_;
    QVBoxLayout* layout_;
    QWidget* maskingHeader_;
    QHBoxLayout* maskingRow_;
    QLabel* maskingTitle_;
    QWidget* filmBaseBanner_;
    QHBoxLayout* bannerRow_;
    QLabel* bannerTitle_;
    QLabel* bannerWaitingLine_;
    QPushButton* stopApplying_;
    QShortcut* maskingEscape_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    QWidget* sectionColumn_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QLabel* selectionLine_ = nullptr;
    QPushButton* resetAllEdits_ = nullptr;
    std::array<QWidget*, inspectorSlotCount> slots_{};
    CollapsibleSection* conversionFrame_ = nullptr;
    ConversionSection* conversion_ = nullptr;
    SliderSection* tone_ = nullptr;
    SliderSection* color_ = nullptr;
    SliderSection* presence_ = nullptr;
    CollapsibleSection* exportFrame_ = nullptr;
    ExportSection* export_ = nullptr;
    ToolButtonRow* toolRow_ = nullptr;
    MaskingSection* maskingSection_ = nullptr;
    QWidget* maskingPanel_ = nullptr;  // the masking section as a widget
    CropToolBlock* cropBlock_ = nullptr;
    HistogramSection* histogram_ = nullptr;
    // --- The TONE CURVE section ---
    ToneCurveSection* toneCurve_ = nullptr;
    // --- The COLOR GRADING section ---
    ColorGradingSection* colorGrading_ = nullptr;
    // --- Starting points and the white-balance eyedropper ---
    ToneStartingPointRow* toneStartingPoint_ = nullptr;
    ColorSectionControls* colorControls_ = nullptr;
    bool scrollAreaIsMasking_ = false;
    double scrollColumnWidth_ = 0;
    bool usesLegacyScrollers_ = false;
};

}  // namespace quessel
