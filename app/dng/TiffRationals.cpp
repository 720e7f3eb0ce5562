/*
 * Patches chosen fractions into the rational tags of a finished TIFF. `add` only queues values;
 * `putInPlace` then opens the file once, checks its header, and for each queued entry walks the
 * directory to the matching tag and overwrites the data it points to. Sizes and offsets in the
 * file stay as they are, so it must run after the file is completely written. Failures along the
 * way are thrown as std::runtime_error.
 */
#include "app/dng/TiffRationals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

namespace quessel {

namespace {

constexpr std::uint16_t rationalType = 5;
constexpr std::uint16_t signedRationalType = 10;

// The file libtiff has just written, opened the way libtiff opened it: an export's unnamed
// temporary file is reached only through the link /proc keeps to its descriptor.
class File {
public:
    // The file must already exist, and its contents are kept: neither creation nor truncation is
    // requested.
    explicit File(const std::filesystem::path& path) : descriptor_(::open(path.c_str(), O_RDWR | O_CLOEXEC))
    {
        // Throwing here means the destructor does not run, so `close` never receives a negative
        // descriptor.
        if (descriptor_ < 0)
            throw std::runtime_error("could not reopen the DNG");
    }
    ~File() { ::close(descriptor_); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    template <std::size_t N>
    std::array<std::uint8_t, N> read(std::uint64_t offset) const
    {
        std::array<std::uint8_t, N> bytes;
        // A short read, such as one past the end of the file, counts as a failure too. Reading by
        // explicit offset leaves no file position to keep track of between calls.
        if (::pread(descriptor_, bytes.data(), N, off_t(offset)) != ssize_t(N))
            throw std::runtime_error("could not read the DNG's directory");
        return bytes;
    }

    void write(std::uint64_t offset, const std::vector<std::uint8_t>& bytes) const
    {
        if (::pwrite(descriptor_, bytes.data(), bytes.size(), off_t(offset)) != ssize_t(bytes.size()))
            throw std::runtime_error("could not write the DNG's rationals");
    }

private:
    int descriptor_;
};

std::uint16_t little16(const std::uint8_t* bytes)
{
    return std::uint16_t(bytes[0] | (bytes[1] << 8));
}

std::uint32_t little32(const std::uint8_t* bytes)
{
    // Each byte is widened to unsigned before shifting, because a top byte of 128 or more shifted
    // by 24 would not fit a signed int.
    return std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) | (std::uint32_t(bytes[2]) << 16)
         | (std::uint32_t(bytes[3]) << 24);
}

void appendLittle32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(value >> shift));
}

}  // namespace

void ExactTiffRationals::add(std::uint64_t directoryOffset, std::uint16_t tag, std::vector<TiffRational> values)
{
    // Nothing is checked here. Entries are applied in the order they were added, so a tag queued
    // twice for one directory ends with the later values.
    entries_.push_back({directoryOffset, tag, std::move(values)});
}

void ExactTiffRationals::putInPlace(const std::filesystem::path& path) const
{
    if (entries_.empty())
        return;
    File file(path);
    const auto header = file.read<8>(0);
    if (header[0] != 'I' || header[1] != 'I' || little16(&header[2]) != 42)
        throw std::runtime_error("the DNG is not a little-endian classic TIFF");
    const std::uint64_t first = little32(&header[4]);

    for (const Entry& entry : entries_) {
        // Offset 0 can stand for the first directory because the file's header occupies it; the
        // real offset comes from header bytes 4 to 7.
        const std::uint64_t directory = entry.directoryOffset == firstDirectory ? first : entry.directoryOffset;
        const std::uint16_t count = little16(file.read<2>(directory).data());
        bool found = false;
        for (std::uint16_t i = 0; i < count && !found; ++i) {
            // A directory is a 2-byte count followed by 12-byte fields: for a directory at 8,
            // field 3 starts at 8 + 2 + 36 = 46.
            const auto field = file.read<12>(directory + 2 + 12 * std::uint64_t(i));
            if (little16(&field[0]) != entry.tag)
                continue;
            const std::uint16_t type = little16(&field[2]);
            // The count must match exactly, since the write below covers 8 bytes per queued value
            // and would otherwise run over neighbouring data or leave old values behind.
            if ((type != rationalType && type != signedRationalType) || little32(&field[4]) != entry.values.size())
                throw std::runtime_error("a rational tag of the DNG has another type or count");
            std::vector<std::uint8_t> values;
            for (const TiffRational& value : entry.values) {
                // A signed numerator is stored in two's complement, so −1 becomes 0xFFFFFFFF.
                appendLittle32(values, type == signedRationalType ? std::uint32_t(std::int32_t(value.numerator))
                                                                  : std::uint32_t(value.numerator));
                appendLittle32(values, value.denominator);
            }
            // One rational already exceeds the field's 4-byte value slot, so bytes 8 to 11 hold
            // the offset of the data and not the data itself.
            file.write(little32(&field[8]), values);
            found = true;
        }
        // Entries handled before a failing one have already been rewritten in the file.
        if (!found)
            throw std::runtime_error("a rational tag is missing from the DNG");
    }
}

}  // namespace quessel
