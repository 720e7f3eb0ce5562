#pragma once

// Scene class ids: the per-pixel labels of the scene-segmentation model.
//
// A class id is a signed 32-bit integer. The model produces ids 0…200 (201 classes, the COCO
// panoptic numbering); -1 means no class. Every class map of scene analysis holds -1 or an id in
// 0…200, and any code that maps an id to a family treats an id outside 0…200 (-1 included) as
// `other`. Which ids make up the families land, water, vegetation and built environment is
// written once, in the scene-class tables (RVSemanticMask.h); the ids below are the few that
// scene analysis names directly.

#include <cstdint>
#include <set>

namespace quessel {

using SceneClassID = std::int32_t;
// A set of class ids (ordered, so that two sets compare and print alike).
using SceneClassIDSet = std::set<SceneClassID>;

inline constexpr SceneClassID noSceneClass = -1;
inline constexpr SceneClassID maximumSceneClassID = 200;
inline constexpr int sceneClassCount = 201;

namespace sceneClass {
inline constexpr SceneClassID class16 = 16;  // counted on its own in the crop evidence
inline constexpr SceneClassID river = 148;
inline constexpr SceneClassID sea = 155;
inline constexpr SceneClassID otherWater = 178;
inline constexpr SceneClassID tree = 184;
inline constexpr SceneClassID sky = 187;
inline constexpr SceneClassID mountain = 192;
inline constexpr SceneClassID dirt = 194;
inline constexpr SceneClassID building = 197;
}  // namespace sceneClass

// An id the model can produce (0…200).
constexpr bool isModelClassID(std::int64_t id) { return id >= 0 && id <= maximumSceneClassID; }

}  // namespace quessel
