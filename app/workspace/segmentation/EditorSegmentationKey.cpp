/*
 * Derives the cache key under which a component's detected bitmap is looked up, so components with
 * the same key share one bitmap. A key is a mask kind plus, for scene elements, its class tokens;
 * it also tells whether it needs the scene feed.
 */
#include <algorithm>
#include <string_view>

#include "Brisane/model/MaskComponent.h"
#include "app/scene/RVSemanticMask.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

EditorSegmentationKey EditorSegmentationKey::forComponent(const brisane::MaskComponent& component)
{
    // A background component is served by the subject's bitmap.
    if (component.kind == brisane::MaskKind::background)
        return {brisane::MaskKind::subject, {}};
    if (!brisane::isSceneElement(component.kind))
        return {component.kind, {}};
    std::vector<std::string> tokens = component.semanticClassTokens;
    // Order and repeats don't matter: {b, a, b} and {a, b} give one key.
    std::sort(tokens.begin(), tokens.end());
    tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
    return {component.kind, std::move(tokens)};
}

bool EditorSegmentationKey::needsSceneFeed() const
{
    if (kind == brisane::MaskKind::sky)
        return true;
    return brisane::isSceneElement(kind) && !tokens.empty() && RVSemanticMask::unknownTokens(tokens, kind).empty() &&
           !RVSemanticMask::classIDsForTokens(tokens, kind).empty();
}

bool operator<(const EditorSegmentationKey& a, const EditorSegmentationKey& b)
{
    // Kinds sort by name, not by enum value.
    const std::string_view kindA = toString(a.kind);
    const std::string_view kindB = toString(b.kind);
    if (kindA != kindB)
        return kindA < kindB;
    return a.tokens < b.tokens;
}

}  // namespace quessel
