#pragma once

#include <cstdint>

// The codes of LZW as TIFF stores it: 9- to 12-bit codes, most significant bit first.
namespace brisane::lzw {

constexpr int bitsMin = 9;
constexpr int bitsMax = 12;
constexpr std::uint32_t clearCode = 256;
constexpr std::uint32_t endOfInformation = 257;
constexpr std::uint32_t firstCode = 258;

}  // namespace brisane::lzw
