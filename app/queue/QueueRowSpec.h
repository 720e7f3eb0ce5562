#pragma once

// What one queue row shows, decided from the frame and the panel's inputs: the status line, the
// dot, the exported mark, the placeholder of a frame without a picture, the applied base's badge,
// the active outline, the tooltips and every size at the user's text size. Qt-free: the row's
// delegate only paints it, and the tests read the whole table directly.

#include <optional>
#include <string>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/viewkit/Palette.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/persistence/AppSettingsTypes.h"

namespace quessel {

using QueueThumbnailUnavailableReason = WorkspaceModel::QueueThumbnailUnavailableReason;

// The row's sizes in points at one text size (0.8 × the shared text-size scale).
struct QueueRowMetrics {
    double spacing = 0;             // between the row's parts
    double verticalPadding = 0;     // above and below the row
    double thumbnailWidth = 0;
    double thumbnailHeight = 0;
    double nameFontSize = 0;
    double smallFontSize = 0;
    double statusSpacing = 0;       // inside the status line
    double dotDiameter = 0;
    double placeholderPadding = 0;  // the placeholder's spacing and side padding
    double badgeSidePadding = 0;
    double badgeVerticalPadding = 0;
    double badgeMaximumWidth = 0;

    friend bool operator==(const QueueRowMetrics&, const QueueRowMetrics&) = default;
};

// 0.92 small, 1.04 medium, 1.2 large, 1.4 extra large.
double queueSizeScale(TextSizeStep step);
QueueRowMetrics queueRowMetrics(TextSizeStep step);

// What a frame without a picture shows in its box, and why.
struct QueueRowPlaceholder {
    std::string symbol;    // the symbol's name: "icloud.and.arrow.down" or "exclamationmark.triangle"
    std::string label;     // "Online only", "Can't read", "Can't open"
    std::string longText;  // the box's tooltip

    friend bool operator==(const QueueRowPlaceholder&, const QueueRowPlaceholder&) = default;
};

struct QueueRowBadge {
    std::string text;     // the base's name, verbatim
    std::string tooltip;  // Applied film base: "name"

    friend bool operator==(const QueueRowBadge&, const QueueRowBadge&) = default;
};

// The inputs the panel hands to one row.
struct QueueRowInputs {
    const brisane::NegativeConversionJob* job = nullptr;  // never null
    bool hasThumbnail = false;
    std::optional<QueueThumbnailUnavailableReason> thumbnailUnavailableReason{};
    bool isActive = false;  // the active frame while several are selected
    bool isSelected = false;
    std::optional<std::string> appliedBaseName{};
    TextSizeStep textSize = TextSizeStep::small;
};

struct QueueRowSpec {
    std::string name;        // the frame's display name, verbatim
    std::string statusText;
    SRGBColor statusTextColor;
    SRGBColor dotColor;
    bool showsExportedMark = false;
    std::optional<QueueRowPlaceholder> placeholder;  // only without a picture but with a reason
    std::optional<QueueRowBadge> badge;
    double outlineWidth = 0;  // 1.5 on the active row among several selected
    bool statusYieldsFirst = true;  // false when the export failed: the badge gives up room first
    std::string selectText;  // the tooltip of the name, status, mark and dot
    std::string boxTooltip;  // the reason's long text when there is a reason, else selectText
    QueueRowMetrics metrics;

    friend bool operator==(const QueueRowSpec&, const QueueRowSpec&) = default;
};

QueueRowSpec queueRowSpec(const QueueRowInputs& inputs);

// "Select NAME; right-click for export, rotation, and queue actions".
std::string queueRowSelectText(const std::string& displayName);
// The status line's text from the export state first, then the preview state.
std::string queueRowStatusText(const brisane::NegativeConversionJob& job);
QueueRowPlaceholder queueRowPlaceholder(QueueThumbnailUnavailableReason reason);

}  // namespace quessel
