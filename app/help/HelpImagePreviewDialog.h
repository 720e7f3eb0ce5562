#pragma once

#include "app/help/HelpImageLoader.h"
#include "app/help/core/HelpAttributedText.h"
#include "app/platform/TaskOwner.h"

#include <QDialog>
#include <QString>

#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace quessel {

class SegmentedPicker;

// What the larger view shows: one image of an article with its description and caption.
struct HelpImagePreview {
    QString file;
    QString alt;
    std::optional<HelpAttributedText> caption;
};

// The title of the larger view: the caption's plain text, else the description.
QString helpImagePreviewTitle(const HelpImagePreview& preview);

// The larger view of an article image: a window-modal dialog of 900 × 640 points with the title,
// the "Fit" and "Actual Size" segments (the current one marked) and "Done" (also Escape) above the image. Fit shows the
// whole image padded 20 points, enlarged when smaller; Actual Size shows one image pixel per
// point with 24 points around it, scrolling both ways, and starts at the image's top-left corner
// each time it is chosen. It loads its image through the shared Help image loader.
class HelpImagePreviewDialog : public QDialog {
    Q_OBJECT

public:
    enum class ScaleMode { fit, actual };
    static constexpr int dialogWidth = 900;
    static constexpr int dialogHeight = 640;

    HelpImagePreviewDialog(TaskRuntime& runtime, HelpImagePreview preview, QWidget* parent = nullptr);
    ~HelpImagePreviewDialog() override;

    ScaleMode scaleMode() const { return scaleMode_; }
    void setScaleMode(ScaleMode mode);

    QLabel& title() const { return *title_; }
    SegmentedPicker& modePicker() const { return *modePicker_; }
    QAbstractButton& fitSegment() const;
    QAbstractButton& actualSizeSegment() const;
    QPushButton& doneButton() const { return *done_; }
    QStackedWidget& content() const { return *content_; }
    QWidget& fitView() const { return *fitView_; }
    // Where Fit draws the image in its view.
    QRectF fitImageRect() const;
    QScrollArea& actualSizeView() const { return *actualView_; }
    QLabel& statusText() const { return *status_; }
    const HelpImageBoxRef& box() const { return box_; }

Q_SIGNALS:
    void loaded();

private:
    Task<void> load();
    void showContent();

    HelpImagePreview preview_;
    ScaleMode scaleMode_ = ScaleMode::fit;
    HelpImageBoxRef box_;
    bool finished_ = false;
    QLabel* title_ = nullptr;
    SegmentedPicker* modePicker_ = nullptr;
    QPushButton* done_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* fitView_ = nullptr;
    QScrollArea* actualView_ = nullptr;
    QLabel* actualImage_ = nullptr;
    QLabel* status_ = nullptr;
    TaskOwner tasks_;  // declared last, so ended first
};

}  // namespace quessel
