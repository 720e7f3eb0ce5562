#include "app/masking/ComponentEditorParts.h"

namespace quessel {

// The colour and luminance range editors are not built yet.
ComponentEditorPart* makeRangeEditorPart(const ComponentEditorHost&, brisane::MaskKind)
{
    return nullptr;
}

}  // namespace quessel
