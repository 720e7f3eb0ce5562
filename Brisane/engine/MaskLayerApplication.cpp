#include "Brisane/engine/MaskLayerApplication.h"

namespace brisane {

RenderImage applyMaskLayers(CoreImageConversionEngine&, const RenderImage& image, const NegativeConversionRecipe&,
                            const MaskLayerContext&, const CancellationToken&)
{
    return image;
}

}  // namespace brisane
