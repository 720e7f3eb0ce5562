#pragma once

namespace brisane {

// Sets Exiv2 up once per process before metadata is read: quiet (a damaged file is reported by
// its reader, not on the console), and able to read HEIF sources, whose ISO media file
// support is built in but off until enabled.
void prepareExiv2();

}  // namespace brisane
