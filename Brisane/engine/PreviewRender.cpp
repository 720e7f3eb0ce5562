#include <memory>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/engine/RenderCancellationFlag.h"
#include "Brisane/io/CancellationError.h"

namespace brisane {

// The preview form of the chain: the graph is built on the lane, then one work item on the
// render queue reads it back as an 8-bit sRGB bitmap. A request cancelled while that item
// waits in the queue ends with CancellationError without rendering; once the item has looked
// at the flag the render finishes and is delivered.
Image CoreImageConversionEngine::render(const Image& source, const NegativeConversionRecipe& recipe,
                                        const std::optional<NegativeAutoAnalysis>& analysis,
                                        const ComponentMaskBitmaps& componentMasks, double detailScale,
                                        const std::optional<Rect>& frameRect, const CancellationToken& cancellation)
{
    const RenderImage image = pipelineImage(source, recipe, analysis, componentMasks, detailScale, frameRect, cancellation);
    if (cancellation.isCancelled())
        throw CancellationError();

    auto flag = std::make_shared<RenderCancellationFlag>();
    CancellationRegistration handler = cancellation.onCancel([flag] { flag->set(); });
    return renderQueue_.sync([this, flag, image] {
        if (flag->value())
            throw CancellationError();
        Image bitmap = context_.createBitmap(image, image.extent(), PixelDepth::uint8, ColorSpace::sRGB());
        if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
            throw EngineError(EngineError::Case::renderFailed);
        // The bitmap's pixels are already its own (written by this render, held by nothing
        // else): the copy renderBitmap would make is a full-frame memcpy on the serial path of
        // every preview (8 MB for 2 megapixels), so the bitmap is handed out as it is.
        return bitmap;
    });
}

}  // namespace brisane
