#pragma once

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace quessel::LicenseWindowSupport {

// The legal documents the application carries, in the order of the window's switcher.
enum class Document { licenseAgreement, acknowledgments, componentNotices };

inline constexpr std::array<Document, 3> allDocuments{Document::licenseAgreement, Document::acknowledgments,
                                                      Document::componentNotices};

QString toString(Document document);  // the raw value ("licenseAgreement", …)
// Exact raw values only; anything else gives none.
std::optional<Document> documentFromString(const QString& rawValue);
// The window title and segment text ("License Agreement", …).
QString title(Document document);
// The compiled-in resource holding the document's text, shown as written.
QString resourcePath(Document document);

}  // namespace quessel::LicenseWindowSupport

namespace quessel {

// The document the legal documents window shows. Every assignment, also of the document already
// shown, calls the change action with the current document; `documentChanged` is for the views
// and only tells of a different document. Main thread only.
class LicenseViewerModel {
public:
    explicit LicenseViewerModel(LicenseWindowSupport::Document document)
        : document_(document)
    {
    }

    LicenseWindowSupport::Document document() const { return document_; }
    void setDocument(LicenseWindowSupport::Document document);

    std::function<void(LicenseWindowSupport::Document)> onDocumentChange;
    std::function<void(LicenseWindowSupport::Document)> documentChanged;

private:
    LicenseWindowSupport::Document document_;
};

}  // namespace quessel
