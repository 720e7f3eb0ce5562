#pragma once

// What the status strip shows: one card per thing the program is doing or wants the user to
// know, computed from the model and the settings. Qt-free, so the whole table is tested
// directly; the strip's view (StatusStrip.h) only paints it.

#include <optional>
#include <string>
#include <vector>

#include "app/viewkit/Palette.h"

namespace quessel {

class WorkspaceModel;

struct StatusStripItem {
    std::string id;       // unique within the strip
    std::string message;  // one line
    std::optional<double> progress;  // with it the card shows a percentage and a bar
    SRGBColor tint;                  // the bar's colour
    std::optional<std::string> help;  // the card's tooltip
    // A part of the message (a frame's file name) that gives way first when the line is too
    // long: it is shortened in its middle, so the words after it stay whole. Looked for after the
    // message's first word (the stage word before the name). Empty for none.
    std::string shrinksFirst{};

    friend bool operator==(const StatusStripItem&, const StatusStripItem&) = default;
};

// The cards in their fixed order: the active conversion, the film-base apply and the notices
// (film base, queue additions, clipped channels), the scene analysis, the mask brush's
// recomposition and notice, denoising and sharpening, one card per frame being exported in
// queue order, and the export folder that could not be remembered. Empty when there is
// nothing to report.
std::vector<StatusStripItem> statusStripItems(const WorkspaceModel& model, bool exportDestinationBookmarkFailed);

// A progress as the card draws it: 0…1, and 0 for a value that is not a finite number (a
// fraction past its end or not a number never shows more than a full bar or garbage).
double displayedProgress(double progress);
// The card's percentage: the whole part of the displayed progress × 100, 0 to 100.
int displayedPercent(double progress);

}  // namespace quessel
