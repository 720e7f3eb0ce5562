#include "Brisane/io/FfmpegHevcDecoding.h"

#include <climits>
#include <cstring>

#include "Brisane/io/AvCodecLibrary.h"
#include "Brisane/io/ImageSizeLimits.h"
#include "Brisane/io/UndecodedSamplePattern.h"

namespace brisane {

namespace {

struct ContextFree {
    void operator()(AVCodecContext* context) const { AvCodecLibrary::shared()->avcodec_free_context(&context); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { AvCodecLibrary::shared()->av_packet_free(&packet); }
};

// The pixel format of a picture a HEIF image can take: one plane for each coded component, all of
// one bit depth, in native byte order, without alpha. The planes are luma and chroma, or (a
// picture coded as RGB, with matrix coefficients 0) green, blue and red: in either case plane `i`
// holds the component coded `i`-th, as libheif's images take them.
const AVPixFmtDescriptor* codedPlanes(int format)
{
    const AVPixFmtDescriptor* descriptor =
        AvCodecLibrary::shared()->av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    constexpr auto unsupported = AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM
        | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_FLOAT;
    if (!descriptor || (descriptor->flags & unsupported)
        || (descriptor->nb_components != 1 && descriptor->nb_components != 3))
        return nullptr;
    const bool rgb = (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    if (rgb
        && (!(descriptor->flags & AV_PIX_FMT_FLAG_PLANAR) || descriptor->nb_components != 3
            || descriptor->log2_chroma_w != 0 || descriptor->log2_chroma_h != 0))
        return nullptr;
    constexpr int codedOrderOfRgb[3] = {2, 0, 1};  // red, green and blue are coded third, first, second
    for (int index = 0; index < descriptor->nb_components; ++index) {
        const AVComponentDescriptor& component = descriptor->comp[index];
        if (component.plane != (rgb ? codedOrderOfRgb[index] : index) || component.offset != 0
            || component.shift != 0 || component.depth != descriptor->comp[0].depth || component.depth < 1
            || component.depth > 16 || component.step != (component.depth + 7) / 8)
            return nullptr;
    }
    return descriptor;
}

// The chroma format of a picture in a format `codedPlanes` takes.
int chromaFormatOf(const AVPixFmtDescriptor& format)
{
    if (format.nb_components == 1)
        return 0;
    if (format.log2_chroma_w == 1)
        return format.log2_chroma_h == 1 ? 1 : 2;
    return 3;
}

// FFmpeg's own buffers for a picture, the luma plane laid with the undecoded-sample pattern
// before the decoder writes into it (every coded block writes all its samples of every plane, so
// the luma plane tells for all three).
int patternedPictureBuffers(AVCodecContext* context, AVFrame* picture, int flags)
{
    const int result = AvCodecLibrary::shared()->avcodec_default_get_buffer2(context, picture, flags);
    const AVPixFmtDescriptor* format = codedPlanes(picture->format);
    if (result < 0 || !format || !picture->data[0] || picture->linesize[0] <= 0)
        return result;  // a picture in another form is refused once decoded
    layUndecodedSamplePattern({picture->data[0], static_cast<std::size_t>(picture->linesize[0]), picture->height,
                               format->comp[0].step});
    return result;
}

// The shown part of a picture decoded without cropping: the conformance window its crop
// fields give.
bool shownArea(const AVFrame& picture, VisibleArea& area)
{
    if (picture.crop_left + picture.crop_right >= static_cast<std::size_t>(picture.width)
        || picture.crop_top + picture.crop_bottom >= static_cast<std::size_t>(picture.height))
        return false;
    area.left = static_cast<int>(picture.crop_left);
    area.top = static_cast<int>(picture.crop_top);
    area.width = picture.width - static_cast<int>(picture.crop_left + picture.crop_right);
    area.height = picture.height - static_cast<int>(picture.crop_top + picture.crop_bottom);
    return true;
}

// Whether each of the picture's first `count` planes has samples, rows stored top to bottom.
bool hasPlanes(const AVFrame& picture, int count)
{
    for (int index = 0; index < count; ++index)
        if (!picture.data[index] || picture.linesize[index] <= 0)
            return false;
    return true;
}

// Takes every picture the decoder has ready, keeping the last in `last`: false on a decoding
// error.
bool receivePictures(AVCodecContext* context, AVFrame* received, AVFrame* last)
{
    const AvCodecLibrary* ffmpeg = AvCodecLibrary::shared();
    for (;;) {
        const int result = ffmpeg->avcodec_receive_frame(context, received);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return false;
        ffmpeg->av_frame_unref(last);
        ffmpeg->av_frame_move_ref(last, received);
    }
}

}  // namespace

void FfmpegHevcDecoding::FrameFree::operator()(AVFrame* frame) const
{
    AvCodecLibrary::shared()->av_frame_free(&frame);
}

FfmpegHevcDecoding::FfmpegHevcDecoding(std::unique_ptr<AVFrame, FrameFree> picture, int planeCount,
                                                 int bitsPerSample, int chromaFormat)
    : picture_(std::move(picture)), planeCount_(planeCount), bitsPerSample_(bitsPerSample), chromaFormat_(chromaFormat)
{
}

FfmpegHevcDecoding FfmpegHevcDecoding::decode(std::span<const std::uint8_t> byteStream) noexcept
{
    const AvCodecLibrary* ffmpeg = AvCodecLibrary::shared();
    const AVCodec* hevc = ffmpeg ? ffmpeg->avcodec_find_decoder(AV_CODEC_ID_HEVC) : nullptr;
    if (!hevc)
        return FfmpegHevcDecoding("FFmpeg's HEVC decoder is missing");
    if (byteStream.empty())
        return FfmpegHevcDecoding("HEVC data without a picture");
    if (byteStream.size() > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        return FfmpegHevcDecoding("HEVC data too large");
    std::unique_ptr<AVCodecContext, ContextFree> context(ffmpeg->avcodec_alloc_context3(hevc));
    std::unique_ptr<AVPacket, PacketFree> packet(ffmpeg->av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> received(ffmpeg->av_frame_alloc());
    std::unique_ptr<AVFrame, FrameFree> last(ffmpeg->av_frame_alloc());
    if (!context || !packet || !received || !last
        || ffmpeg->av_new_packet(packet.get(), static_cast<int>(byteStream.size())) < 0)
        return FfmpegHevcDecoding("out of memory for the HEVC decoding");
    std::memcpy(packet->data, byteStream.data(), byteStream.size());
    // The rows of a wavefront-coded slice are read from their entry points only when they are
    // decoded on more than one thread: on one, FFmpeg reads on from where the row before ended.
    context->thread_count = 2;
    context->thread_type = FF_THREAD_SLICE;
    context->get_buffer2 = patternedPictureBuffers;
    context->apply_cropping = 0;  // the pattern is told on the grid of the coded picture
    context->flags |= AV_CODEC_FLAG_UNALIGNED;  // the conformance window as it is stated
    context->max_pixels = maximumImagePixelCount;
    // Any error in the data fails the decoding, and so does a picture hash in the stream that is
    // not the picture's. What FFmpeg says of it goes to the log (AvCodecLibrary.h).
    context->err_recognition = AV_EF_CRCCHECK | AV_EF_EXPLODE;
    if (ffmpeg->avcodec_open2(context.get(), hevc, nullptr) < 0)
        return FfmpegHevcDecoding("FFmpeg's HEVC decoder cannot be opened");
    // The whole data is one packet; an empty one then drains the decoder.
    if (ffmpeg->avcodec_send_packet(context.get(), packet.get()) < 0
        || !receivePictures(context.get(), received.get(), last.get())
        || ffmpeg->avcodec_send_packet(context.get(), nullptr) < 0
        || !receivePictures(context.get(), received.get(), last.get()))
        return FfmpegHevcDecoding("damaged HEVC data");
    if (!last->data[0])
        return FfmpegHevcDecoding("HEVC data without a picture");
    if (last->decode_error_flags != 0 || (last->flags & AV_FRAME_FLAG_CORRUPT))
        return FfmpegHevcDecoding("damaged HEVC data");
    const AVPixFmtDescriptor* format = codedPlanes(last->format);
    VisibleArea shown;
    if (!format || !shownArea(*last, shown) || !hasPlanes(*last, format->nb_components))
        return FfmpegHevcDecoding("HEVC picture in a form no HEIF image takes");
    const DecoderPlane luma{last->data[0], static_cast<std::size_t>(last->linesize[0]), last->height,
                            format->comp[0].step};
    if (holdsUndecodedBlock(luma, shown))
        return FfmpegHevcDecoding("HEVC picture with undecoded blocks");
    return FfmpegHevcDecoding(std::move(last), format->nb_components, format->comp[0].depth,
                                   chromaFormatOf(*format));
}

ShownPlane FfmpegHevcDecoding::plane(int index) const
{
    const AVFrame& picture = *picture_;
    const AVPixFmtDescriptor* format = codedPlanes(picture.format);
    const int columnShift = index == 0 ? 0 : format->log2_chroma_w;
    const int rowShift = index == 0 ? 0 : format->log2_chroma_h;
    auto subsampled = [](std::size_t samples, int shift) { return (samples + (std::size_t{1} << shift) - 1) >> shift; };
    const std::size_t left = picture.crop_left >> columnShift;
    const std::size_t top = picture.crop_top >> rowShift;
    const std::size_t right = subsampled(static_cast<std::size_t>(picture.width) - picture.crop_right, columnShift);
    const std::size_t bottom = subsampled(static_cast<std::size_t>(picture.height) - picture.crop_bottom, rowShift);
    ShownPlane shown;
    shown.bytesPerSample = format->comp[0].step;
    shown.stride = static_cast<std::size_t>(picture.linesize[index]);
    shown.origin = picture.data[index] + top * shown.stride + left * static_cast<std::size_t>(shown.bytesPerSample);
    shown.width = static_cast<int>(right - left);
    shown.height = static_cast<int>(bottom - top);
    return shown;
}

HevcColourDescription FfmpegHevcDecoding::colours() const
{
    const AVFrame& picture = *picture_;
    return {static_cast<int>(picture.color_primaries), static_cast<int>(picture.color_trc),
            static_cast<int>(picture.colorspace), picture.color_range == AVCOL_RANGE_JPEG};
}

}  // namespace brisane
