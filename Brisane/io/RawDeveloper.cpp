#include "Brisane/io/RawDeveloper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <libraw/libraw.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "Brisane/io/BayerDevelopment.h"
#include "Brisane/io/BoundedRawFileStream.h"
#include "Brisane/io/CameraColourEncoding.h"
#include "Brisane/io/DecodedRaster.h"
#include "Brisane/io/ImageContentType.h"
#include "Brisane/io/ImageOrientation.h"
#include "Brisane/io/LoaderError.h"
#include "Brisane/io/RawDataClaim.h"
#include "Brisane/io/SlicedJpegRawProcessor.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/LargeMat.h"
#include "Brisane/platform/PrefaultedLargeMat.h"

namespace brisane {

namespace {

// The colour encoding's table (once a process), made on the worker threads while the file is
// opened and unpacked: an encoding that asks for it before it is made waits for it as for any
// first use, and the making is waited for whichever way the development ends.
class EncodingTableInAdvance {
public:
    EncodingTableInAdvance() { making_.run(prepareSrgbEncodingTable); }
    ~EncodingTableInAdvance()
    {
        try {
            making_.wait();
        } catch (...) {
            // The development that asks for the table makes it, or reports why it cannot.
        }
    }
    EncodingTableInAdvance(const EncodingTableInAdvance&) = delete;
    EncodingTableInAdvance& operator=(const EncodingTableInAdvance&) = delete;

private:
    tbb::task_group making_;
};

void noteDataError(void* flag, const char*, const int)
{
    *static_cast<bool*>(flag) = true;
}

void setDevelopmentOptions(libraw_output_params_t& options, RawDevelopmentScale scale)
{
    options.use_camera_wb = 1;       // as shot
    options.use_auto_wb = 0;
    options.no_auto_bright = 1;      // no automatic brightening
    options.bright = 1.0f;
    options.exp_correc = 0;          // no exposure change
    options.exp_shift = 1.0f;
    options.highlight = 0;           // clip highlights, no reconstruction
    options.threshold = 0;           // no wavelet noise reduction
    options.med_passes = 0;          // no median filter
    options.fbdd_noiserd = 0;        // no FBDD noise reduction
    options.half_size = scale == RawDevelopmentScale::half ? 1 : 0;
    // Patterned pixel grouping: on the CR2 and DNG samples it takes a third to a half of the
    // time of AHD (LibRaw's default) and stays within 52–55 dB of AHD's result with as much fine
    // detail; VNG is barely faster than AHD, DCB, DHT and AAHD slower, bilinear no faster than
    // this and visibly softer.
    options.user_qual = 2;
    options.four_color_rgb = 0;
    options.use_fuji_rotate = 1;     // square pixels for rotated-sensor cameras
    options.gamm[0] = 1.0;           // linear: the curve is applied after the colour conversion
    options.gamm[1] = 1.0;
    options.output_bps = 16;
    options.output_color = 0;        // camera colours; converted with rgb_cam below
    options.user_flip = -1;          // the file's own orientation, applied below
}

// LibRaw's flip (its own numbering of the eight orientations) as an EXIF orientation.
int exifOrientation(int flip)
{
    switch (flip) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 3;
    case 4: return 5;
    case 5: return 8;
    case 6: return 6;
    case 7: return 7;
    default: return 1;
    }
}

// The developed pixels of LibRaw's own development as encoded Display P3 RGBA, in stored
// orientation. After development LibRaw's image holds S.height rows of S.width pixels, tightly
// packed: half-size development, rotated-sensor turning and pixel-aspect stretching all leave
// width and height describing the buffer (S.iwidth may be stale afterwards, so it is not used
// as the stride).
cv::Mat encodeDisplayP3(const LibRaw& processor)
{
    const auto& sizes = processor.imgdata.sizes;
    int width = sizes.width, height = sizes.height, stride = sizes.width;
    const CameraColourEncoding encoding =
        cameraColourEncoding(processor.imgdata.color.rgb_cam, processor.imgdata.idata.colors);
    const auto* image = processor.imgdata.image;
    // Written once by every processor: on huge pages, whose faults cost a fraction of 4 KB ones.
    cv::Mat rgba = allocateLargeMat(height, width, CV_16UC4, std::size_t(8) << 20);
    tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y)
            encoding.encodeRow(image[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride)],
                               rgba.ptr<std::uint16_t>(y), width);
    });
    return rgba;
}

// The unpacked photosites developed: in parallel bands when the mosaic is an ordinary one and
// the frame is wanted whole, by LibRaw's own development otherwise. Empty when LibRaw fails.
cv::Mat developUnpacked(LibRaw& processor, RawDevelopmentScale scale, RawDemosaicking demosaicking,
                        const bool& dataError, std::optional<PrefaultedLargeMat>& frame)
{
    if (scale == RawDevelopmentScale::full && demosaicking == RawDemosaicking::parallelBands
        && isPlainBayerMosaic(processor))
        return developBayerMosaic(processor, frame ? frame->take() : cv::Mat());
    frame.reset();  // LibRaw develops into its own memory
    if (processor.dcraw_process() != LIBRAW_SUCCESS || dataError || !processor.imgdata.image)
        return {};
    if (processor.imgdata.sizes.width <= 0 || processor.imgdata.sizes.height <= 0)
        return {};
    return encodeDisplayP3(processor);
}

}  // namespace

RawDevelopment developRawFile(const std::filesystem::path& url, RawDevelopmentScale scale, RawDemosaicking demosaicking)
{
    RawDevelopment result;
    EncodingTableInAdvance encodingTable;
    try {
        std::unique_ptr<BoundedRawFileStream> file;  // read by the processor: outlives it
        // LibRaw's processor is large (hundreds of kilobytes): never on the stack.
        auto processor = std::make_unique<SlicedJpegRawProcessor>();
        bool dataError = false;
        processor->set_dataerror_handler(noteDataError, &dataError);
        setDevelopmentOptions(processor->imgdata.params, scale);

        if (openRawFileBounded(*processor, url, file) != LIBRAW_SUCCESS) {
            result.outcome = RawDevelopment::Outcome::notRaw;
            return result;
        }
        // Asked of LibRaw's own loading, before anything is sized by the claim.
        if (!fileHoldsClaimedPhotosites(*processor))
            return result;
        if (processor->hasDamagedLosslessJpegFrame())
            return result;
        if (demosaicking == RawDemosaicking::parallelBands && !processor->placeSlicesInRuns())
            processor->unpackPackedRowsInParallel();
        processor->refuseUnreadableScanHeader();
        const auto& sizes = processor->imgdata.sizes;
        // The raw photosites and the four-channel working image must both fit the limits.
        requireSaneDecodeSize(sizes.raw_width, sizes.raw_height, 1, 2);
        requireSaneDecodeSize(sizes.width, sizes.height, 4, 2);
        if (processor->hasDamagedLosslessDngTile())
            return result;
        // The developed frame's memory is faulted in by the other processors while this one
        // unpacks the photosites, which is mostly serial work.
        std::optional<PrefaultedLargeMat> frame;
        if (scale == RawDevelopmentScale::full && demosaicking == RawDemosaicking::parallelBands
            && hasPlainBayerLayout(*processor))
            frame.emplace(sizes.height, sizes.width, CV_16UC4, hugePageSize * 4);
        if (processor->unpack() != LIBRAW_SUCCESS || dataError)
            return result;
        cv::Mat stored = developUnpacked(*processor, scale, demosaicking, dataError, frame);
        if (stored.empty())
            return result;
        cv::Mat upright = uprightPixels(stored, exifOrientation(sizes.flip));
        CV_Assert(upright.isContinuous());
        std::span<const std::uint16_t> samples(upright.ptr<std::uint16_t>(), upright.total() * 4);
        if (!hasNonBlackPixel(samples))
            return result;
        result.image = makeImage(upright, ColorSpace::displayP3(), AlphaMode::premultiplied);
        result.outcome = RawDevelopment::Outcome::developed;
    } catch (const std::exception&) {
        result.outcome = RawDevelopment::Outcome::failed;
    }
    return result;
}

std::optional<Image> developRaw(const std::filesystem::path& url)
{
    RawDevelopment development = developRawFile(url, RawDevelopmentScale::full);
    switch (development.outcome) {
    case RawDevelopment::Outcome::developed: return development.image;
    case RawDevelopment::Outcome::notRaw:
        if (hasNonRawImageContent(url))
            throw LoaderError::notRawContent(url);
        return std::nullopt;
    case RawDevelopment::Outcome::failed: return std::nullopt;
    }
    return std::nullopt;
}

bool hasNonBlackPixel(std::span<const std::uint16_t> rgba)
{
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (rgba[i] > 64 || rgba[i + 1] > 64 || rgba[i + 2] > 64)
            return true;
    return false;
}

}  // namespace brisane
