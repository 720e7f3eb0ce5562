#pragma once

// The key of one scene analysis of one proxy: the caller makes it for exactly the proxy it hands
// in, and caches results under it. Equal and hashed over all four fields.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Brisane/platform/Uuid.h"

namespace quessel {

struct RVSceneAnalysisKey {
    brisane::Uuid sourceGeneration;  // generation of the source image the proxy was made from
    std::int64_t proxyWidth = 0;
    std::int64_t proxyHeight = 0;
    std::string analysisVersion;  // must equal RVSceneAnalysis::analysisVersion() for a run to go on

    friend bool operator==(const RVSceneAnalysisKey&, const RVSceneAnalysisKey&) = default;
};

}  // namespace quessel

template <>
struct std::hash<quessel::RVSceneAnalysisKey> {
    std::size_t operator()(const quessel::RVSceneAnalysisKey& key) const noexcept;
};
