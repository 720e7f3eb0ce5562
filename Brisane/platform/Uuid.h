#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brisane {

// A 128-bit identifier. New ones are random (version 4); the text form is upper-case
// 8-4-4-4-12 hexadecimal and is parsed case-insensitively. Identifiers order by their text.
class Uuid {
public:
    Uuid() = default;  // the nil identifier, all zero

    static Uuid random();
    static std::optional<Uuid> fromString(std::string_view text);

    std::string toString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    bool isNil() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    // Byte order equals the order of the upper-case hexadecimal text.
    friend std::strong_ordering operator<=>(const Uuid& a, const Uuid& b) { return a.bytes_ <=> b.bytes_; }

private:
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace brisane

template <>
struct std::hash<brisane::Uuid> {
    std::size_t operator()(const brisane::Uuid& uuid) const noexcept;
};
