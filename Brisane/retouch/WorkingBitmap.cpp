#include "Brisane/retouch/WorkingBitmap.h"

#include <new>

#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/retouch/DenoisePass.h"

namespace brisane {

cv::Mat workingBitmap(const Image& image, const ColorSpace& space)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw DenoisePass::PassError::contextCreationFailed();
    try {
        return drawImagePixels(image, {image.width(), image.height(), PixelDepth::uint16, space},
                               DrawingInterpolation::none);
    } catch (const std::bad_alloc&) {
        throw DenoisePass::PassError::contextCreationFailed();
    } catch (const cv::Exception&) {
        throw DenoisePass::PassError::contextCreationFailed();
    }
}

}  // namespace brisane
