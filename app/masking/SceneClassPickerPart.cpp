#include "app/masking/ComponentEditorParts.h"

namespace quessel {

// The scene-class picker is not built yet.
ComponentEditorPart* makeSceneClassPickerPart(const ComponentEditorHost&)
{
    return nullptr;
}

}  // namespace quessel
