#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/dng/DNGExifDictionary.h"

namespace quessel {

// An unsigned rational exactly as it is stored.
struct DNGRational {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 1;
    friend bool operator==(const DNGRational&, const DNGRational&) = default;
};

// One GPS coordinate: its reference letter and degrees, minutes and seconds.
struct DNGGpsCoordinate {
    std::string reference;  // "N" or "S"; "E" or "W"
    std::array<DNGRational, 3> degreesMinutesSeconds;
    friend bool operator==(const DNGGpsCoordinate&, const DNGGpsCoordinate&) = default;
};

struct DNGGpsPosition {
    DNGGpsCoordinate latitude;
    DNGGpsCoordinate longitude;
    std::optional<std::uint8_t> altitudeReference;  // 0 above sea level, 1 below
    std::optional<DNGRational> altitude;             // metres, absolute
    friend bool operator==(const DNGGpsPosition&, const DNGGpsPosition&) = default;
};

// The EXIF fields a linear DNG is written with, taken from its EXIF dictionary: what is
// absent, empty or not a usable number is left out.
struct DNGExifRecord {
    std::optional<std::string> make;
    std::optional<std::string> model;
    std::optional<std::string> lensModel;
    std::optional<std::string> artist;
    std::optional<std::string> copyright;
    std::optional<std::string> dateTimeOriginal;  // "YYYY:MM:DD HH:MM:SS"
    std::optional<std::uint32_t> iso;
    std::optional<DNGRational> exposureTime;
    std::optional<DNGRational> fNumber;
    std::optional<DNGRational> focalLength;
    std::optional<DNGGpsPosition> gps;

    // Reads the dictionary. Strings are used when not empty; a date only in the EXIF form (six
    // numbers separated by colons or spaces) naming a real date and time. A number that is not
    // finite, or that is negative (or, for the ISO, exposure time, f-number and focal length,
    // zero) where its field is unsigned, is left out like an absent key. Throws
    // DNGWriter::Error with the overflow code when a number is too large for its field.
    static DNGExifRecord from(const DNGExifDictionary& exif);

    friend bool operator==(const DNGExifRecord&, const DNGExifRecord&) = default;
};

}  // namespace quessel
