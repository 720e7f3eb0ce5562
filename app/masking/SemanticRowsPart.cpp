/*
 * Builds the same block for people and object components, and returns null for other kinds or a
 * host without a model.
 */
#include "app/masking/ComponentEditorParts.h"
#include "app/masking/SemanticComponentBlock.h"

namespace quessel {

ComponentEditorPart* makeSemanticRowsPart(const ComponentEditorHost& host, brisane::MaskKind kind)
{
    if (!host.model || (kind != brisane::MaskKind::person && kind != brisane::MaskKind::object))
        return nullptr;
    return new SemanticComponentBlock(*host.model);
}

}  // namespace quessel
