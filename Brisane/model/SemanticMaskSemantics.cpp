/*
 * Checks a stored version string against the one accepted for its mask kind, by exact comparison;
 * a missing version fails.
 */
#include "Brisane/model/SemanticMaskSemantics.h"

namespace brisane::SemanticMaskSemantics {

bool supports(MaskKind kind, const std::optional<std::string>& version)
{
    if (!version)
        return false;
    switch (kind) {
    case MaskKind::person: return *version == personVersion;
    case MaskKind::object: return *version == objectVersion;
    default: return false;
    }
}

}  // namespace brisane::SemanticMaskSemantics
