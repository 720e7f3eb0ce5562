#pragma once

// Hashing helpers for value types whose equality compares doubles by value.
//
//   std::size_t seed = 0;
//   hashCombine(seed, value.x);          // doubles: 0.0 and -0.0 hash alike
//   hashCombine(seed, value.name);       // anything std::hash knows
//   hashCombine(seed, value.maybeRatio); // optionals: a presence marker, then the value
//   hashCombine(seed, value.points);     // vectors: the count, then each element
//
// Enumerations backed by strings (those with a `toString` found by argument-dependent lookup)
// feed their stored text; other enumerations their underlying value.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace brisane {

// The hash of a double by its numeric value: 0.0 and -0.0 hash alike, and every NaN hashes
// alike (a NaN never compares equal, so any fixed value is consistent with equality).
inline std::size_t hashDouble(double value) noexcept
{
    if (value == 0.0)
        return 0x51ed270b27u;
    if (std::isnan(value))
        return 0x7ff8dead0001u;
    return std::hash<double>{}(value);
}

// Mixes one more hash into `seed` (the boost hash_combine step, widened to 64 bits).
inline void hashMix(std::size_t& seed, std::size_t value) noexcept
{
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

template <typename T>
void hashCombine(std::size_t& seed, const T& value);

namespace detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};

}  // namespace detail

template <typename T>
void hashCombine(std::size_t& seed, const T& value)
{
    if constexpr (std::is_floating_point_v<T>) {
        hashMix(seed, hashDouble(static_cast<double>(value)));
    } else if constexpr (detail::IsOptional<T>::value) {
        hashMix(seed, value.has_value() ? 1u : 0u);
        if (value)
            hashCombine(seed, *value);
    } else if constexpr (detail::IsVector<T>::value) {
        hashMix(seed, value.size());
        for (const auto& element : value)
            hashCombine(seed, element);
    } else if constexpr (std::is_enum_v<T> && requires { toString(value); }) {
        hashMix(seed, std::hash<std::string_view>{}(std::string_view(toString(value))));
    } else if constexpr (std::is_enum_v<T>) {
        hashMix(seed, std::hash<std::underlying_type_t<T>>{}(static_cast<std::underlying_type_t<T>>(value)));
    } else {
        hashMix(seed, std::hash<T>{}(value));
    }
}

// Hashes every argument in order into a fresh seed.
template <typename... Ts>
std::size_t hashValues(const Ts&... values)
{
    std::size_t seed = 0;
    (hashCombine(seed, values), ...);
    return seed;
}

}  // namespace brisane
