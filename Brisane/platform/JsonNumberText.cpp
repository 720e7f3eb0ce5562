#include "Brisane/platform/JsonNumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>


namespace brisane {

namespace {

// value = 0.digits × 10^exponent with no leading or trailing zeros in digits; zero has no
// digits, exponent 0 and no sign.
struct Decimal {
    bool negative = false;
    std::string digits;
    std::int64_t exponent = 0;
    bool operator==(const Decimal&) const = default;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::optional<Decimal> parseDecimal(std::string_view text)
{
    // Exponents beyond this bound are clamped; texts differing only there are of such
    // magnitude that no double carries them, and the comparison still orders them apart
    // from any finite double's text.
    constexpr std::int64_t exponentBound = 1'000'000'000'000'000;
    Decimal result;
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        result.negative = text[i] == '-';
        ++i;
    }
    std::string digits;
    std::int64_t integerDigits = 0;
    bool anyDigit = false;
    while (i < n && isDigit(text[i])) {
        digits.push_back(text[i++]);
        ++integerDigits;
        anyDigit = true;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            digits.push_back(text[i++]);
            anyDigit = true;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    std::int64_t exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '-' || text[i] == '+')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        if (i >= n || !isDigit(text[i]))
            return std::nullopt;
        while (i < n && isDigit(text[i])) {
            if (exponent < exponentBound)
                exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;

    std::size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        return Decimal{};
    std::size_t lastNonZero = digits.find_last_not_of('0');
    result.digits = digits.substr(firstNonZero, lastNonZero - firstNonZero + 1);
    result.exponent = integerDigits - static_cast<std::int64_t>(firstNonZero) + exponent;
    return result;
}

}  // namespace

std::string shortestNumberText(double value)
{
    // to_chars in scientific form gives the fewest significant digits that read back as the
    // same double. Its plain form is preferred when it has the same decimal value; for large
    // whole doubles such as 2^64 the plain form spells out the exact binary value
    // (18446744073709551616) instead of those digits (1.8446744073709552e+19).
    std::array<char, 64> buffer{};
    auto scientific = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    std::string scientificText(buffer.data(), scientific.ptr);
    auto plain = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string plainText(buffer.data(), plain.ptr);
    if (!std::isfinite(value) || decimalTextsEqual(plainText, scientificText))
        return plainText;
    return scientificText;
}

bool decimalTextsEqual(std::string_view a, std::string_view b)
{
    auto x = parseDecimal(a);
    auto y = parseDecimal(b);
    return x && y && *x == *y;
}

bool doubleCarriesDecimalText(double value, std::string_view text)
{
    if (!std::isfinite(value))
        return false;
    // Fast path: a decimal of at most 15 significant digits (DBL_DIG) in the normal range is
    // the only such decimal that reads as its double, so the double's shortest text, which
    // has at most as many digits, has the same decimal value.
    if (std::isnormal(value)) {
        int significant = 0;
        int pendingZeros = 0;
        bool leading = true;
        for (char c : text) {
            if (c == 'e' || c == 'E')
                break;
            if (!isDigit(c))
                continue;
            if (c == '0') {
                if (!leading)
                    ++pendingZeros;
                continue;
            }
            leading = false;
            significant += pendingZeros + 1;
            pendingZeros = 0;
        }
        if (significant <= 15)
            return true;
    }
    return decimalTextsEqual(text, shortestNumberText(value));
}

}  // namespace brisane
