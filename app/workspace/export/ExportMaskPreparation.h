#pragma once

// What a frame's export gathered of its detected masks before the render (the preview's cached
// bitmaps, outcomes, replay statuses and could-not-run records, and the pass made for the
// export), and the refusal of an export whose masks could not be had.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "Brisane/platform/Image.h"
#include "Brisane/platform/Uuid.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/segmentation/SegmentationResult.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

// One frame's masks for one export; consumed once by exportComponentMasks. It holds no
// reference back into the model.
struct ExportMaskPreparation {
    std::map<brisane::Uuid, brisane::Image> cachedBitmaps;
    std::unordered_map<EditorSegmentationKey, EditorSegmentationOutcome> cachedOutcomes;
    std::map<brisane::Uuid, SemanticReplayStatus> cachedSemanticStatuses;
    std::unordered_map<EditorSegmentationKey, WorkspaceModel::MaskDetectorFailure> cachedCouldNotRun;
    std::map<brisane::Uuid, WorkspaceModel::MaskDetectorFailure> cachedSemanticCouldNotRun;
    std::optional<SegmentationResult> pass;  // none when nothing was needed or nothing could be made
};

// A detected mask of an enabled layer with adjustments could not be prepared: the frame's export
// ends and nothing is written for it. what() is the sentence the failure line shows.
class ExportMaskRefusal : public std::runtime_error {
public:
    // `kind` is the kind's display name ("People", "Sky"), `layerName` the layer's name; an empty
    // reason adds nothing.
    static ExportMaskRefusal maskNotPrepared(const std::string& kind, const std::string& layerName,
                                             const std::optional<std::string>& reason);

    const std::string& kind() const { return kind_; }
    const std::string& layerName() const { return layerName_; }
    const std::optional<std::string>& reason() const { return reason_; }

private:
    ExportMaskRefusal(std::string kind, std::string layerName, std::optional<std::string> reason);

    std::string kind_;
    std::string layerName_;
    std::optional<std::string> reason_;
};

// The rotation the export's masks are prepared under: the queued frame's oriented rotation, or,
// for a frame removed from the queue while it exports, that of the export's own recipe.
int exportMaskRotation(const WorkspaceModel& model, const brisane::NegativeConversionJob& job);

}  // namespace quessel
