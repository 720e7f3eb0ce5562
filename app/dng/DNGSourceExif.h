#pragma once

#include <filesystem>

#include "app/dng/DNGExifDictionary.h"

namespace quessel {

// The EXIF dictionary of a DNG export, read from the first image of its source file (with
// Exiv2; HEIF sources included): make, model, artist and copyright from the image's own tags;
// lens model, original date, ISO (the first rating), exposure time, f-number and focal length
// from its EXIF; latitude, longitude (signed by their references, both or neither) and, with
// them, altitude from its GPS tags. A key is filled only when the source holds a value of the
// right kind (text for strings, a number for numbers). A source that cannot be read gives an
// empty dictionary. Numbers are passed on as the file holds them, even when a zero denominator
// makes them infinite: the writer leaves out what it cannot store.
DNGExifDictionary dngExifDictionary(const std::filesystem::path& source);

}  // namespace quessel
