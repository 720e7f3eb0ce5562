#include "Brisane/io/ImageDecoding.h"

#include <fstream>

#include <spdlog/spdlog.h>

#include "Brisane/io/DecodedRaster.h"
#include "Brisane/io/EmbeddedColorProfile.h"
#include "Brisane/io/HeifDecoder.h"
#include "Brisane/io/HidingAlpha.h"
#include "Brisane/io/ImageContentType.h"
#include "Brisane/io/ImageOrientation.h"
#include "Brisane/io/JpegDecoder.h"
#include "Brisane/io/LoaderError.h"
#include "Brisane/io/PngDecoder.h"
#include "Brisane/io/RawDeveloper.h"
#include "Brisane/io/SourceAvailability.h"
#include "Brisane/io/SourceFileTypes.h"
#include "Brisane/io/ThumbnailDownsampler.h"
#include "Brisane/io/TiffDecoder.h"
#include "Brisane/platform/Logging.h"

namespace brisane {

namespace {

// Decodes by content, whatever the name says. `minimumLongestEdge` lets a decoder that
// can scale cheaply while decoding (JPEG) stop at that size.
DecodedRaster decodeRaster(const std::filesystem::path& url, int minimumLongestEdge)
{
    switch (detectImageContentType(url)) {
    case ImageContentType::jpeg: return decodeJpeg(url, minimumLongestEdge);
    case ImageContentType::png: return decodePng(url);
    case ImageContentType::tiff: return decodeTiff(url, TiffDecodeMode::parallel);
    case ImageContentType::heif: return decodeHeif(url);
    case ImageContentType::unknown: break;
    }
    throw RasterDecodeError(RasterDecodeError::Kind::corrupt, "unknown image format");
}

Image uprightImage(DecodedRaster raster)
{
    dropAlphaHidingEveryPixel(raster);
    ColorSpace space = decodedColorSpace(raster.iccProfile, raster.declaredSpace, raster.pixels.channels());
    cv::Mat upright = uprightPixels(raster.pixels, raster.orientation);
    return makeImage(std::move(upright), std::move(space), raster.alphaMode);
}

// Every decoder reads only a regular file (or a link to one) that opens for reading. A folder
// named like an image cannot be read, and neither can a named pipe or a device: opening one
// could wait for ever for a writer (LibRaw opens RAW files by their path itself).
void ensureRegularFile(const std::filesystem::path& url)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(url, error) || !std::ifstream(url, std::ios::binary).good())
        throw LoaderError::unreadable(url);
}

Image decodeImageFile(const std::filesystem::path& url, int minimumLongestEdge)
{
    try {
        return uprightImage(decodeRaster(url, minimumLongestEdge));
    } catch (const RasterDecodeError& error) {
        libraryLogger("Loader")->debug("Cannot decode {}: {}", url.filename().string(), error.what());
        if (error.kind() == RasterDecodeError::Kind::unreadable)
            throw LoaderError::unreadable(url);
        throw LoaderError::decodeFailed(url);
    } catch (const cv::Exception&) {
        throw LoaderError::decodeFailed(url);
    } catch (const std::bad_alloc&) {
        throw LoaderError::decodeFailed(url);
    }
}

}  // namespace

Image decodeFullResolution(const std::filesystem::path& url)
{
    ensureReadable(url);
    ensureRegularFile(url);
    if (isRawFile(url)) {
        std::optional<Image> developed = developRaw(url);
        if (!developed)
            throw LoaderError::decodeFailed(url);
        return *developed;
    }
    return decodeImageFile(url, 0);
}

Image decodeThumbnail(const std::filesystem::path& url, int maxPixelSize)
{
    ensureReadable(url);
    ensureRegularFile(url);
    if (maxPixelSize <= 0)
        throw LoaderError::decodeFailed(url);
    if (isRawFile(url)) {
        RawDevelopment development = developRawFile(url, RawDevelopmentScale::half);
        switch (development.outcome) {
        case RawDevelopment::Outcome::developed: return downsampledThumbnail(development.image, maxPixelSize);
        case RawDevelopment::Outcome::failed: throw LoaderError::decodeFailed(url);
        case RawDevelopment::Outcome::notRaw: break;  // an ordinary image under a RAW name
        }
    }
    return downsampledThumbnail(decodeImageFile(url, maxPixelSize), maxPixelSize);
}

}  // namespace brisane
