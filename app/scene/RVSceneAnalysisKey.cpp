/*
 * Combines the same fields that equality compares, so equal keys get equal hashes.
 */
#include "app/scene/RVSceneAnalysisKey.h"

#include "Brisane/platform/Hashing.h"

std::size_t std::hash<quessel::RVSceneAnalysisKey>::operator()(const quessel::RVSceneAnalysisKey& key) const noexcept
{
    return brisane::hashValues(key.sourceGeneration, key.proxyWidth, key.proxyHeight, key.analysisVersion);
}
