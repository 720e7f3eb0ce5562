/*
 * Shows one Help image in a window-modal dialog, either fitted to the window or at its pixel size
 * with scroll bars. The constructor builds the widgets, shows the loading text and starts load(),
 * which waits for the shared image loader and records the result. showContent() picks one of three
 * stacked pages from box_, finished_ and scaleMode_, so it has to run after a change to them, as
 * load() and setScaleMode() see to.
 */
#include "app/help/HelpImagePreviewDialog.h"

#include "app/help/HelpQtColor.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/SegmentedPicker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace quessel {

namespace {

constexpr int fitPadding = 20;
constexpr int actualPadding = 24;
// The header keeps its size whatever the text-size setting: the size picker is at the size of
// the desktop's regular controls (13-point titles), as the title.
constexpr double pickerScale = 1.3;

// The whole image inside the area less 20 points on every side, enlarged when smaller.
class FitView : public QWidget {
public:
    explicit FitView(QWidget* parent)
        : QWidget(parent)
    {
    }
    void setBox(HelpImageBoxRef box)
    {
        box_ = std::move(box);
        update();
    }
    // Centred, with the image's proportions kept; empty without an image. A view of 840 × 640
    // leaves an area of 800 × 600, in which an image of 1600 × 900 becomes 800 × 450 at x 20, y
    // 95.
    QRectF imageRect() const
    {
        if (!box_ || box_->size.isEmpty())
            return {};
        const QSizeF area = QSizeF(size()) - QSizeF(2 * fitPadding, 2 * fitPadding);
        const QSizeF fitted = QSizeF(box_->size).scaled(area, Qt::KeepAspectRatio);
        return {(width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!box_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(imageRect(), box_->raster);
    }

private:
    HelpImageBoxRef box_;
};

}  // namespace

// The caption, as plain text, comes before the alternative text. Only its presence is tested, so
// an empty caption gives an empty title.
QString helpImagePreviewTitle(const HelpImagePreview& preview)
{
    return preview.caption ? helpPlainString(*preview.caption) : preview.alt;
}

HelpImagePreviewDialog::HelpImagePreviewDialog(TaskRuntime& runtime, HelpImagePreview preview, QWidget* parent)
    : QDialog(parent)
    , preview_(std::move(preview))
    , tasks_(runtime)
{
    setObjectName(QStringLiteral("help-image-preview"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(dialogWidth, dialogHeight);
    setWindowTitle(helpImagePreviewTitle(preview_));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, toQColor(helpPanelBackground));
    header->setPalette(headerPalette);
    header->setAutoFillBackground(true);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 14, 14, 14);
    headerLayout->setSpacing(12);
    title_ = new QLabel(helpImagePreviewTitle(preview_), header);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    QFont headline = fontOfLogicalSize(font(), 13, this);
    headline.setWeight(QFont::DemiBold);
    title_->setFont(headline);
    // At most two lines, so that a long caption does not take height from the image in the
    // fixed-size dialog.
    title_->setMaximumHeight(2 * QFontMetrics(headline).lineSpacing());
    headerLayout->addWidget(title_, 1);

    modePicker_ = new SegmentedPicker(header);
    modePicker_->setObjectName(QStringLiteral("help-preview-scale-mode"));
    modePicker_->setToolTip(QStringLiteral("Fit shows the whole screenshot; Actual Size allows scrolling through its full detail"));
    modePicker_->setAccessibleName(QStringLiteral("Screenshot size"));
    modePicker_->setFixedScale(pickerScale);
    modePicker_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);  // kept at its ideal size
    // The order must match the values of ScaleMode, because segment indexes and modes are cast
    // into each other.
    modePicker_->setChoices({{QStringLiteral("Fit"), {}}, {QStringLiteral("Actual Size"), {}}});
    modePicker_->setCurrentIndex(static_cast<int>(ScaleMode::fit));
    connect(modePicker_, &SegmentedPicker::segmentChosen, this,
            [this](int index) { setScaleMode(static_cast<ScaleMode>(index)); });
    headerLayout->addWidget(modePicker_);
    done_ = new QPushButton(QStringLiteral("Done"), header);
    // Push buttons in a dialog are auto-default, so without this Return could press Done.
    done_->setAutoDefault(false);
    connect(done_, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects as well
    headerLayout->addWidget(done_);
    layout->addWidget(header);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, toQColor(helpDivider));
    divider->setPalette(dividerPalette);
    divider->setAutoFillBackground(true);
    layout->addWidget(divider);

    content_ = new QStackedWidget(this);
    QPalette contentPalette = content_->palette();
    contentPalette.setColor(QPalette::Window, QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.35f));
    content_->setPalette(contentPalette);
    fitView_ = new FitView(content_);
    actualView_ = new QScrollArea(content_);
    actualView_->setFrameShape(QFrame::NoFrame);
    actualView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    actualView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    actualView_->setAlignment(Qt::AlignCenter);
    // Made without a parent because setWidget() takes ownership.
    actualImage_ = new QLabel;
    actualImage_->setMargin(actualPadding);
    actualView_->setWidget(actualImage_);
    // The label keeps its own size, so a larger image gets scroll bars; in return load() has to
    // call adjustSize() once the pixmap is set.
    actualView_->setWidgetResizable(false);
    status_ = new QLabel(content_);
    status_->setTextFormat(Qt::PlainText);
    status_->setAlignment(Qt::AlignCenter);
    status_->setMargin(40);
    content_->addWidget(fitView_);
    content_->addWidget(actualView_);
    content_->addWidget(status_);
    layout->addWidget(content_, 1);

    // Comes after the widgets are built, since showContent() and load() both write to them.
    showContent();
    (void)tasks_.start(load());
}

HelpImagePreviewDialog::~HelpImagePreviewDialog() = default;

QAbstractButton& HelpImagePreviewDialog::fitSegment() const
{
    return modePicker_->segment(static_cast<int>(ScaleMode::fit));
}

QAbstractButton& HelpImagePreviewDialog::actualSizeSegment() const
{
    return modePicker_->segment(static_cast<int>(ScaleMode::actual));
}

// The cast relies on the constructor, which puts a FitView in fitView_; that class is known only
// here.
QRectF HelpImagePreviewDialog::fitImageRect() const
{
    return static_cast<const FitView*>(fitView_)->imageRect();
}

// Serves the picker as well as callers in code, so it also sets the picker. Before the image has
// arrived the mode is only remembered, and the first showContent() with an image applies it.
void HelpImagePreviewDialog::setScaleMode(ScaleMode mode)
{
    modePicker_->setCurrentIndex(static_cast<int>(mode));
    scaleMode_ = mode;
    showContent();
}

// finished_ is set before showContent() so that a null box reads as a failure and not as still
// loading. loaded() is emitted in both cases, so it tells that the attempt has ended, not that an
// image is there.
Task<void> HelpImagePreviewDialog::load()
{
    box_ = co_await HelpImageLoader::shared().imageBox(preview_.file);
    finished_ = true;
    if (box_) {
        static_cast<FitView*>(fitView_)->setBox(box_);
        // One point per image pixel on any screen: a pixmap of ratio 1 drawn at its pixel size.
        QPixmap pixels = QPixmap::fromImage(box_->raster);
        pixels.setDevicePixelRatio(1);
        actualImage_->setPixmap(pixels);
        actualImage_->adjustSize();
    }
    showContent();
    Q_EMIT loaded();
}

// Without an image the status page shows, worded by finished_: loading before the attempt ends, an
// error after. With one, scaleMode_ selects the page.
void HelpImagePreviewDialog::showContent()
{
    const QString name = preview_.alt.isEmpty() ? QStringLiteral("Help illustration") : preview_.alt;
    if (!box_) {
        QPalette palette = status_->palette();
        palette.setColor(QPalette::WindowText, finished_ ? toQColor(helpErrorText) : toQColor(helpSecondaryText));
        status_->setPalette(palette);
        status_->setText(finished_ ? QStringLiteral("The image could not be opened.") : QStringLiteral("Loading\u2026"));
        status_->setAccessibleName(finished_ ? status_->text() : QStringLiteral("Loading larger Help image"));
        content_->setCurrentWidget(status_);
        return;
    }
    fitView_->setAccessibleName(name);
    actualImage_->setAccessibleName(name);
    if (scaleMode_ == ScaleMode::fit) {
        content_->setCurrentWidget(fitView_);
        return;
    }
    content_->setCurrentWidget(actualView_);
    // Once laid out, the image's top-left corner goes to the top-left of the visible area.
    QTimer::singleShot(0, this, [this] {
        // The offset equals the label's margin, which is thereby scrolled out of sight. A bar with
        // nothing to scroll has the range 0 to 0 and stays at 0. Each switch to Actual Size comes
        // here again, so an earlier scroll position is not kept.
        actualView_->horizontalScrollBar()->setValue(actualPadding);
        actualView_->verticalScrollBar()->setValue(actualPadding);
    });
}

}  // namespace quessel
