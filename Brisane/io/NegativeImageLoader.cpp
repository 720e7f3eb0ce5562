/*
 * Hands both kinds of load to the same request runner on the shared lanes, differing only in
 * priority, cancellation and the decoding function.
 */
#include "Brisane/io/NegativeImageLoader.h"

#include "Brisane/io/DecodeLanes.h"
#include "Brisane/io/DecodeRequest.h"
#include "Brisane/io/ImageDecoding.h"

namespace brisane {

Image loadFullResolution(const std::filesystem::path& url, DecodePriority priority,
                         const CancellationToken& cancellation)
{
    // The closure holds its own copy of the path, so it does not depend on the caller's reference.
    return runDecodeRequest(DecodeLanes::shared(), url, priority, cancellation,
                            [url] { return decodeFullResolution(url); });
}

Image loadDownsampled(const std::filesystem::path& url, int maxPixelSize)
{
    return runDecodeRequest(DecodeLanes::shared(), url, DecodePriority::thumbnail, std::nullopt,
                            [url, maxPixelSize] { return decodeThumbnail(url, maxPixelSize); });
}

}  // namespace brisane
