#pragma once

#include "app/scene/RVSceneImageFeatures.h"

namespace brisane {
class Image;
}

namespace quessel::RVSceneAnalysis {

// The features of an image on its proxy grid (sceneAnalysisProxySize): the image is drawn into an
// 8-bit sRGB RGBA bitmap of that size (premultiplied, medium interpolation; a proxy already of
// that size is read as it is) and every feature plane computed from its bytes in one row-parallel
// pass (see RVSceneImageFeatures.h for the formulas). Throws RVSceneAnalysisError
// bufferConversionFailed when the image cannot be drawn (a null image).
RVSceneImageFeatures imageFeatures(const brisane::Image& image);

}  // namespace quessel::RVSceneAnalysis
