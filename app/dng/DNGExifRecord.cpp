/*
 * Converts a loosely typed EXIF dictionary into the typed, range-checked fields of a
 * DNGExifRecord. DNGExifRecord::from asks for each key through small readers that answer with
 * nothing for a missing, wrongly typed or unusable value, then passes what is left to the
 * converters for rationals, dates and GPS. An unusable value costs only its own field, except that
 * latitude and longitude stand or fall together. A number too large for its field throws instead,
 * and then no record is returned at all.
 */
#include "app/dng/DNGExifRecord.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "app/dng/DNGWriter.h"

namespace quessel {

namespace {

// A double holds this limit, 4294967295, exactly, so comparisons against it are not blurred by
// rounding.
constexpr double largestUnsigned = double(std::numeric_limits<std::uint32_t>::max());

std::optional<std::string> nonEmptyString(const DNGExifDictionary& exif, std::string_view key)
{
    // The map's transparent comparator lets find take the string_view without building a string.
    auto found = exif.find(key);
    if (found == exif.end())
        return std::nullopt;
    const std::string* text = std::get_if<std::string>(&found->second);
    if (text == nullptr || text->empty())
        return std::nullopt;
    return *text;
}

// A number that is there and finite; anything else counts as absent.
std::optional<double> finiteNumber(const DNGExifDictionary& exif, std::string_view key)
{
    auto found = exif.find(key);
    if (found == exif.end())
        return std::nullopt;
    const double* number = std::get_if<double>(&found->second);
    if (number == nullptr || !std::isfinite(*number))
        return std::nullopt;
    return *number;
}

std::optional<double> positiveNumber(const DNGExifDictionary& exif, std::string_view key)
{
    std::optional<double> number = finiteNumber(exif, key);
    if (!number || *number <= 0)
        return std::nullopt;
    return number;
}

// `value` (finite, not negative) as numerator / `denominator`, rounded to nearest.
DNGRational rational(double value, std::uint32_t denominator)
{
    // Rounding comes before the limit check, so a value that rounds up past the limit is caught
    // too. An f-number of 2.8 over 100 gives 280/100.
    const double numerator = std::round(value * double(denominator));
    // Must precede the cast: converting a double outside the target's range to an integer is
    // undefined behaviour.
    if (numerator > largestUnsigned)
        throw DNGWriter::Error::writerFailure(DNGWriter::Error::overflowCode);
    return {static_cast<std::uint32_t>(numerator), denominator};
}

// The denominator a rational of a time gets: 1 from 32768 s, 32768 from 1 s, else 2^30.
std::uint32_t automaticDenominator(double value)
{
    // Below 32768 s these steps keep the numerator at or under 2^30, so only times in this first
    // branch can overflow. For example, 0.008 s times 2^30 is 8589934.592, stored as 8589935 /
    // 1073741824.
    if (value >= 32768.0)
        return 1;
    if (value >= 1.0)
        return 32768;
    return 1u << 30;
}

std::optional<std::uint32_t> isoSpeed(const DNGExifDictionary& exif)
{
    std::optional<double> number = finiteNumber(exif, "iso");
    if (!number || *number < 0)
        return std::nullopt;
    // The fraction is cut off, not rounded: 400.9 becomes 400, and 0.8 becomes 0, which then
    // counts as absent.
    const double whole = std::trunc(*number);
    if (whole > largestUnsigned)
        throw DNGWriter::Error::writerFailure(DNGWriter::Error::overflowCode);
    if (whole == 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(whole);
}

bool isLeapYear(int year)
{
    // 2024 and 2000 are leap years, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must already be 1 to 12, since it indexes the table unchecked.
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// "2024:05:17 10:32:00" (six numbers separated by colons or spaces) as the EXIF form, when it
// names a real date and time; anything else (hyphens, a time zone, fractions) is refused.
std::optional<std::string> exifDateTime(const std::string& text)
{
    std::vector<int> numbers;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Separators are interchangeable and may repeat or be missing at the ends; only the order
        // of the numbers counts. "2024:5:7 1:2:3" comes out as "2024:05:07 01:02:03".
        if (c == ':' || c == ' ') {
            ++i;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        long value = 0;
        std::size_t digits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            // A tenth digit, leading zeros included, refuses the whole text. Nine digits reach at
            // most 999999999, which fits an int, so neither the sum nor the later cast can
            // overflow.
            if (digits == 9)
                return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        numbers.push_back(static_cast<int>(value));
    }
    if (numbers.size() != 6)
        return std::nullopt;
    const int year = numbers[0], month = numbers[1], day = numbers[2];
    const int hour = numbers[3], minute = numbers[4], second = numbers[5];
    // The month's range is tested before daysInMonth is called, and short-circuiting keeps a bad
    // month away from its table. A leap second (60) is refused.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23
        || minute > 59 || second > 59)
        return std::nullopt;
    char formatted[64];
    std::snprintf(formatted, sizeof formatted, "%04d:%02d:%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return std::string(formatted);
}

// Whole degrees, whole minutes and the rest in seconds to a hundredth.
DNGGpsCoordinate coordinate(double value, const char* positive, const char* negative)
{
    // The sign goes into the letter alone, with zero taking the positive one. For a latitude of
    // -33.8568: 33 degrees, 0.8568 * 60 = 51.408 gives 51 minutes, 0.408 * 60 = 24.48 gives
    // 2448/100 seconds, and the letter is "S".
    const double magnitude = std::fabs(value);
    // Only the degrees can be too large; minutes and seconds are remainders scaled by 60.
    if (std::floor(magnitude) > largestUnsigned)
        throw DNGWriter::Error::writerFailure(DNGWriter::Error::overflowCode);
    const double degrees = std::floor(magnitude);
    const double minutesWithFraction = (magnitude - degrees) * 60.0;
    const double minutes = std::floor(minutesWithFraction);
    const double seconds = (minutesWithFraction - minutes) * 60.0;
    return {value >= 0 ? positive : negative,
            {DNGRational{static_cast<std::uint32_t>(degrees), 1}, DNGRational{static_cast<std::uint32_t>(minutes), 1},
             rational(seconds, 100)}};
}

std::optional<DNGGpsPosition> gpsPosition(const DNGExifDictionary& exif)
{
    std::optional<double> latitude = finiteNumber(exif, "gpsLatitude");
    std::optional<double> longitude = finiteNumber(exif, "gpsLongitude");
    // Half a position is dropped entirely, and the altitude with it.
    if (!latitude || !longitude)
        return std::nullopt;
    DNGGpsPosition position{coordinate(*latitude, "N", "S"), coordinate(*longitude, "E", "W"), {}, {}};
    if (std::optional<double> altitude = finiteNumber(exif, "gpsAltitude")) {
        // The stored altitude is unsigned, so the sign moves to the reference: -12.34 becomes
        // reference 1 and 1234/100. Without a usable altitude both fields stay empty.
        position.altitudeReference = *altitude < 0 ? 1 : 0;
        position.altitude = rational(std::fabs(*altitude), 100);
    }
    return position;
}

}  // namespace

DNGExifRecord DNGExifRecord::from(const DNGExifDictionary& exif)
{
    DNGExifRecord record;
    record.make = nonEmptyString(exif, "make");
    record.model = nonEmptyString(exif, "model");
    record.lensModel = nonEmptyString(exif, "lensModel");
    record.artist = nonEmptyString(exif, "artist");
    record.copyright = nonEmptyString(exif, "copyright");
    // A date that is present but refused by exifDateTime leaves the field empty, just like a
    // missing one.
    if (std::optional<std::string> date = nonEmptyString(exif, "dateTimeOriginal"))
        record.dateTimeOriginal = exifDateTime(*date);
    record.iso = isoSpeed(exif);
    if (std::optional<double> seconds = positiveNumber(exif, "exposureTime"))
        record.exposureTime = rational(*seconds, automaticDenominator(*seconds));
    if (std::optional<double> fNumber = positiveNumber(exif, "fNumber"))
        record.fNumber = rational(*fNumber, 100);
    if (std::optional<double> focalLength = positiveNumber(exif, "focalLength"))
        record.focalLength = rational(*focalLength, 100);
    record.gps = gpsPosition(exif);
    return record;
}

}  // namespace quessel
