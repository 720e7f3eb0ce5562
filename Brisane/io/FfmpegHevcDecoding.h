#pragma once

// The HEVC data of a HEIF image decoded by FFmpeg's HEVC decoder, whose picture is the image
// (CheckedHevcDecoder.h). Of the two decoders in reach, FFmpeg's is the one that makes what the
// encoder reconstructed, sample for sample, with every coding tool x265 offers (a picture hash
// the encoder wrote in the stream is checked), where libde265 makes a few wrong samples at slice
// boundaries and with small coding blocks. FFmpeg decodes straight into the planes it is given:
// they are laid with the undecoded-sample pattern (UndecodedSamplePattern.h) first, and a shown
// block that still holds it afterwards is one no slice reached. It reads rows of wavefront-coded
// slices from their entry points, on two threads, so that a row whose data is missing or ends
// early is never filled with the next row's bytes.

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

// How a picture's samples are to be read, from its video usability information (ISO/IEC 23091-2
// code points; 2 where the stream states none).
struct HevcColourDescription {
    int primaries = 2;
    int transfer = 2;
    int matrix = 2;
    bool fullRange = false;
};

class FfmpegHevcDecoding {
public:
    // Decodes `byteStream` (NAL units, each after a start code) with FFmpeg's HEVC decoder, which
    // must be there (AvCodecLibrary.h); its last picture is the result.
    static FfmpegHevcDecoding decode(std::span<const std::uint8_t> byteStream) noexcept;

    // Why there is no whole picture (no picture, one with a block no slice reached, one whose
    // hash differs from the one in the stream, one in a form no HEIF image takes), or null.
    const char* failure() const { return failure_; }

    // Of a whole picture: its bit depth, its planes (luma, or luma and two chroma planes, or the
    // green, blue and red planes of a picture coded as RGB, in the order they are coded) and the
    // shown samples of each, and its colour description.
    int bitsPerSample() const { return bitsPerSample_; }
    int planeCount() const { return planeCount_; }
    // 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4, as the sequence parameters number them.
    int chromaFormat() const { return chromaFormat_; }
    ShownPlane plane(int index) const;
    HevcColourDescription colours() const;

private:
    struct FrameFree {
        void operator()(AVFrame* frame) const;
    };

    explicit FfmpegHevcDecoding(const char* failure) : failure_(failure) {}
    FfmpegHevcDecoding(std::unique_ptr<AVFrame, FrameFree> picture, int planeCount, int bitsPerSample,
                            int chromaFormat);

    std::unique_ptr<AVFrame, FrameFree> picture_;
    const char* failure_ = nullptr;
    int planeCount_ = 0;
    int bitsPerSample_ = 0;
    int chromaFormat_ = 0;
};

}  // namespace brisane
