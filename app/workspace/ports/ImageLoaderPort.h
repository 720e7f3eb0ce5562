#pragma once

#include <filesystem>
#include <vector>

#include "Brisane/io/CancellationToken.h"
#include "Brisane/io/DecodePriority.h"
#include "Brisane/io/ImageSourceCollection.h"
#include "Brisane/platform/Image.h"

namespace quessel {

// What the model needs of the image loader: listing what was added, and decoding a frame's
// file at full resolution or as a thumbnail. Calls block their background caller; decodes
// throw the loader's brisane::LoaderError, and brisane::CancellationError when `cancellation`
// was cancelled before the decode started.
class ImageLoaderPort {
public:
    virtual ~ImageLoaderPort() = default;

    virtual brisane::ImageSourceCollection collectImageSourcesReport(const std::vector<std::filesystem::path>& urls) = 0;
    virtual brisane::Image loadFullResolution(const std::filesystem::path& url, brisane::DecodePriority priority,
                                              const brisane::CancellationToken& cancellation) = 0;
    // A decode no longer than `maxPixelSize` on its long edge.
    virtual brisane::Image loadDownsampled(const std::filesystem::path& url, int maxPixelSize,
                                           const brisane::CancellationToken& cancellation) = 0;
};

}  // namespace quessel
