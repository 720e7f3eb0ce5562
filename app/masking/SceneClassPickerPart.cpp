/*
 * Builds the scene-class picker over the host's model, or returns null when the host has none.
 */
#include "app/masking/ComponentEditorParts.h"
#include "app/masking/SceneClassPicker.h"

namespace quessel {

ComponentEditorPart* makeSceneClassPickerPart(const ComponentEditorHost& host)
{
    if (!host.model)
        return nullptr;
    return new SceneClassPicker(*host.model);
}

}  // namespace quessel
