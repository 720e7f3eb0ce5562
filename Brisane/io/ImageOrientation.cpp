#include "Brisane/io/ImageOrientation.h"

#include <exiv2/exiv2.hpp>

#include <mutex>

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
    // right size and type instead of allocating their own).
    const bool swapsSides = orientationSwapsSides(orientation);
    cv::Mat upright = allocateLargeMat(swapsSides ? stored.cols : stored.rows, swapsSides ? stored.rows : stored.cols,
                                       stored.type(), hugePageSize);
    switch (orientation) {
    case 2: cv::flip(stored, upright, 1); break;
    case 3: cv::rotate(stored, upright, cv::ROTATE_180); break;
    case 4: cv::flip(stored, upright, 0); break;
    case 5: cv::transpose(stored, upright); break;
    case 6: cv::rotate(stored, upright, cv::ROTATE_90_CLOCKWISE); break;
    case 7:
        cv::transpose(stored, upright);
        cv::flip(upright, upright, -1);
        break;
    case 8: cv::rotate(stored, upright, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    }
    return upright;
}

}  // namespace brisane
