/*
 * Makes, parses, prints and hashes 16-byte identifiers. Random ones draw from a generator private
 * to the calling thread; parsing and printing share one layout of 32 hexadecimal digits and four
 * dashes, high digit of each byte first, so printed text parses back to the same bytes.
 */
#include "Brisane/platform/Uuid.h"

#include <random>

namespace brisane {

namespace {

// Seeded on a thread's first call and kept until that thread ends, so drawing needs no lock.
std::mt19937_64& threadGenerator()
{
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    return generator;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isDashPosition(std::size_t index)
{
    return index == 8 || index == 13 || index == 18 || index == 23;
}

}  // namespace

Uuid Uuid::random()
{
    std::array<std::uint8_t, 16> bytes{};
    auto& generator = threadGenerator();
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        std::uint64_t word = generator();
        for (std::size_t j = 0; j < 8; ++j)
            bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    // Only the high four bits change here and the high two below, leaving 122 random bits: 0xAB
    // becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::fromString(std::string_view text)
{
    // 36 characters less four dashes leave exactly 32 digits, so the loop fills all 16 bytes and
    // never writes past them.
    if (text.size() != 36)
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isDashPosition(i)) {
            if (text[i] != '-')
                return std::nullopt;
            continue;
        }
        int value = hexValue(text[i]);
        if (value < 0)
            return std::nullopt;
        // Even nibbles are the high half: "3F" sets 0x30, then 0x3F. The OR relies on the bytes
        // starting at zero.
        bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] | (nibble % 2 == 0 ? value << 4 : value));
        ++nibble;
    }
    return Uuid(bytes);
}

std::string Uuid::toString() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Bytes take two characters each, so these dashes land at characters 8, 13, 18 and 23,
        // where isDashPosition expects them.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(digits[bytes_[i] >> 4]);
        text.push_back(digits[bytes_[i] & 0x0F]);
    }
    return text;
}

bool Uuid::isNil() const
{
    for (auto byte : bytes_)
        if (byte != 0)
            return false;
    return true;
}

}  // namespace brisane

// Multiplying after each byte makes its position count, so the same bytes in another order
// generally hash differently; overflow wraps.
std::size_t std::hash<brisane::Uuid>::operator()(const brisane::Uuid& uuid) const noexcept
{
    std::size_t value = 1469598103934665603ull;
    for (auto byte : uuid.bytes()) {
        value ^= byte;
        value *= 1099511628211ull;
    }
    return value;
}
