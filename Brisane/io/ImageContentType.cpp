#include "Brisane/io/ImageContentType.h"

#include <array>
#include <cstring>
#include <fstream>
#include <string_view>

namespace brisane {

namespace {

bool isHeifBrand(std::string_view brand)
{
    for (std::string_view known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
        if (brand == known)
            return true;
    return false;
}

}  // namespace

ImageContentType detectImageContentType(const std::filesystem::path& url)
{
    std::ifstream file(url, std::ios::binary);
    std::array<char, 12> head{};
    if (!file.read(head.data(), head.size()))
        return ImageContentType::unknown;
    const auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
    if (bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return ImageContentType::jpeg;
    if (std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0)
        return ImageContentType::png;
    if (std::memcmp(bytes, "II*\0", 4) == 0 || std::memcmp(bytes, "MM\0*", 4) == 0
        || std::memcmp(bytes, "II+\0", 4) == 0 || std::memcmp(bytes, "MM\0+", 4) == 0)
        return ImageContentType::tiff;
    // An ISO base media file whose major brand is one of HEIF's (CR3 says "crx ").
    if (std::memcmp(bytes + 4, "ftyp", 4) == 0 && isHeifBrand(std::string_view(head.data() + 8, 4)))
        return ImageContentType::heif;
    return ImageContentType::unknown;
}

bool hasNonRawImageContent(const std::filesystem::path& url)
{
    switch (detectImageContentType(url)) {
    case ImageContentType::jpeg:
    case ImageContentType::png:
    case ImageContentType::heif: return true;
    default: return false;
    }
}

}  // namespace brisane
