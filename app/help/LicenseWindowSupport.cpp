/*
 * Maps each legal document to its raw value, title and resource path, and implements the model
 * that holds the shown one. documentFromString searches with toString, so the two directions can't
 * drift apart. A change reaches the views before the change action.
 */
#include "app/help/LicenseWindowSupport.h"

namespace quessel::LicenseWindowSupport {

QString toString(Document document)
{
    switch (document) {
    case Document::licenseAgreement: return QStringLiteral("licenseAgreement");
    case Document::acknowledgments: return QStringLiteral("acknowledgments");
    case Document::componentNotices: return QStringLiteral("componentNotices");
    }
    // Reached just for a value outside the enum. Without a default case, compilers can warn when a
    // new document lacks its line.
    return {};
}

std::optional<Document> documentFromString(const QString& rawValue)
{
    for (Document document : allDocuments) {
        if (toString(document) == rawValue)
            return document;
    }
    return std::nullopt;
}

QString title(Document document)
{
    switch (document) {
    case Document::licenseAgreement: return QStringLiteral("License Agreement");
    case Document::acknowledgments: return QStringLiteral("Acknowledgments");
    case Document::componentNotices: return QStringLiteral("Component Notices");
    }
    return {};
}

QString resourcePath(Document document)
{
    switch (document) {
    case Document::licenseAgreement: return QStringLiteral(":/legal/LicenseAgreement.txt");
    case Document::acknowledgments: return QStringLiteral(":/legal/Acknowledgments.txt");
    case Document::componentNotices: return QStringLiteral(":/legal/ComponentNotices.txt");
    }
    return {};
}

}  // namespace quessel::LicenseWindowSupport

namespace quessel {

void LicenseViewerModel::setDocument(LicenseWindowSupport::Document document)
{
    // Compared before the assignment, while the old document is still known; the new one is stored
    // before either callback, so a callback reading document() gets it.
    const bool changed = document != document_;
    document_ = document;
    if (changed && documentChanged)
        documentChanged(document_);
    if (onDocumentChange)
        onDocumentChange(document_);
}

}  // namespace quessel
