/*
 * Gives tests a second opinion on a written DNG: LibRaw decodes its pixels and Exiv2 reads its
 * tags. Each call opens the file or folder anew and keeps nothing for the next, so the order of
 * calls is free. The generated samples close the loop: a test makes them, has them written, and
 * compares them with what is decoded.
 */
#include "DNGTestSupport.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
#include <libraw/libraw.h>

#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>

namespace quessel::test {

namespace fs = std::filesystem;

DecodedDNG decodeWithLibRaw(const fs::path& file)
{
    auto raw = std::make_unique<LibRaw>();
    if (int error = raw->open_file(file.c_str()); error != LIBRAW_SUCCESS)
        throw std::runtime_error(std::string("open: ") + libraw_strerror(error));
    // open_file only identifies the file; rawdata holds no samples until unpack has run. No
    // processing step follows, so no colour conversion is applied to the values.
    if (int error = raw->unpack(); error != LIBRAW_SUCCESS)
        throw std::runtime_error(std::string("unpack: ") + libraw_strerror(error));
    const libraw_rawdata_t& data = raw->imgdata.rawdata;
    const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
    DecodedDNG decoded;
    decoded.width = sizes.raw_width;
    decoded.height = sizes.raw_height;
    decoded.rgb.reserve(std::size_t(decoded.width) * std::size_t(decoded.height) * 3);
    for (int y = 0; y < decoded.height; ++y)
        for (int x = 0; x < decoded.width; ++x)
            for (int c = 0; c < 3; ++c) {
                // raw_pitch counts bytes. Divided by 8 (four 16-bit samples) or 6 (three) it gives
                // the pixels from one row to the next, so a pitch of 2400 is 300 four-sample
                // pixels. The fourth sample is dropped.
                if (data.color4_image)
                    decoded.rgb.push_back(data.color4_image[std::size_t(y) * (sizes.raw_pitch / 8) + std::size_t(x)][c]);
                else if (data.color3_image)
                    decoded.rgb.push_back(data.color3_image[std::size_t(y) * (sizes.raw_pitch / 6) + std::size_t(x)][c]);
                else
                    throw std::runtime_error("not a three-colour image");
            }
    return decoded;
}

namespace {

Exiv2::ExifData readExif(const fs::path& file)
{
    auto image = Exiv2::ImageFactory::open(file.string());
    image->readMetadata();
    return image->exifData();
}

}  // namespace

std::optional<std::string> exifValue(const fs::path& file, const std::string& key)
{
    // Kept in a variable because found points into it.
    const Exiv2::ExifData exif = readExif(file);
    auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found == exif.end())
        return std::nullopt;
    return found->value().toString();
}

std::set<std::string> exifKeys(const fs::path& file)
{
    std::set<std::string> keys;
    for (const auto& datum : readExif(file))
        keys.insert(datum.key());
    return keys;
}

std::set<std::string> entries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::vector<std::uint16_t> photographicSamples(int width, int height, int channels, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> grain(0.0, 300.0);
    std::vector<std::uint16_t> samples(std::size_t(width) * std::size_t(height) * std::size_t(channels));
    std::size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // The shade stays between 12768 and 52768. The clamp catches extreme grain, as
                // converting an out-of-range double to 16 bits is undefined.
                const double shade = 32768.0 + 20000.0 * std::sin(0.05 * x + 0.7 * c) * std::cos(0.03 * y);
                samples[i++] = std::uint16_t(std::clamp(shade + grain(random), 0.0, 65535.0));
            }
    return samples;
}

}  // namespace quessel::test
