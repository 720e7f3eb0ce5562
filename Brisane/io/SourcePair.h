#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

namespace brisane {

// The files of one frame: the file that represents it (a scan or a RAW file) and, when the
// caller paired one, a camera RAW file of the same frame.
struct SourcePair {
    std::filesystem::path sourceURL;
    std::optional<std::filesystem::path> rawURL;

    friend bool operator==(const SourcePair&, const SourcePair&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::SourcePair> {
    std::size_t operator()(const brisane::SourcePair& pair) const noexcept
    {
        std::size_t seed = std::filesystem::hash_value(pair.sourceURL);
        auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
        combine(pair.rawURL.has_value() ? 1 : 0);
        if (pair.rawURL)
            combine(std::filesystem::hash_value(*pair.rawURL));
        return seed;
    }
};
