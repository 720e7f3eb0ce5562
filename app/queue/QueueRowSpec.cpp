/*
 * Derives everything a queue row displays from one job and a few panel flags, as plain values with
 * no drawing. The export state takes precedence in the status text, while the dot follows the
 * preview state alone, so the two can tell different stories about one frame. Sizes come from a
 * single scale factor, which keeps the row's proportions the same at each text size.
 */
#include "app/queue/QueueRowSpec.h"

#include "app/viewkit/ControlMetrics.h"
#include "app/viewkit/StatusStripItems.h"
#include "app/workspace/QueueValueTypes.h"

namespace quessel {

namespace {

using brisane::ConversionExportState;
using brisane::ConversionPreviewState;

// States not tested here end in the tertiary grey. Converting and adjusted frames share the accent
// colour.
SRGBColor dotColorOf(const ConversionPreviewState& state)
{
    if (state.is<ConversionPreviewState::Converting>() || state.is<ConversionPreviewState::Adjusted>())
        return Palette::accent;
    if (state.is<ConversionPreviewState::Converted>())
        return Palette::positive;
    if (state.is<ConversionPreviewState::Failed>())
        return Palette::caution;
    return Palette::textTertiary;
}

}  // namespace

double queueSizeScale(TextSizeStep step)
{
    return 0.8 * textSizeScale(step);
}

// The base figures are chosen before the 0.8 factor: at a shared scale of 1 the thumbnail is 64 ×
// 48 and the name 12 points. At the large step the factor is 1.2, giving 96 × 72 and 18.
QueueRowMetrics queueRowMetrics(TextSizeStep step)
{
    const double s = queueSizeScale(step);
    QueueRowMetrics metrics;
    metrics.spacing = 12.5 * s;
    metrics.verticalPadding = 5 * s;
    metrics.thumbnailWidth = 80 * s;
    metrics.thumbnailHeight = 60 * s;
    metrics.nameFontSize = 15 * s;
    metrics.smallFontSize = 12.5 * s;
    metrics.statusSpacing = 7.5 * s;
    metrics.dotDiameter = 8.75 * s;
    metrics.placeholderPadding = 2.5 * s;
    metrics.badgeSidePadding = 7.5 * s;
    metrics.badgeVerticalPadding = 1.25 * s;
    metrics.badgeMaximumWidth = 100 * s;
    return metrics;
}

std::string queueRowSelectText(const std::string& displayName)
{
    return "Select " + displayName + "; right-click for export, rotation, and queue actions";
}

// An export in progress or a failed one replaces the preview word. A finished one is appended to
// it after a dot, and other export states leave the preview word alone.
std::string queueRowStatusText(const brisane::NegativeConversionJob& job)
{
    const ConversionExportState& exportState = job.exportState;
    if (const auto* exporting = exportState.get<ConversionExportState::Exporting>())
        return "Exporting: " + std::string(brisane::displayName(exporting->stage)) + " " +
               std::to_string(displayedPercent(exporting->progress)) + "%…";
    if (exportState.is<ConversionExportState::Failed>())
        return "Export failed";
    std::string previewWord(job.previewState.displayName());
    if (exportState.is<ConversionExportState::Exported>())
        return previewWord + " · Exported";
    return previewWord;
}

QueueRowPlaceholder queueRowPlaceholder(QueueThumbnailUnavailableReason reason)
{
    switch (reason) {
    case QueueThumbnailUnavailableReason::onlineOnly:
        return {"icloud.and.arrow.down", "Online only",
                "This file is online-only and has not been downloaded, so it has no thumbnail. Download it "
                "in File Manager, then drag it into the queue again."};
    case QueueThumbnailUnavailableReason::unreadable:
        return {"exclamationmark.triangle", "Can't read",
                "Quessel can't read this file: it may have moved, its drive may be disconnected, or access "
                "was not granted. Drag it into the queue again to retry."};
    // A failed decode shares the final return, which also gives the function a result for a value
    // outside the enumeration.
    case QueueThumbnailUnavailableReason::decodeFailed:
        break;
    }
    return {"exclamationmark.triangle", "Can't open", "This file could not be opened as an image, so it has no thumbnail."};
}

QueueRowSpec queueRowSpec(const QueueRowInputs& inputs)
{
    const brisane::NegativeConversionJob& job = *inputs.job;
    QueueRowSpec spec;
    spec.name = job.displayName;
    spec.statusText = queueRowStatusText(job);
    spec.statusTextColor = inputs.isSelected ? Palette::textPrimary : Palette::textTertiary;
    spec.dotColor = dotColorOf(job.previewState);
    spec.showsExportedMark = job.exportState.is<ConversionExportState::Exported>();
    // A picture wins over a placeholder, but the box tooltip below still explains the reason
    // whenever there is one, even with a picture showing.
    if (inputs.thumbnailUnavailableReason && !inputs.hasThumbnail)
        spec.placeholder = queueRowPlaceholder(*inputs.thumbnailUnavailableReason);
    if (inputs.appliedBaseName)
        spec.badge = QueueRowBadge{*inputs.appliedBaseName, "Applied film base: \"" + *inputs.appliedBaseName + "\""};
    spec.outlineWidth = inputs.isActive ? 1.5 : 0;
    // After a failed export the status text keeps its room and the badge shrinks first, so the
    // failure stays readable.
    spec.statusYieldsFirst = !job.exportState.is<ConversionExportState::Failed>();
    spec.selectText = queueRowSelectText(job.displayName);
    spec.boxTooltip = inputs.thumbnailUnavailableReason
                          ? queueRowPlaceholder(*inputs.thumbnailUnavailableReason).longText
                          : spec.selectText;
    spec.metrics = queueRowMetrics(inputs.textSize);
    return spec;
}

}  // namespace quessel
