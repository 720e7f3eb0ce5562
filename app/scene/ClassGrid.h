#pragma once

// One prediction of the scene-segmentation model at the model's output resolution.

#include <cstdint>
#include <vector>

#include "app/scene/SceneClassID.h"

namespace quessel::RVSceneAnalysis {

struct ClassGrid {
    std::vector<SceneClassID> classIDs;  // row-major (index = row × width + column), each in 0…200
    std::int64_t width = 0;              // at least 1; width × height = classIDs.size()
    std::int64_t height = 0;

    friend bool operator==(const ClassGrid&, const ClassGrid&) = default;
};

}  // namespace quessel::RVSceneAnalysis
