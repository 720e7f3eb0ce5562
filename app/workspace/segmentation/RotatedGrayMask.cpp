#include "app/workspace/segmentation/RotatedGrayMask.h"

#include <span>
#include <vector>

#include "app/scene/GrayMaskImage.h"
#include "app/workspace/segmentation/SemanticMaskCurrency.h"

namespace quessel {

namespace {

bool isOneByteChannel(const brisane::Image& image)
{
    return !image.isNull() && image.width() > 0 && image.height() > 0 && image.channels() == 1 &&
           image.depth() == brisane::PixelDepth::uint8 && !image.hasAlpha();
}

}  // namespace

std::optional<brisane::Image> rotatedGrayMask(const brisane::Image& image, std::int64_t degrees)
{
    const int turn = reducedRotationDegrees(degrees);
    if (turn == 0)
        return image;
    if (!isOneByteChannel(image))
        return std::nullopt;
    const std::size_t width = static_cast<std::size_t>(image.width());
    const std::size_t height = static_cast<std::size_t>(image.height());
    std::vector<std::uint8_t> turned(width * height);
    for (std::size_t i = 0; i < height; ++i) {
        const std::uint8_t* row = image.row(static_cast<int>(i));
        if (turn == 180) {
            std::uint8_t* out = turned.data() + (height - 1 - i) * width;
            for (std::size_t j = 0; j < width; ++j)
                out[width - 1 - j] = row[j];
        } else if (turn == 270) {
            // Output is `height` wide: source column j lands on output row width - 1 - j, column i.
            for (std::size_t j = 0; j < width; ++j)
                turned[(width - 1 - j) * height + i] = row[j];
        } else {
            const std::size_t column = height - 1 - i;
            for (std::size_t j = 0; j < width; ++j)
                turned[j * height + column] = row[j];
        }
    }
    const bool sideways = turn != 180;
    try {
        return makeGrayMaskImage(turned, static_cast<std::int64_t>(sideways ? height : width),
                                 static_cast<std::int64_t>(sideways ? width : height));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace quessel
