#pragma once

// The HEVC data of a HEIF image decoded a second time, by FFmpeg's HEVC decoder, to check the
// picture libde265 makes of it (CheckedHevcDecoder.h). libde265 on its own cannot be trusted with
// damaged data: where a slice ends early or its rows start past its data, it outputs a picture
// whose blocks it never reached hold zeros or whatever its memory held (another grid tile's
// samples), without a warning; and it decodes into a picture of its own that it copies into the
// planes it is given, so that nothing laid over them beforehand tells the blocks it never reached.
// FFmpeg decodes straight into the planes it is given: they are laid with the undecoded-sample
// pattern (UndecodedSamplePattern.h) first, and a shown block that still holds it afterwards is
// one no slice reached. The two decoders read damaged data each in its own way (libde265 starts
// each row or tile of a slice at its entry point and checks how the one before it ended, FFmpeg
// reads a slice from its start to its end), so that damage one of them decodes past shows as a
// picture the other does not make; on intact data both give the samples the standard defines.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

struct AVFrame;

namespace brisane {

// The shown samples of one plane of a picture: `height` rows of `width` samples of
// `bytesPerSample` bytes, `stride` bytes apart.
struct ShownPlane {
    const std::uint8_t* origin = nullptr;
    std::size_t stride = 0;
    int width = 0;
    int height = 0;
    int bytesPerSample = 1;
};

class IndependentHevcDecoding {
public:
    // Decodes `byteStream` (NAL units, each after a start code) with FFmpeg's HEVC decoder, which
    // must be there (AvCodecLibrary.h); its last picture is the result, as with libde265.
    static IndependentHevcDecoding decode(std::span<const std::uint8_t> byteStream) noexcept;

    // Why there is no whole picture to compare with (no picture, one with a block no slice
    // reached, one in a form no HEIF image takes), or null.
    const char* failure() const { return failure_; }

    // Of a whole picture: its bit depth, its planes (luma, or luma and two chroma planes) and the
    // shown samples of each.
    int bitsPerSample() const { return bitsPerSample_; }
    int planeCount() const { return planeCount_; }
    ShownPlane plane(int index) const;

private:
    struct FrameFree {
        void operator()(AVFrame* frame) const;
    };

    explicit IndependentHevcDecoding(const char* failure) : failure_(failure) {}
    IndependentHevcDecoding(std::unique_ptr<AVFrame, FrameFree> picture, int planeCount, int bitsPerSample);

    std::unique_ptr<AVFrame, FrameFree> picture_;
    const char* failure_ = nullptr;
    int planeCount_ = 0;
    int bitsPerSample_ = 0;
};

}  // namespace brisane
