/*
 * Turns a slider value into box text and typed text into a bounded value. Both directions use the
 * caller's locale with grouping switched off.
 */
#include "app/viewkit/ValueBoxNumbers.h"

#include <algorithm>
#include <cmath>

namespace quessel {

namespace {

QLocale withoutGrouping(QLocale locale)
{
    // The first option governs writing, the second reading.
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

}  // namespace

int valueBoxFractionDigits(std::string_view format)
{
    if (format.find(".3") != std::string_view::npos)
        return 3;
    if (format.find(".2") != std::string_view::npos)
        return 2;
    return 0;
}

QString formatValueBoxText(double value, std::string_view format, const QLocale& locale)
{
    const QLocale numbers = withoutGrouping(locale);
    QString text = numbers.toString(value, 'f', valueBoxFractionDigits(format));
    const QString decimal = numbers.decimalPoint();
    // Only zeros after a decimal separator may go: "1.50" becomes "1.5" and "2.00" becomes "2",
    // while "100" stays whole.
    if (text.contains(decimal)) {
        while (text.endsWith(numbers.zeroDigit()))
            text.chop(numbers.zeroDigit().size());
        if (text.endsWith(decimal))
            text.chop(decimal.size());
    }
    // A small negative value rounded away shows as 0, not as "-0".
    if (text == numbers.negativeSign() + numbers.zeroDigit())
        text = numbers.zeroDigit();
    return text;
}

std::optional<double> parseValueBoxText(const QString& text, const QLocale& locale, double lower, double upper)
{
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isNumber(); }))
        return std::nullopt;
    bool parsed = false;
    const double value = withoutGrouping(locale).toDouble(text.trimmed(), &parsed);
    if (!parsed || !std::isfinite(value))
        return std::nullopt;
    // The upper bound is applied last, so it wins should lower exceed upper, a case std::clamp
    // leaves undefined.
    return std::min(std::max(value, lower), upper);
}

}  // namespace quessel
