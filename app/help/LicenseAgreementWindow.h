#pragma once

#include "app/help/LicenseWindowSupport.h"

#include <QObject>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QTextBrowser;

namespace quessel {

class SegmentedPicker;

// The text of a legal document as the application carries it.
QString legalDocumentText(LicenseWindowSupport::Document document);

// The content of the legal documents window: the switcher of the three documents (a segmented
// picker at most 480 points wide, centred, the shown document's segment current) over the selected document's text, verbatim, plain and selectable, at
// 12.5 points with 2.5 points between lines, in a column at most 620 points wide padded 28 by
// 20 and centred, on grey 26.
class LicenseViewerView : public QWidget {
    Q_OBJECT

public:
    explicit LicenseViewerView(LicenseViewerModel& model, QWidget* parent = nullptr);

    QAbstractButton& segment(LicenseWindowSupport::Document document) const;
    QTextBrowser& text() const { return *text_; }
    SegmentedPicker& switcher() const { return *switcher_; }
    void showDocument(LicenseWindowSupport::Document document);

private:
    LicenseViewerModel& model_;
    SegmentedPicker* switcher_ = nullptr;
    QTextBrowser* text_ = nullptr;
};

// The one legal documents window of the process: made centred at 700 × 720 on the first request
// (smaller where its screen's available area leaves less, its frame counted), switched in place
// afterwards; closing it ends it, so the next request starts afresh.
class LicenseWindowController : public QObject {
    Q_OBJECT

public:
    static void showLegalDocument(LicenseWindowSupport::Document document);
    static LicenseWindowController* active();
    // Closes the window when there is one (the program's shutdown).
    static void closeWindow();

    ~LicenseWindowController() override;
    QWidget& window() const { return *window_; }
    LicenseViewerModel& model() const { return *model_; }
    LicenseViewerView& view() const { return *view_; }

private:
    explicit LicenseWindowController(LicenseWindowSupport::Document document);

    std::unique_ptr<LicenseViewerModel> model_;
    std::unique_ptr<QWidget> window_;
    LicenseViewerView* view_ = nullptr;
};

}  // namespace quessel
