/*
 * Finds image sources and decodes them through the library's free functions, keeping nothing
 * between calls. A full-resolution decode carries the caller's priority and token into the
 * library, while a downsampled one can be cancelled only before it begins.
 */
#include "app/workspace/services/LibraryServices.h"

#include "Brisane/io/CancellationError.h"
#include "Brisane/io/ImageSourceDiscovery.h"
#include "Brisane/io/NegativeImageLoader.h"
#include "app/workspace/ports/ImageLoaderPort.h"

namespace quessel {

namespace {

class LibraryImageLoader final : public ImageLoaderPort {
public:
    brisane::ImageSourceCollection collectImageSourcesReport(const std::vector<std::filesystem::path>& urls) override
    {
        return brisane::collectImageSourcesReport(urls);
    }

    brisane::Image loadFullResolution(const std::filesystem::path& url, brisane::DecodePriority priority,
                                      const brisane::CancellationToken& cancellation) override
    {
        return brisane::loadFullResolution(url, priority, cancellation);
    }

    // A thumbnail decode cannot be stopped once it runs; a cancelled request does not start.
    brisane::Image loadDownsampled(const std::filesystem::path& url, int maxPixelSize,
                                   const brisane::CancellationToken& cancellation) override
    {
        // The library's downsampled decode takes no token, so this is the last chance to stop.
        // Throwing keeps a cancelled request from being taken for a decoded image.
        if (cancellation.isCancelled())
            throw brisane::CancellationError();
        return brisane::loadDownsampled(url, maxPixelSize);
    }
};

}  // namespace

std::shared_ptr<ImageLoaderPort> makeLibraryImageLoader()
{
    return std::make_shared<LibraryImageLoader>();
}

}  // namespace quessel
