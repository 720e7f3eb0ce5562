#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/model/ConversionExportState.h"
#include "Brisane/model/ConversionPreviewState.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/Uuid.h"

namespace brisane {

// One frame in the queue: the files it comes from, the bookmarks that keep access to them, the
// name shown for it, its edit and how far its conversion and export have come. Lists identify a
// job by `id()`; its identity and source never change, everything else may be replaced.
class NegativeConversionJob {
public:
    // A new job with a new random id, no source image id and no bookmarks, named after the source
    // file (its last path component), a new recipe, untouched and not exported.
    explicit NegativeConversionJob(std::filesystem::path sourceURL,
                                   std::optional<std::filesystem::path> rawURL = std::nullopt);

    const Uuid& id() const { return id_; }
    const std::optional<std::int64_t>& sourceImageID() const { return sourceImageID_; }
    const std::filesystem::path& sourceURL() const { return sourceURL_; }

    std::optional<std::filesystem::path> rawURL;  // the camera RAW file of the frame, if any
    std::optional<std::vector<std::uint8_t>> sourceBookmark;
    std::optional<std::vector<std::uint8_t>> rawBookmark;
    std::string displayName;
    NegativeConversionRecipe recipe;
    ConversionPreviewState previewState;
    ConversionExportState exportState;

    // The best-quality file of the frame: the RAW file when there is one, else the source.
    const std::filesystem::path& qualityURL() const { return rawURL ? *rawURL : sourceURL_; }

    friend bool operator==(const NegativeConversionJob&, const NegativeConversionJob&) = default;

private:
    Uuid id_;
    std::optional<std::int64_t> sourceImageID_;
    std::filesystem::path sourceURL_;
};

}  // namespace brisane

template <>
struct std::hash<brisane::NegativeConversionJob> {
    std::size_t operator()(const brisane::NegativeConversionJob& job) const noexcept;
};
