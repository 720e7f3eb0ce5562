/*
 * Copies a fixed set of Exiv2 tags from a source file into the export's dictionary. Each tag
 * passes through a reader that checks its stored type before converting it and gives nothing for a
 * missing or unsuitable one, and the setters then leave that key out. The GPS position is handled
 * apart, because its signs come from separate reference tags. An exception while the file is
 * opened or read discards whatever was gathered, so the caller gets either a complete pass or an
 * empty dictionary.
 */
#include "app/dng/DNGSourceExif.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <limits>
#include <optional>

#include "Brisane/io/Exiv2Setup.h"

namespace quessel {

namespace {

// The pointer refers into exif, so it must not outlive that container or a change to it.
const Exiv2::Exifdatum* find(const Exiv2::ExifData& exif, const char* key)
{
    auto found = exif.findKey(Exiv2::ExifKey(key));
    return found == exif.end() ? nullptr : &*found;
}

std::optional<std::string> text(const Exiv2::ExifData& exif, const char* key)
{
    const Exiv2::Exifdatum* datum = find(exif, key);
    if (datum == nullptr || datum->typeId() != Exiv2::asciiString)
        return std::nullopt;
    std::string value = datum->toString();
    // An ASCII tag may hold several NUL-separated parts; only the first is kept. An empty result
    // still counts as a present value.
    if (auto end = value.find('\0'); end != std::string::npos)
        value.resize(end);
    return value;
}

// Decides what may reach element(), whose last branch reads whatever type is left as an integer.
bool isNumeric(Exiv2::TypeId type)
{
    switch (type) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::unsignedRational:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::signedRational:
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
        return true;
    default:
        return false;
    }
}

// Element `i` of a numeric value. Rationals are divided in double precision as stored (an
// unsigned denominator of 2^31 or more stays positive); a zero denominator gives what the
// division gives.
double element(const Exiv2::Value& value, long i)
{
    // Read from value_ directly, since toRational() works with signed 32-bit parts and would turn
    // a large unsigned one negative.
    if (const auto* unsignedValue = dynamic_cast<const Exiv2::URationalValue*>(&value)) {
        const Exiv2::URational& rational = unsignedValue->value_.at(std::size_t(i));
        return double(rational.first) / double(rational.second);
    }
    if (value.typeId() == Exiv2::signedRational) {
        const Exiv2::Rational rational = value.toRational(i);
        return double(rational.first) / double(rational.second);
    }
    // toFloat() would narrow a stored double, so its own value is read.
    if (const auto* doubleValue = dynamic_cast<const Exiv2::DoubleValue*>(&value))
        return doubleValue->value_.at(std::size_t(i));
    if (value.typeId() == Exiv2::tiffFloat)
        return double(value.toFloat(i));
    return double(value.toLong(i));
}

std::optional<double> number(const Exiv2::ExifData& exif, const char* key)
{
    const Exiv2::Exifdatum* datum = find(exif, key);
    if (datum == nullptr || !isNumeric(datum->typeId()) || datum->count() < 1)
        return std::nullopt;
    return element(datum->value(), 0);
}

// Degrees, minutes and seconds (as many as are stored) as decimal degrees.
std::optional<double> degrees(const Exiv2::ExifData& exif, const char* key)
{
    const Exiv2::Exifdatum* datum = find(exif, key);
    if (datum == nullptr || !isNumeric(datum->typeId()) || datum->count() < 1)
        return std::nullopt;
    double sum = 0;
    double unit = 1;
    // The divisor grows 1, 60, 3600, so 48, 30, 36 gives 48 + 0.5 + 0.01 = 48.51; elements after
    // the third are ignored.
    for (long i = 0; i < std::min<long>(datum->count(), 3); ++i, unit *= 60)
        sum += element(datum->value(), i) / unit;
    return sum;
}

void setText(DNGExifDictionary& dictionary, const char* key, const std::optional<std::string>& value)
{
    if (value)
        dictionary[key] = *value;
}

void setNumber(DNGExifDictionary& dictionary, const char* key, const std::optional<double>& value)
{
    if (value)
        dictionary[key] = *value;
}

void addGpsPosition(DNGExifDictionary& dictionary, const Exiv2::ExifData& exif)
{
    std::optional<double> latitude = degrees(exif, "Exif.GPSInfo.GPSLatitude");
    std::optional<double> longitude = degrees(exif, "Exif.GPSInfo.GPSLongitude");
    if (!latitude || !longitude)
        return;
    // A missing reference compares unequal to "S", which leaves the latitude positive.
    if (text(exif, "Exif.GPSInfo.GPSLatitudeRef") == "S")
        *latitude = -*latitude;
    if (text(exif, "Exif.GPSInfo.GPSLongitudeRef") == "W")
        *longitude = -*longitude;
    dictionary["gpsLatitude"] = *latitude;
    dictionary["gpsLongitude"] = *longitude;
    if (std::optional<double> altitude = number(exif, "Exif.GPSInfo.GPSAltitude")) {
        // Reference 1 marks a height below sea level, so a stored 12 becomes -12; without a
        // reference it stays positive.
        if (number(exif, "Exif.GPSInfo.GPSAltitudeRef") == 1.0)
            *altitude = -*altitude;
        dictionary["gpsAltitude"] = *altitude;
    }
}

}  // namespace

DNGExifDictionary dngExifDictionary(const std::filesystem::path& source)
{
    // Stands outside the try block, so an exception here reaches the caller instead of giving an
    // empty dictionary.
    brisane::prepareExiv2();
    DNGExifDictionary dictionary;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(source.string());
        if (image.get() == nullptr)
            return {};
        // The tags are empty until this call, and exif below refers into image, which must
        // therefore outlive the readers.
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        setText(dictionary, "make", text(exif, "Exif.Image.Make"));
        setText(dictionary, "model", text(exif, "Exif.Image.Model"));
        setText(dictionary, "artist", text(exif, "Exif.Image.Artist"));
        setText(dictionary, "copyright", text(exif, "Exif.Image.Copyright"));
        setText(dictionary, "lensModel", text(exif, "Exif.Photo.LensModel"));
        setText(dictionary, "dateTimeOriginal", text(exif, "Exif.Photo.DateTimeOriginal"));
        setNumber(dictionary, "iso", number(exif, "Exif.Photo.ISOSpeedRatings"));
        setNumber(dictionary, "exposureTime", number(exif, "Exif.Photo.ExposureTime"));
        setNumber(dictionary, "fNumber", number(exif, "Exif.Photo.FNumber"));
        setNumber(dictionary, "focalLength", number(exif, "Exif.Photo.FocalLength"));
        addGpsPosition(dictionary, exif);
    } catch (...) {
        return {};
    }
    return dictionary;
}

}  // namespace quessel
