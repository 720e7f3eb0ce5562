/*
 * Shows the legal documents in one window whose lifetime hangs on a global controller pointer. A
 * chosen segment or a showLegalDocument call sets the model's document; the model then has the
 * view load, reflow and lay out the text, and the controller retitle the window. The view and the
 * controller each occupy one callback slot of the model, so assigning either slot elsewhere
 * disconnects them. Closing the window clears the pointer first and deletes the controller, with
 * its window and model, once control is back in the event loop.
 */
#include "app/help/LicenseAgreementWindow.h"

#include "app/help/HelpQtColor.h"
#include "app/help/LegalTextReflow.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/SegmentedPicker.h"
#include "app/viewkit/ScreenFittedWindow.h"
#include "app/viewkit/WindowForward.h"

#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QTextBlockFormat>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextFrame>
#include <QVBoxLayout>

#include <algorithm>

namespace quessel {

using LicenseWindowSupport::Document;

namespace {

constexpr int windowWidth = 700;
constexpr int windowHeight = 720;
constexpr int minimumWidth = 480;
constexpr int minimumHeight = 360;
constexpr int switcherMaximumWidth = 480;
// The window's text keeps its size whatever the text-size setting: so does the switcher, at the
// size of the desktop's regular controls (13-point titles).
constexpr double switcherScale = 1.3;
constexpr double textSize = 12.5;
constexpr double lineSpacing = 2.5;
constexpr int textMaximumWidth = 620;
constexpr int textSidePadding = 28;
constexpr int textVerticalPadding = 20;

// Set while a window is open. The controller has no other owner: it is deleted by deleteLater
// after a close, or directly by closeWindow.
LicenseWindowController* activeController = nullptr;

// The window: tells its controller when it closes.
class LegalDocumentsWindow : public QWidget {
public:
    std::function<void()> willClose;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The base class decides first, so a close that was refused is not reported and the
        // controller stays alive.
        QWidget::closeEvent(event);
        if (event->isAccepted() && willClose)
            willClose();
    }
};

// The text column: at most 620 points wide, centred, padded 28 by 20, scrolling with the text.
class LegalText : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    // The column is made with the root frame's margins and not the widget's, so the scroll bar
    // stays at the window's edge and the vertical padding scrolls with the text. A viewport 700
    // wide gives a column of 620 with 40 on either side; one 480 wide gives 424 with 28 on either
    // side.
    void placeColumn()
    {
        const int available = viewport()->width();
        // The outer max keeps the width from going negative: a viewport 40 wide would give 40 - 56
        // = -16.
        const int column = std::max(0, std::min(textMaximumWidth, available - 2 * textSidePadding));
        const int left = std::max(textSidePadding, (available - column) / 2);
        QTextFrameFormat frame = document()->rootFrame()->frameFormat();
        frame.setLeftMargin(left);
        frame.setRightMargin(std::max(0, available - left - column));
        frame.setTopMargin(textVerticalPadding);
        frame.setBottomMargin(textVerticalPadding);
        document()->rootFrame()->setFrameFormat(frame);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTextBrowser::resizeEvent(event);
        placeColumn();
    }
};

// The document's place among the switcher's segments.
int indexOf(Document document)
{
    // Relies on the segments being made from allDocuments in the same order: acknowledgments gives
    // 1. A document missing from the array would give its size, 3, which is no segment.
    const auto& all = LicenseWindowSupport::allDocuments;
    return int(std::find(all.begin(), all.end(), document) - all.begin());
}

}  // namespace

QString legalDocumentText(Document document)
{
    QFile file(LicenseWindowSupport::resourcePath(document));
    // A resource that can't be opened gives an empty string, which the view shows as an empty
    // page.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

LicenseViewerView::LicenseViewerView(LicenseViewerModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("license-viewer"));
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(26, 26, 26));
    setPalette(background);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* switcherRow = new QHBoxLayout;
    switcherRow->setContentsMargins(0, 12, 0, 8);
    switcher_ = new SegmentedPicker(this);
    switcher_->setObjectName(QStringLiteral("license-switcher"));
    switcher_->setFixedScale(switcherScale);
    switcher_->setFillsWidth(true);
    switcher_->setMaximumWidth(switcherMaximumWidth);
    std::vector<SegmentedPickerChoice> documents;
    for (Document document : LicenseWindowSupport::allDocuments)
        documents.push_back({LicenseWindowSupport::title(document), {}});
    switcher_->setChoices(documents);
    // The index goes straight into allDocuments, so the choices above must stay one per document
    // and in that order. The view doesn't change its text here; that comes back through
    // documentChanged.
    connect(switcher_, &SegmentedPicker::segmentChosen, this,
            [this](int index) { model_.setDocument(LicenseWindowSupport::allDocuments[std::size_t(index)]); });
    switcherRow->addStretch(1);
    // The large stretch gives the picker nearly the whole row until it reaches its maximum width;
    // what is left is shared equally by the two sides. In a row 700 wide that is 480 for the
    // picker and about 110 on each side.
    switcherRow->addWidget(switcher_, 1000);
    switcherRow->addStretch(1);
    layout->addLayout(switcherRow);

    // The divider under the switcher: a 1-point line in the Help window's divider colour.
    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("license-divider"));
    divider->setFixedHeight(1);
    QPalette dividerColour = divider->palette();
    dividerColour.setColor(QPalette::Window, toQColor(helpDivider));
    divider->setPalette(dividerColour);
    divider->setAutoFillBackground(true);
    layout->addWidget(divider);

    text_ = new LegalText(this);
    text_->setObjectName(QStringLiteral("license-text"));
    text_->setFrameShape(QFrame::NoFrame);
    text_->setReadOnly(true);
    text_->setOpenLinks(false);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setLineWrapMode(QTextEdit::WidgetWidth);
    text_->setFont(fontOfLogicalSize(font(), textSize, this));
    // The viewport paints no background of its own, so the grey of this view shows behind the
    // text.
    text_->viewport()->setAutoFillBackground(false);
    // A permanent scroll bar keeps the viewport's width the same for short and long documents, so
    // the column doesn't shift when the document is switched.
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(text_, 1);

    // The model calls back only for a different document, so the first one has to be shown by
    // hand. Both lines come last because showDocument uses the switcher and the text view.
    model_.documentChanged = [this](Document document) { showDocument(document); };
    showDocument(model_.document());
}

QAbstractButton& LicenseViewerView::segment(Document document) const
{
    return switcher_->segment(indexOf(document));
}

void LicenseViewerView::showDocument(Document document)
{
    switcher_->setCurrentIndex(indexOf(document));
    // Plain text as the application carries it, its wrapped paragraphs reflowed for the column
    // to wrap: no markup of any kind is read.
    text_->setPlainText(reflowedLegalText(legalDocumentText(document)));
    // Line spacing belongs to the text blocks, so it is merged into all of them after each
    // setPlainText, which creates them anew.
    QTextCursor all(text_->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    all.mergeBlockFormat(spacing);
    // Switching documents brings no resize event, so the margins are set here too. The cast holds
    // because the constructor makes text_ a LegalText.
    static_cast<LegalText*>(text_)->placeColumn();
    text_->moveCursor(QTextCursor::Start);
}

LicenseWindowController::LicenseWindowController(Document document)
    : model_(std::make_unique<LicenseViewerModel>(document))
{
    auto* window = new LegalDocumentsWindow;
    window_.reset(window);
    window->setWindowFlag(Qt::Window);
    window->setObjectName(QStringLiteral("license-window"));
    window->setWindowTitle(LicenseWindowSupport::title(document));
    // Closing this window doesn't count as closing the last window, so it can't end the
    // application.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->setMinimumSize(minimumWidth, minimumHeight);
    window->resize(windowWidth, windowHeight);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new LicenseViewerView(*model_, window);
    layout->addWidget(view_);
    window->willClose = [this] {
        if (activeController != this)
            return;
        // Cleared before the deletion, so a request arriving in between builds a new window.
        // deleteLater is needed because the window, which the controller owns, is still running
        // its close event.
        activeController = nullptr;
        deleteLater();
    };
    model_->onDocumentChange = [this](Document shown) { window_->setWindowTitle(LicenseWindowSupport::title(shown)); };
}

LicenseWindowController::~LicenseWindowController()
{
    // By the time a deferred deletion runs, the pointer may belong to a newer controller, which
    // must keep it.
    if (activeController == this)
        activeController = nullptr;
    // The view inside the window holds a reference to the model, so the window goes first.
    window_.reset();
}

void LicenseWindowController::showLegalDocument(Document document)
{
    if (!activeController) {
        activeController = new LicenseWindowController(document);
        openCentredOnItsScreen(activeController->window());
    } else {
        // Going through the model updates the switcher, the text and the title together; for the
        // document already shown, just the title is set again.
        activeController->model().setDocument(document);
    }
    bringWindowForward(activeController->window());
}

LicenseWindowController* LicenseWindowController::active()
{
    return activeController;
}

void LicenseWindowController::closeWindow()
{
    // The close handler nulls the global pointer, so the controller is kept in a local for the
    // delete. Deleting it at once also discards the deletion the handler queued, which matters at
    // shutdown, when the event loop may not run again.
    LicenseWindowController* controller = activeController;
    if (!controller)
        return;
    controller->window().close();
    delete controller;
}

}  // namespace quessel
