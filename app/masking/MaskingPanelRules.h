#pragma once

// The masking panel's rules without Qt: its sizes per text size, the layer list's entries and
// heights, the guidance text, the notices of a segmentation that found nothing, the film type
// its editors follow, the labels of a row's brush button and when the map box is disabled.

#include <optional>
#include <string>
#include <vector>

#include "Brisane/model/FilmType.h"
#include "Brisane/model/MaskLayer.h"

namespace quessel {

class WorkspaceModel;

// Sizes in points at a text-size scale s (1.15 small … 1.75 extra large).
struct MaskingPanelMetrics {
    double titleSize = 0;      // "MASKING", guidance and notices: 10·s
    double lineSize = 0;       // the explanatory line, "Add", "Clear All Masks": 13·s
    double rowHeight = 0;      // a layer row, for the list's height: 40·s
    double rowPaddingX = 0;    // 6·s
    double rowPaddingY = 0;    // 5·s
    double overlaySpacing = 0; // 4·s
};
MaskingPanelMetrics maskingPanelMetrics(double textScale);

// The padding above and below a layer row's contents, in whole pixels: the metrics' padding, less
// what a name's block of lines needs beyond it, shared evenly above and below, so that the row
// keeps its fixed height and both lines of a name stay whole (at every text size two lines of the
// name's font are a few pixels taller than the row leaves inside its padding).
int maskRowVerticalPadding(int rowHeight, int padding, int nameBlockHeight);

// One row of the layer list: "layer-<uuid>-<index>", so that a layer moved to another index
// gets a new row.
struct MaskListEntry {
    std::string id;
    const brisane::MaskLayer* layer = nullptr;
};
// The recipe's layers, the last one first.
std::vector<MaskListEntry> maskListEntries(const std::vector<brisane::MaskLayer>& layers);

// The list's minimum height (at least two rows once there are two) and its ideal and maximum
// height (up to five rows, then it scrolls), with 4 points between rows.
struct MaskListHeights {
    double minimum = 0;
    double ideal = 0;
    double maximum = 0;
    friend bool operator==(const MaskListHeights&, const MaskListHeights&) = default;
};
MaskListHeights maskListHeights(int entryCount, double rowHeight);

// The guidance shown while the frame has no mask layer, the first that applies.
inline constexpr const char* rangeGuidance =
    "Click a color, or drag a rectangle over the colors you want, to create the Color Range mask.";
inline constexpr const char* addMaskGuidance =
    "Add a mask to adjust part of the image: people, an object, the subject, the sky, a gradient, or a "
    "tonal/color range.";
std::string maskingGuidance(bool rangeSessionCreatesComponent, const std::optional<std::string>& semanticGuidance);

// The notices under the list: the subject note (amber when its detector could not run, grey
// for a subject found missing), and the sky notice (amber for an unavailable sky segmentation's
// message, grey for a sky found missing). Each shows only while a layer depends on it and no
// segmentation runs.
struct MaskingNoticeInputs {
    bool segmentationRunning = false;
    bool subjectKnownEmpty = false;
    bool subjectDetectorFailed = false;
    bool skyKnownEmpty = false;
    std::optional<std::string> skyUnavailableMessage;
    bool hasSubjectOrBackgroundComponent = false;
    bool hasSkyComponent = false;
};
struct MaskingNotice {
    std::string text;
    bool amber = false;
    friend bool operator==(const MaskingNotice&, const MaskingNotice&) = default;
};
inline constexpr const char* noSubjectNotice =
    "No subject was found in this image. Subject and Background masks are inactive here.";
inline constexpr const char* subjectDetectorFailedNotice =
    "The subject detector could not run on this image. Subject and Background masks are inactive here.";
inline constexpr const char* noSkyNotice = "No sky was found in this image. Sky masks are inactive here.";
std::vector<MaskingNotice> maskingNotices(const MaskingNoticeInputs& inputs);
// The active frame's last subject segmentation could not run its detector (its all-zero mask
// is no finding).
bool subjectDetectorFailed(const WorkspaceModel& model);
// Whether any layer has a component of one of `kinds`.
bool layersHaveComponentOf(const std::vector<brisane::MaskLayer>& layers, std::initializer_list<brisane::MaskKind> kinds);

// The film type the panel's editors follow: with an active frame its effective film type;
// without one, the film type of the recipe as stored.
brisane::FilmType maskingPanelFilmType(const WorkspaceModel& model);

// The accessibility label and the tooltip of a row's Refine with Brush button.
struct BrushRefineLabels {
    std::string accessibilityLabel;
    std::string help;
    bool enabled = true;
    friend bool operator==(const BrushRefineLabels&, const BrushRefineLabels&) = default;
};
BrushRefineLabels brushRefineLabels(const std::string& layerName, bool hasComponents, bool brushAvailable,
                                    bool brushActive, bool selected);

// The "Black & white map" box is disabled while a new range has no sample (its session creates
// the layer).
bool maskMapBoxDisabled(bool rangeSessionCreatesLayer);

}  // namespace quessel
