/*
 * Turns bytes into Base64 text and back, three bytes to four characters, by way of a 24-bit group
 * held in one integer. The encoder cuts each group into 6-bit indexes into the alphabet; the
 * decoder looks characters up in a reverse table built from that same alphabet at compile time,
 * and gives up at the first character or bit that doesn't fit.
 */
#include "Brisane/platform/Base64.h"

#include <array>

namespace brisane {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of each character, -1 for characters outside the alphabet.
constexpr std::array<std::int8_t, 256> decodingTable = [] {
    std::array<std::int8_t, 256> table{};
    // Zero can't mark a foreign character, since it is the value of "A".
    table.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}();

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes)
{
    std::string text;
    // The division rounds up, so that a partial group counts too: 4 bytes give 6 / 3 * 4 = 8
    // characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += alphabet[(group >> 6) & 63];
        text += alphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero: a lone 0xFF makes the group 0xFF0000, whose first two
        // indexes are 63 and 48, which gives "/w==".
        std::uint32_t group = std::uint32_t(bytes[i]) << 16;
        if (rest == 2)
            group |= std::uint32_t(bytes[i + 1]) << 8;
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += rest == 2 ? alphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    // At most two "=" count as padding. Any other one is looked up as a digit below, gets -1 and
    // fails the text.
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;

    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t digits = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::int32_t value = 0;
            if (k < digits) {
                value = decodingTable[static_cast<unsigned char>(text[i + k])];
                if (value < 0)
                    return std::nullopt;
            }
            // Padding places shift in zeros, so the whole bytes sit at the same bits as in a full
            // group.
            group = (group << 6) | std::uint32_t(value);
        }
        bytes.push_back(std::uint8_t(group >> 16));
        if (digits >= 3)
            bytes.push_back(std::uint8_t(group >> 8));
        if (digits == 4)
            bytes.push_back(std::uint8_t(group));
        // The bits below the last whole byte must be zero, so that one text means one datum.
        if ((digits == 2 && (group & 0xFFFF) != 0) || (digits == 3 && (group & 0xFF) != 0))
            return std::nullopt;
    }
    return bytes;
}

}  // namespace brisane
