#include "Brisane/io/ExportMetadata.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
#include <tiffio.h>

#include <array>
#include <cstring>
#include <string>

#include "Brisane/io/ExifDateTime.h"
#include "Brisane/io/Exiv2Setup.h"

namespace brisane {

namespace {

// The descriptive tags of the main image that travel with an export. Structural tags
// (size, samples, compression, strips, colour description) belong to the written file.
constexpr std::array<std::uint16_t, 12> carriedImageTags = {
    0x010d,  // DocumentName
    0x010e,  // ImageDescription
    0x010f,  // Make
    0x0110,  // Model
    0x011a,  // XResolution
    0x011b,  // YResolution
    0x0128,  // ResolutionUnit
    0x0131,  // Software
    0x0132,  // DateTime
    0x013b,  // Artist
    0x013c,  // HostComputer
    0x8298,  // Copyright
};

constexpr std::uint16_t dateTimeTag = 0x0132;
constexpr std::uint16_t dateTimeOriginalTag = 0x9003;
constexpr std::uint16_t dateTimeDigitizedTag = 0x9004;
constexpr std::uint16_t makerNoteTag = 0x927c;
constexpr std::uint16_t interoperabilityTag = 0xa005;
constexpr std::uint16_t pixelXDimensionTag = 0xa002;
constexpr std::uint16_t pixelYDimensionTag = 0xa003;
constexpr std::uint16_t colorSpaceTag = 0xa001;
constexpr std::uint16_t exifSRGB = 1;
constexpr std::uint16_t exifUncalibrated = 0xffff;

constexpr std::size_t maximumSegmentPayload = 65533;
const std::uint8_t exifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

bool isCarriedImageTag(std::uint16_t tag)
{
    for (std::uint16_t carried : carriedImageTags)
        if (carried == tag)
            return true;
    return false;
}

std::uint16_t exifColorSpace(const Image& image)
{
    return image.colorSpace().name() == NamedColorSpace::sRGB ? exifSRGB : exifUncalibrated;
}

bool isCarriedExifTag(std::uint16_t tag)
{
    return tag != makerNoteTag && tag != interoperabilityTag && tag != pixelXDimensionTag
        && tag != pixelYDimensionTag && tag != colorSpaceTag;
}

// DateTime, DateTimeOriginal and DateTimeDigitized.
bool isDateTag(const Exiv2::Exifdatum& datum)
{
    return (datum.groupName() == "Image" && datum.tag() == dateTimeTag)
        || (datum.groupName() == "Photo" && (datum.tag() == dateTimeOriginalTag || datum.tag() == dateTimeDigitizedTag));
}

// A date travels only as a well-formed EXIF date; an empty or malformed one is left out
// rather than copied into a field that readers then warn about. Exiv2 gives the text up to
// its first NUL.
bool isCarriedDate(const Exiv2::Exifdatum& datum)
{
    return datum.typeId() == Exiv2::asciiString && isExifDateTime(datum.toString());
}

// A number of an Exiv2 value as a double; rationals are divided in double precision
// (Exiv2's toFloat rounds to float). libtiff still keeps single EXIF rationals as floats, so
// 1/125 may come out as a nearby fraction of the same value, such as 5368709/2147483648.
// Unsigned rationals are read as they are stored: Exiv2's toRational turns them into signed
// pairs, and a denominator of 2^31 or more (as libtiff itself writes) would become negative.
double exactNumber(const Exiv2::Value& value, long i)
{
    if (const auto* unsignedValue = dynamic_cast<const Exiv2::URationalValue*>(&value)) {
        const Exiv2::URational& rational = unsignedValue->value_.at(static_cast<std::size_t>(i));
        if (rational.second != 0)
            return static_cast<double>(rational.first) / static_cast<double>(rational.second);
    } else if (value.typeId() == Exiv2::signedRational) {
        Exiv2::Rational rational = value.toRational(i);
        if (rational.second != 0)
            return static_cast<double>(rational.first) / static_cast<double>(rational.second);
    }
    return static_cast<double>(value.toFloat(i));
}

// Sets one tag on the current directory of `tiff` from an Exiv2 value, converting to the
// type libtiff keeps for that tag. Tags libtiff does not know are skipped.
void setTiffField(TIFF* tiff, const Exiv2::Exifdatum& datum)
{
    const std::uint32_t tag = datum.tag();
    const TIFFField* field = TIFFFindField(tiff, tag, TIFF_ANY);
    if (field == nullptr || TIFFFieldIsAnonymous(field))
        return;
    const Exiv2::Value& value = datum.value();
    const long count = value.count();
    if (count <= 0)
        return;
    const TIFFDataType type = TIFFFieldDataType(field);
    if (type == TIFF_ASCII) {
        std::string text = value.toString();
        if (auto end = text.find('\0'); end != std::string::npos)
            text.resize(end);
        TIFFSetField(tiff, tag, text.c_str());
        return;
    }
    const bool passCount = TIFFFieldPassCount(field);
    const int readCount = TIFFFieldReadCount(field);
    const bool single = !passCount && readCount == 1;
    if (!passCount && !single && readCount > 0 && count < readCount)
        return;  // a fixed-size array the source holds too few values for
    const int storage = TIFFFieldSetGetSize(field);

    auto pass = [&](const void* values) {
        if (passCount)
            TIFFSetField(tiff, tag, static_cast<std::uint32_t>(count), values);
        else
            TIFFSetField(tiff, tag, values);
    };
    switch (type) {
    case TIFF_BYTE:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED: {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(value.size()));
        if (value.typeId() == Exiv2::undefined || value.typeId() == Exiv2::unsignedByte
            || value.typeId() == Exiv2::signedByte || value.typeId() == Exiv2::comment) {
            value.copy(bytes.data(), Exiv2::littleEndian);
        } else {
            bytes.resize(static_cast<std::size_t>(count));
            for (long i = 0; i < count; ++i)
                bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value.toLong(i));
        }
        if (single)
            TIFFSetField(tiff, tag, static_cast<int>(bytes.empty() ? 0 : bytes[0]));
        else if (passCount)
            TIFFSetField(tiff, tag, static_cast<std::uint32_t>(bytes.size()), bytes.data());
        else
            TIFFSetField(tiff, tag, bytes.data());
        return;
    }
    case TIFF_SHORT:
    case TIFF_SSHORT: {
        if (single) {
            TIFFSetField(tiff, tag, static_cast<int>(value.toLong(0)));
            return;
        }
        std::vector<std::uint16_t> shorts(static_cast<std::size_t>(count));
        for (long i = 0; i < count; ++i)
            shorts[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(value.toLong(i));
        pass(shorts.data());
        return;
    }
    case TIFF_LONG:
    case TIFF_SLONG: {
        if (single) {
            TIFFSetField(tiff, tag, static_cast<std::uint32_t>(value.toLong(0)));
            return;
        }
        std::vector<std::uint32_t> longs(static_cast<std::size_t>(count));
        for (long i = 0; i < count; ++i)
            longs[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(value.toLong(i));
        pass(longs.data());
        return;
    }
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
    case TIFF_FLOAT:
    case TIFF_DOUBLE: {
        if (single) {  // varargs carry a double whatever the storage
            TIFFSetField(tiff, tag, exactNumber(value, 0));
            return;
        }
        if (storage == 8) {
            std::vector<double> numbers(static_cast<std::size_t>(count));
            for (long i = 0; i < count; ++i)
                numbers[static_cast<std::size_t>(i)] = exactNumber(value, i);
            pass(numbers.data());
        } else {
            std::vector<float> numbers(static_cast<std::size_t>(count));
            for (long i = 0; i < count; ++i)
                numbers[static_cast<std::size_t>(i)] = static_cast<float>(exactNumber(value, i));
            pass(numbers.data());
        }
        return;
    }
    default:
        return;  // IFD pointers and 64-bit types are never carried
    }
}

}  // namespace

ExportMetadata ExportMetadata::read(const std::filesystem::path& source)
{
    prepareExiv2();
    ExportMetadata metadata;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(source.string());
        if (image.get() == nullptr)
            return metadata;
        image->readMetadata();
        const Exiv2::ExifData& all = image->exifData();
        auto tiffTags = std::make_shared<Exiv2::ExifData>();
        auto exifTags = std::make_shared<Exiv2::ExifData>();
        bool sawExif = false;
        for (const Exiv2::Exifdatum& stored : all) {
            Exiv2::Exifdatum datum(stored);
            if (isDateTag(datum)) {
                if (!isCarriedDate(datum)) {
                    sawExif = sawExif || datum.groupName() == "Photo";
                    continue;
                }
                datum.setValue(datum.toString());  // nothing stored after its NUL travels along
            }
            if (datum.groupName() == "Image" && isCarriedImageTag(datum.tag())) {
                tiffTags->add(datum);
            } else if (datum.groupName() == "Photo") {
                sawExif = true;
                if (isCarriedExifTag(datum.tag()))
                    exifTags->add(datum);
            }
        }
        metadata.tiffTags_ = std::move(tiffTags);
        if (sawExif)
            metadata.exifTags_ = std::move(exifTags);
    } catch (...) {
        return ExportMetadata();
    }
    return metadata;
}

bool ExportMetadata::hasExif() const
{
    return exifTags_ != nullptr;
}

std::vector<std::uint8_t> ExportMetadata::jpegExifSegment(const Image& image) const
{
    prepareExiv2();
    try {
        Exiv2::ExifData data;
        if (tiffTags_)
            for (const Exiv2::Exifdatum& datum : *tiffTags_)
                data.add(datum);
        data["Exif.Image.Orientation"] = static_cast<std::uint16_t>(1);
        if (exifTags_) {
            for (const Exiv2::Exifdatum& datum : *exifTags_)
                data.add(datum);
            data["Exif.Photo.ColorSpace"] = exifColorSpace(image);
            data["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(image.width());
            data["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(image.height());
        }
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, data);
        if (blob.size() + sizeof exifHeader > maximumSegmentPayload) {
            // Too large for one segment (a huge comment, say): keep the upright orientation
            // and the descriptive tags rather than nothing.
            Exiv2::ExifData descriptive;
            for (const Exiv2::Exifdatum& datum : data)
                if (datum.groupName() == "Image")
                    descriptive.add(datum);
            blob.clear();
            Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, descriptive);
        }
        if (blob.empty() || blob.size() + sizeof exifHeader > maximumSegmentPayload)
            return {};
        std::vector<std::uint8_t> segment(exifHeader, exifHeader + sizeof exifHeader);
        segment.insert(segment.end(), blob.begin(), blob.end());
        return segment;
    } catch (...) {
        return {};
    }
}

std::uint64_t ExportMetadata::writeTiffExifDirectory(TIFF* tiff, const Image& image) const
{
    if (!exifTags_)
        return 0;
    if (TIFFCreateEXIFDirectory(tiff) != 0)
        return 0;
    for (const Exiv2::Exifdatum& datum : *exifTags_)
        setTiffField(tiff, datum);
    TIFFSetField(tiff, EXIFTAG_COLORSPACE, static_cast<int>(exifColorSpace(image)));
    TIFFSetField(tiff, EXIFTAG_PIXELXDIMENSION, static_cast<std::uint32_t>(image.width()));
    TIFFSetField(tiff, EXIFTAG_PIXELYDIMENSION, static_cast<std::uint32_t>(image.height()));
    std::uint64_t offset = 0;
    if (!TIFFWriteCustomDirectory(tiff, &offset))
        offset = 0;
    TIFFFreeDirectory(tiff);  // TIFFCreateDirectory does not free the EXIF values
    TIFFCreateDirectory(tiff);
    return offset;
}

void ExportMetadata::setTiffTags(TIFF* tiff) const
{
    if (tiffTags_)
        for (const Exiv2::Exifdatum& datum : *tiffTags_)
            setTiffField(tiff, datum);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
}

}  // namespace brisane
