#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Brisane/engine/pipeline/RenderContext.h"
#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/platform/Image.h"

namespace brisane {

class CoreImageConversionEngine;

// A copy of a rendered bitmap with pixels of its own (same size, depth, channels, alpha and
// colour space), detached from the render. Throws EngineError renderFailed for a null image.
Image renderBitmap(const Image& bitmap);

// Whether a render shows anything: true for an infinite extent or one under 1 pixel wide or
// high; otherwise the 25 pixels at (floor(minX + fx (width − 1)), floor(minY + fy (height − 1)))
// for fy, then fx, in (0, 0.25, 0.5, 0.75, 1) are rendered one by one as 16-bit sRGB; the first
// with a non-zero alpha gives true; none gives false.
bool hasVisibleContent(const RenderImage& image, const RenderContext& context);

// The packed bytes (row 0 at the top) of an 8-bit single-channel bitmap of exactly the expected
// size; nothing for any other bitmap.
std::optional<std::vector<std::uint8_t>> grayImageBytes(const Image& bitmap, int width, int height);
// The same bytes copied into `destination` (width × height bytes); false, and nothing written,
// for any other bitmap or a destination of another size.
bool copyGrayImageBytes(const Image& bitmap, int width, int height, std::span<std::uint8_t> destination);

// The export read-back, one work item on the engine's render queue (run in place when already
// there): `image` is rendered over its whole extent as 16-bit premultiplied RGBA in sRGB.
// Throws EngineError renderFailed when no bitmap can be made (null, empty or infinite extent)
// and exportRenderFailed when `unscaledPositive` has no visible content; otherwise returns the
// bitmap.
Image readBackExportImage(CoreImageConversionEngine& engine, const RenderImage& image, const RenderImage& unscaledPositive);
// The work item itself.
Image finishExportReadBack(CoreImageConversionEngine& engine, const RenderImage& image, const RenderImage& unscaledPositive);

}  // namespace brisane
