#pragma once

#include <functional>
#include <map>
#include <string>
#include <variant>

namespace quessel {

// One value of the EXIF dictionary handed to the DNG writer: a string or a number.
using DNGExifValue = std::variant<std::string, double>;

// The camera metadata a linear DNG carries, by key: "make", "model", "lensModel", "artist",
// "copyright" and "dateTimeOriginal" hold strings; "iso", "exposureTime", "fNumber",
// "focalLength", "gpsLatitude", "gpsLongitude" and "gpsAltitude" hold numbers. Every key is
// optional; a key holding a value of the other kind counts as absent.
using DNGExifDictionary = std::map<std::string, DNGExifValue, std::less<>>;

}  // namespace quessel
