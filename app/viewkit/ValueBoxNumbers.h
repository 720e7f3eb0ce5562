#pragma once

#include <optional>
#include <string_view>

#include <QLocale>
#include <QString>

namespace quessel {

// The numbers of a slider's value box: the row's printf-style format only chooses how many
// fraction digits the box may show (3 for a format with ".3", 2 for ".2", else 0); the box
// writes the locale's decimal separator, no grouping, no plus sign and no trailing zeros.
int valueBoxFractionDigits(std::string_view format);
QString formatValueBoxText(double value, std::string_view format, const QLocale& locale);

// A typed text read back in the same locale and clamped to [lower, upper]; nothing when it
// holds no digit, does not parse (group separators are refused, so "1,5" typed under an
// English locale is not 15) or is not finite.
std::optional<double> parseValueBoxText(const QString& text, const QLocale& locale, double lower, double upper);

}  // namespace quessel
