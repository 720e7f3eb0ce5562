/*
 * Gives each film type a raw text and a separate label, and lists the types for RawValueCases. A
 * new enumerator needs a case in both switches and an entry in that list.
 */
#pragma once

#include <string_view>

#include "Brisane/platform/RawValueEnum.h"

namespace brisane {

// The film type chosen for a frame.
enum class FilmType {
    automatic,  // taken from the frame's analysis
    blackAndWhite,
    colorNegative,
};

constexpr std::string_view toString(FilmType type)
{
    switch (type) {
    case FilmType::automatic: return "automatic";
    case FilmType::blackAndWhite: return "blackAndWhite";
    case FilmType::colorNegative: return "colorNegative";
    }
    // Reached only by a value that matches no enumerator, which yields an empty view.
    return {};
}

constexpr std::string_view displayName(FilmType type)
{
    switch (type) {
    case FilmType::automatic: return "Auto";
    case FilmType::blackAndWhite: return "Black & White";
    case FilmType::colorNegative: return "Color Negative";
    }
    return {};
}

template <>
struct RawValueCases<FilmType> {
    static constexpr std::array all{FilmType::automatic, FilmType::blackAndWhite, FilmType::colorNegative};
};

}  // namespace brisane
