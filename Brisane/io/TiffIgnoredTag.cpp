#include "Brisane/io/TiffIgnoredTag.h"

#include <vector>

#include <tiffio.h>
#include <unistd.h>

namespace brisane {

namespace {

// A directory's layout: its entry count, then its entries (tag, type, value count, value or
// offset), in the classic or the BigTIFF form.
struct DirectoryForm {
    std::size_t countBytes;
    std::size_t entryBytes;
    std::size_t valueCountBytes;
};

constexpr DirectoryForm classicForm{2, 12, 4};
constexpr DirectoryForm bigForm{8, 20, 8};

// The most entries a directory may have: a classic directory counts them in 16 bits.
constexpr std::uint64_t mostEntries = 0xFFFF;

bool readAt(int file, std::uint64_t offset, unsigned char* bytes, std::size_t size)
{
    return ::pread(file, bytes, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// An unsigned integer of `size` bytes in the file's byte order.
std::uint64_t integerAt(const unsigned char* bytes, std::size_t size, bool bigEndian)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value = value << 8 | bytes[bigEndian ? i : size - 1 - i];
    return value;
}

}  // namespace

std::optional<std::uint32_t> readIgnoredIntegerTag(TIFF* tiff, std::uint16_t tag)
{
    const DirectoryForm form = TIFFIsBigTIFF(tiff) ? bigForm : classicForm;
    const bool bigEndian = TIFFIsBigEndian(tiff) != 0;
    const int file = TIFFFileno(tiff);
    const std::uint64_t directory = TIFFCurrentDirOffset(tiff);
    unsigned char countBytes[8] = {};
    if (file < 0 || directory == 0 || !readAt(file, directory, countBytes, form.countBytes))
        return std::nullopt;
    const std::uint64_t entries = integerAt(countBytes, form.countBytes, bigEndian);
    if (entries == 0 || entries > mostEntries)
        return std::nullopt;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(entries) * form.entryBytes);
    if (!readAt(file, directory + form.countBytes, bytes.data(), bytes.size()))
        return std::nullopt;
    // Writers keep entries in tag order, not all of them: every entry is looked at.
    for (std::size_t at = 0; at < bytes.size(); at += form.entryBytes) {
        const unsigned char* entry = bytes.data() + at;
        if (integerAt(entry, 2, bigEndian) != tag)
            continue;
        const std::uint64_t type = integerAt(entry + 2, 2, bigEndian);
        const std::uint64_t values = integerAt(entry + 4, form.valueCountBytes, bigEndian);
        const unsigned char* value = entry + 4 + form.valueCountBytes;  // held in place, left-justified
        if (values != 1)
            return std::nullopt;
        if (type == TIFF_SHORT)
            return static_cast<std::uint32_t>(integerAt(value, 2, bigEndian));
        if (type == TIFF_LONG)
            return static_cast<std::uint32_t>(integerAt(value, 4, bigEndian));
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace brisane
