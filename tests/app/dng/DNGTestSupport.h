#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quessel::test {

// A DNG as LibRaw decodes it: its size and its samples, red, green, blue per pixel, row by row.
struct DecodedDNG {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> rgb;
};

// Throws std::runtime_error with LibRaw's message when the file does not decode.
DecodedDNG decodeWithLibRaw(const std::filesystem::path& file);

// The value of an Exiv2 key ("Exif.Image.ColorMatrix1", "Exif.GPSInfo.GPSLatitude" …) as Exiv2
// prints it (rationals unreduced, "2448/100"), or nothing when the file does not hold it.
std::optional<std::string> exifValue(const std::filesystem::path& file, const std::string& key);

// Every key of the file's EXIF, TIFF and GPS tags.
std::set<std::string> exifKeys(const std::filesystem::path& file);

// The names in a folder (hidden ones included).
std::set<std::string> entries(const std::filesystem::path& folder);

// Samples of a photographic-looking image (smooth shading with grain), `channels` per pixel.
std::vector<std::uint16_t> photographicSamples(int width, int height, int channels, unsigned seed);

}  // namespace quessel::test
