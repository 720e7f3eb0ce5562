#pragma once

// The storage of WorkspaceModel's properties: one member per line of the property list, with
// its initial value. Included only where the storage itself is needed (the accessors and the
// constructor); everything else goes through the accessors of WorkspaceModel.h.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/engine/HistogramData.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "Brisane/platform/Image.h"
#include "app/platform/Task.h"
#include "app/workspace/CropAspect.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/WeakWindowReference.h"
#include "app/workspace/WhiteBalanceEditScope.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/adjustments/HealValueTypes.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/persistence/PersistedPersonLabel.h"
#include "app/workspace/persistence/PersistedUnreadableJob.h"
#include "app/workspace/persistence/SavedFilmBase.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

struct WorkspaceModel::State {
#define QUESSEL_WORKSPACE_PROPERTY(index, name, Name, Type, initial, observation, effect) Type name = initial;
#include "app/workspace/WorkspaceModelProperties.inc"
#undef QUESSEL_WORKSPACE_PROPERTY
};

}  // namespace quessel
