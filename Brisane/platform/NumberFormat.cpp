/*
 * Turns doubles into text and back through std::to_chars and std::from_chars, which ignore the
 * locale, so a decimal point stays a point.
 */
#include "Brisane/platform/NumberFormat.h"

#include <array>
#include <charconv>
#include <cmath>

namespace brisane {

std::string formatFixed(double value, int decimals)
{
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // The largest double has 309 digits before the point; with sign and point, 89 decimals still
    // fit.
    std::array<char, 400> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

std::string formatFixedOrUnavailable(std::optional<double> value, int decimals)
{
    return value ? formatFixed(*value, decimals) : std::string("unavailable");
}

std::string formatShortest(double value)
{
    // The longest shortest form, such as -1.7976931348623157e+308, takes 24 characters.
    std::array<char, 64> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::optional<double> parseDouble(const std::string& text)
{
    double value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars accepts no leading plus, so it is stepped over here.
    if (begin != end && *begin == '+') {
        ++begin;
        // from_chars takes a minus sign itself; "+-3" is no number.
        if (begin != end && *begin == '-')
            return std::nullopt;
    }
    auto result = std::from_chars(begin, end, value);
    // Empty text fails through ec, and "1.5x" because ptr stops at the x.
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

}  // namespace brisane
