#pragma once

#include <string>
#include <string_view>

namespace brisane {

// The shortest decimal text that reads back as exactly `value`: the fewest significant
// digits, in plain form where that is no longer than the exponent form ("0.1", "-0", "1e+20",
// "1.8446744073709552e+19" for 2^64); "inf" and "nan" for non-finite values.
// Independent of the process locale.
std::string shortestNumberText(double value);

// Whether two decimal number texts (JSON number syntax, a leading '+' and exponent signs
// allowed) denote the same exact decimal value: "0.10" equals "1e-1", "100" equals "1e+2",
// "-0" equals "0". A text that is not a decimal number equals nothing. Exponents of any
// length are handled without overflow.
bool decimalTextsEqual(std::string_view a, std::string_view b);

// Whether `value` (read from `text`) carries the text's exact decimal value in the sense of
// the carrying rules: its shortest text has the same decimal value as `text`. False for
// non-finite values.
bool doubleCarriesDecimalText(double value, std::string_view text);

}  // namespace brisane
