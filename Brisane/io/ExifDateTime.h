#pragma once

#include <string_view>

namespace brisane {

// Whether `text` is an EXIF date and time, "YYYY:MM:DD HH:MM:SS": nineteen characters, digits
// where the numbers go, colons and the one space between them. Stored with its terminating NUL
// it is the twenty bytes EXIF readers expect of DateTime, DateTimeOriginal and
// DateTimeDigitized; anything else (empty, a single byte, other separators, a time zone or
// fractions appended) makes them warn or misread.
bool isExifDateTime(std::string_view text);

}  // namespace brisane
