#include "app/masking/ComponentEditorParts.h"

namespace quessel {

// The people and object rows are not built yet.
ComponentEditorPart* makeSemanticRowsPart(const ComponentEditorHost&, brisane::MaskKind)
{
    return nullptr;
}

}  // namespace quessel
