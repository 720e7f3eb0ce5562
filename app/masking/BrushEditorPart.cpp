/*
 * Creates the brush editor without a parent, so the caller must place or delete it.
 */
#include "app/masking/BrushComponentEditor.h"
#include "app/masking/ComponentEditorParts.h"

namespace quessel {

ComponentEditorPart* makeBrushEditorPart(const ComponentEditorHost& host)
{
    return new BrushComponentEditor(host);
}

}  // namespace quessel
