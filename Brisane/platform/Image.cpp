/*
 * Builds immutable images and answers questions about them through one shared storage object. The
 * matrix is checked once, on construction, and the accessors rely on those limits. Size, alpha and
 * colour-space queries give zero or a default for the null image, while depth and row access
 * assert.
 */
#include "Brisane/platform/ImageMat.h"

#include <cassert>
#include <stdexcept>

namespace brisane {

Image makeImage(const ImageStorageInit& init)
{
    const cv::Mat& pixels = init.pixels;
    int depth = pixels.depth();
    if (pixels.empty() || pixels.dims != 2 || pixels.channels() < 1 || pixels.channels() > 4
        || (depth != CV_8U && depth != CV_16U && depth != CV_32F))
        throw std::invalid_argument("makeImage: unsupported pixel matrix");
    bool alphaPossible = pixels.channels() == 2 || pixels.channels() == 4;
    if (init.alphaMode != AlphaMode::none && !alphaPossible)
        throw std::invalid_argument("makeImage: alpha needs 2 or 4 channels");
    auto storage = std::make_shared<ImageStorage>();
    // Assigning a cv::Mat shares its pixel buffer, so whoever made the matrix must not write to it
    // afterwards.
    storage->pixels = pixels;
    storage->alphaMode = init.alphaMode;
    storage->colorSpace = init.colorSpace;
    return Image(std::move(storage));
}

const cv::Mat& imagePixels(const Image& image)
{
    assert(!image.isNull());
    return image.storage()->pixels;
}

int Image::width() const { return storage_ ? storage_->pixels.cols : 0; }
int Image::height() const { return storage_ ? storage_->pixels.rows : 0; }
int Image::channels() const { return storage_ ? storage_->pixels.channels() : 0; }

PixelDepth Image::depth() const
{
    assert(storage_);
    // makeImage admits three depths, so the default case can only be CV_32F.
    switch (storage_->pixels.depth()) {
    case CV_8U: return PixelDepth::uint8;
    case CV_16U: return PixelDepth::uint16;
    default: return PixelDepth::float32;
    }
}

AlphaMode Image::alphaMode() const { return storage_ ? storage_->alphaMode : AlphaMode::none; }

int Image::bitsPerComponent() const
{
    switch (depth()) {
    case PixelDepth::uint8: return 8;
    case PixelDepth::uint16: return 16;
    case PixelDepth::float32: return 32;
    }
    return 0;
}

// The step includes any padding after a row, so it can exceed width times pixel size.
std::size_t Image::bytesPerRow() const { return storage_ ? storage_->pixels.step[0] : 0; }

const std::uint8_t* Image::row(int y) const
{
    assert(storage_ && y >= 0 && y < height());
    return storage_->pixels.ptr<std::uint8_t>(y);
}

const ColorSpace& Image::colorSpace() const
{
    static const ColorSpace none;
    return storage_ ? storage_->colorSpace : none;
}

ImageWitness Image::witness() const
{
    return ImageWitness(storage_.get(), storage_);
}

bool ImageWitness::vouchesForSameImage(const ImageWitness& other) const
{
    if (!identity_ || identity_ != other.identity_)
        return false;
    // Locking both keeps the storage alive while it is compared; an expired one gives null, so a
    // reused address fails.
    const auto mine = object_.lock();
    const auto theirs = other.object_.lock();
    return mine && theirs && mine == theirs;
}

Image Image::withColorSpace(ColorSpace space) const
{
    assert(storage_);
    // The result shares the pixels but has a storage of its own, so isSameImage is false against
    // the original.
    return makeImage(ImageStorageInit{storage_->pixels, storage_->alphaMode, std::move(space)});
}

}  // namespace brisane
