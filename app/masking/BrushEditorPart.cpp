#include "app/masking/ComponentEditorParts.h"

namespace quessel {

// The brush component editor is not built yet.
ComponentEditorPart* makeBrushEditorPart(const ComponentEditorHost&)
{
    return nullptr;
}

}  // namespace quessel
