#pragma once

#include <optional>
#include <string>

namespace brisane {

// Fixed-point text with `decimals` digits after the point ("%.4f"), independent of the
// process locale. Non-finite values give "nan", "inf" or "-inf" as printf does.
std::string formatFixed(double value, int decimals);

// "%.4f" of the value, or "unavailable" when there is none.
std::string formatFixedOrUnavailable(std::optional<double> value, int decimals = 4);

// The shortest text that reads back as exactly this double (as std::to_chars gives it).
std::string formatShortest(double value);

// Parses a decimal number independently of the locale; the whole text must be used.
std::optional<double> parseDouble(const std::string& text);

}  // namespace brisane
