#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace brisane {

// Enumerations stored as text ("raw values"). An enumeration takes part by declaring, beside
// itself, `constexpr std::string_view toString(E)` (its raw value) and a specialisation of
// `RawValueCases` listing its cases in declaration order:
//
//   template <> struct RawValueCases<FilmType> {
//       static constexpr std::array all{FilmType::automatic, …};
//   };
template <typename Enum>
struct RawValueCases;

// All cases of the enumeration, in declaration order.
template <typename Enum>
constexpr const auto& allCases()
{
    return RawValueCases<Enum>::all;
}

// The case whose raw value equals `raw` exactly (case-sensitive, whole text), else nothing.
template <typename Enum>
constexpr std::optional<Enum> fromString(std::string_view raw)
{
    for (Enum value : allCases<Enum>())
        if (toString(value) == raw)
            return value;
    return std::nullopt;
}

}  // namespace brisane
