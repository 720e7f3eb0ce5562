#include "Brisane/io/ImageOrientation.h"

#include <exiv2/exiv2.hpp>

#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "Brisane/platform/LargeMat.h"

namespace brisane {

namespace {

void prepareExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Exiv2 complains on stderr about every odd tag; the loader has its own errors.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // XMP parsing must be initialised once before threads read metadata.
        Exiv2::XmpParser::initialize();
    });
}

// Upright rows first…last − 1 of `upright`: the same turn or flip of the stored rows
// (orientations 2 to 4) or columns (5 to 8) they come from.
void uprightBand(const cv::Mat& stored, int orientation, cv::Mat& upright, int first, int last)
{
    cv::Mat band = upright.rowRange(first, last);
    const int rows = stored.rows, columns = stored.cols;
    switch (orientation) {
    case 2: cv::flip(stored.rowRange(first, last), band, 1); break;
    case 3: cv::flip(stored.rowRange(rows - last, rows - first), band, -1); break;
    case 4: cv::flip(stored.rowRange(rows - last, rows - first), band, 0); break;
    case 5: cv::transpose(stored.colRange(first, last), band); break;
    case 6: cv::rotate(stored.colRange(first, last), band, cv::ROTATE_90_CLOCKWISE); break;
    case 7:
        cv::transpose(stored.colRange(columns - last, columns - first), band);
        cv::flip(band, band, -1);
        break;
    case 8: cv::rotate(stored.colRange(columns - last, columns - first), band, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    }
    // The turns write into the band itself: it has the size and type they fill.
    CV_Assert(band.data == upright.ptr(first));
}

}  // namespace

int readExifOrientation(const std::filesystem::path& url)
{
    prepareExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(url.string());
        if (image.get() == nullptr)
            return 1;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        auto entry = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (entry == exif.end() || entry->count() == 0)
            return 1;
        long value = entry->toLong();
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    } catch (...) {
        // Unreadable metadata leaves the pixels as stored; the pixel decoder reports real damage.
        return 1;
    }
}

bool orientationSwapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

cv::Mat uprightPixels(const cv::Mat& stored, int orientation)
{
    // Row 0 and column 0 of the stored grid are, per orientation value, the visual:
    // 1 top/left, 2 top/right, 3 bottom/right, 4 bottom/left,
    // 5 left/top, 6 right/top, 7 right/bottom, 8 left/bottom.
    if (orientation < 2 || orientation > 8)
        return stored;
    // A whole frame written once: on huge pages (OpenCV's turns and flips fill a matrix of the
    // right size and type instead of allocating their own), in bands of upright rows on the
    // worker threads (one thread took 4 to 11 ms for a 2-megapixel 16-bit frame).
    const bool swapsSides = orientationSwapsSides(orientation);
    cv::Mat upright = allocateLargeMat(swapsSides ? stored.cols : stored.rows, swapsSides ? stored.rows : stored.cols,
                                       stored.type(), hugePageSize);
    tbb::parallel_for(tbb::blocked_range<int>(0, upright.rows, 64), [&](const tbb::blocked_range<int>& rows) {
        uprightBand(stored, orientation, upright, rows.begin(), rows.end());
    });
    return upright;
}

}  // namespace brisane
