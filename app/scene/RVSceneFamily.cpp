/*
 * Gives each scene family a fixed text for its case name.
 */
#include "app/scene/RVSceneFamily.h"

namespace quessel {

std::string_view description(RVSceneFamily family)
{
    switch (family) {
    case RVSceneFamily::other: return "other";
    case RVSceneFamily::sky: return "sky";
    case RVSceneFamily::land: return "land";
    case RVSceneFamily::water: return "water";
    case RVSceneFamily::vegetation: return "vegetation";
    case RVSceneFamily::builtEnvironment: return "builtEnvironment";
    }
    // Reached only by a value cast from outside the listed cases.
    return "other";
}

}  // namespace quessel
