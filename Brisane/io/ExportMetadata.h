#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "Brisane/platform/Image.h"

namespace Exiv2 {
class ExifData;
}
typedef struct tiff TIFF;

namespace brisane {

// The metadata an exported positive carries over from its source file: the descriptive tags
// of the source's main image (make, model, software, date, artist, copyright, description,
// resolution) and its EXIF tags. GPS, IPTC, XMP, maker notes and thumbnails are never carried.
// Every export is written with orientation 1 (the pixels are already upright).
class ExportMetadata {
public:
    ExportMetadata() = default;  // nothing to carry

    // Reads the source's metadata with Exiv2. Never throws: a source whose metadata cannot
    // be read carries nothing.
    static ExportMetadata read(const std::filesystem::path& source);

    bool hasExif() const;

    // The payload of a JPEG APP1 segment ("Exif\0\0" and a TIFF structure) holding the
    // carried tags, orientation 1 and, when the source had EXIF, the pixel size and colour
    // space of the written `image` (EXIF's colour space says sRGB only for an sRGB image;
    // otherwise "uncalibrated", leaving the colours to the embedded profile). Empty if it
    // would not fit in one segment.
    std::vector<std::uint8_t> jpegExifSegment(const Image& image) const;

    // Writes the EXIF directory of a TIFF being written (before its main directory is set up)
    // and returns its offset; 0 when the source had no EXIF. Leaves `tiff` at a fresh main
    // directory.
    std::uint64_t writeTiffExifDirectory(TIFF* tiff, const Image& image) const;
    // Sets the carried descriptive tags and orientation 1 on the main directory of `tiff`.
    void setTiffTags(TIFF* tiff) const;

private:
    std::shared_ptr<const Exiv2::ExifData> tiffTags_;  // group "Image" of Exiv2's keys
    std::shared_ptr<const Exiv2::ExifData> exifTags_;  // group "Photo"; null without EXIF
};

}  // namespace brisane
