#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "Brisane/platform/ColorSpace.h"

namespace brisane {

enum class PixelDepth { uint8, uint16, float32 };
// Whether the last channel of a 2- or 4-channel image is alpha, and how colour relates to it.
enum class AlphaMode { none, premultiplied, straight };

struct ImageStorage;      // defined in ImageMat.h
struct ImageStorageInit;  // defined in ImageMat.h
class ImageWitness;

// An immutable bitmap shared by reference: 1 to 4 interleaved channels (gray, gray+alpha,
// RGB, RGBA) of 8-bit, 16-bit or 32-bit float samples, tagged with its colour space.
// Copies share the pixels; `isSameImage` tells whether two values are that very image.
// The pixels live in a cv::Mat: code that computes with them includes ImageMat.h.
class Image {
public:
    Image() = default;  // the null image

    bool isNull() const { return storage_ == nullptr; }
    explicit operator bool() const { return !isNull(); }

    int width() const;
    int height() const;
    int channels() const;
    PixelDepth depth() const;
    AlphaMode alphaMode() const;
    bool hasAlpha() const { return alphaMode() != AlphaMode::none; }
    int bitsPerComponent() const;
    std::size_t bytesPerRow() const;
    const std::uint8_t* row(int y) const;
    const ColorSpace& colorSpace() const;

    // The same pixels with another colour-space tag (no conversion).
    Image withColorSpace(ColorSpace space) const;

    bool isSameImage(const Image& other) const { return storage_ == other.storage_; }
    const ImageStorage* storage() const { return storage_.get(); }
    // Names this bitmap without keeping it alive (ImageWitness).
    ImageWitness witness() const;

private:
    friend Image makeImage(const ImageStorageInit& init);
    explicit Image(std::shared_ptr<const ImageStorage> storage) : storage_(std::move(storage)) {}
    std::shared_ptr<const ImageStorage> storage_;
};

// Names one bitmap without keeping it alive: the identity of its storage and a weak reference to
// it. Caches keyed by bitmaps hold witnesses: a witness equals another of the same identity,
// but it only vouches for its bitmap while that bitmap lives, so a bitmap freed and replaced
// by another at the same address never passes for the first one.
class ImageWitness {
public:
    ImageWitness() = default;  // names no bitmap

    const void* identity() const { return identity_; }
    bool isAlive() const { return identity_ && !object_.expired(); }
    // Both name the same bitmap and it is alive now.
    bool vouchesForSameImage(const ImageWitness& other) const;

    // By identity only, whether or not the bitmap still lives.
    friend bool operator==(const ImageWitness& a, const ImageWitness& b) { return a.identity_ == b.identity_; }

private:
    friend class Image;
    ImageWitness(const void* identity, std::weak_ptr<const ImageStorage> object)
        : identity_(identity), object_(std::move(object))
    {
    }
    const void* identity_ = nullptr;
    std::weak_ptr<const ImageStorage> object_;
};

}  // namespace brisane

template <>
struct std::hash<brisane::ImageWitness> {
    std::size_t operator()(const brisane::ImageWitness& witness) const noexcept
    {
        return std::hash<const void*>{}(witness.identity());
    }
};
