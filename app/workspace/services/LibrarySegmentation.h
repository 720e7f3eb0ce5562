#pragma once

#include <memory>

#include "Brisane/platform/OnnxModel.h"

namespace quessel {

class SegmentationPort;

// The segmentation port over the library's detectors, person-region model, scene analysis and
// delineation, their models looked for in `folders` (none ships with the application).
std::shared_ptr<SegmentationPort> makeLibrarySegmentation(const brisane::ModelFolders& folders);

}  // namespace quessel
