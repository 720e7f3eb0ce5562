#pragma once

// The scene classes the tests name, by their class IDs.

#include "app/scene/SceneClassID.h"

namespace quessel::test::sceneClass {

inline constexpr SceneClassID person = 1, boat = 8, river = 148, sea = 155, otherWater = 178, tree = 184,
                              sky = 187, dirt = 194, building = 197;

}  // namespace quessel::test::sceneClass
