#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brisane {

// Byte data stored as text: the standard Base64 alphabet (A–Z, a–z, 0–9, "+", "/"), padded
// with "=" to a multiple of four characters, no line breaks.
std::string base64Encode(std::span<const std::uint8_t> bytes);

// Strict reading: only text that base64Encode could have written is accepted: the standard
// alphabet, padding to a multiple of four, no whitespace, and the unused low bits of the last
// character zero. Anything else gives nullopt. The empty text is the empty data.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace brisane
