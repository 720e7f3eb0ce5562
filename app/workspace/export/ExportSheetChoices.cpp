/*
 * Turns the export sheet's choices into the options of a run and into the settings remembered for
 * the next sheet. customExportOptions takes its long edge from exportLongEdge, which tries the
 * typed text before the preset. rememberChoices reads the text through the same typedLongEdge, so
 * both follow one set of parsing and clamping rules. No state is kept here: the settings are read
 * or written on each call.
 */
#include "app/workspace/export/ExportSheetChoices.h"

#include <algorithm>
#include <limits>

#include "app/workspace/persistence/AppSettings.h"

namespace quessel {

namespace {

bool isHorizontalSpace(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmedOfSpacesAndTabs(std::string_view text)
{
    while (!text.empty() && isHorizontalSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isHorizontalSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::int64_t clampedLongEdge(std::int64_t pixels)
{
    return std::clamp(pixels, smallestExportLongEdge, largestExportLongEdge);
}

// A decimal integer with an optional leading sign and at least one digit, nothing else.
std::optional<std::int64_t> parsedInteger(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    // The empty check is needed because all_of is true for an empty range, so a lone "-" would
    // otherwise parse as 0.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Parsed as a negative number so that the 64-bit minimum fits.
    std::int64_t magnitude = 0;
    for (const char digit : text) {
        const std::int64_t value = digit - '0';
        // Tests for overflow before multiplying. Division truncates toward zero, which makes the
        // bound exact: at -922337203685477580 a next digit 8 passes and gives the minimum, while 9
        // moves the bound to -922337203685477579 and is refused.
        if (magnitude < (std::numeric_limits<std::int64_t>::min() + value) / 10)
            return std::nullopt;
        // "12" runs 0, -1, -12.
        magnitude = magnitude * 10 - value;
    }
    if (negative)
        return magnitude;
    // The minimum has no positive counterpart in 64 bits, so negating it would overflow.
    if (magnitude == std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return -magnitude;
}

}  // namespace

std::optional<std::int64_t> presetLongEdge(ExportSizeChoice choice, const AppSettings& settings)
{
    switch (choice) {
    case ExportSizeChoice::small: return clampedLongEdge(settings.exportSmallLongEdge());
    case ExportSizeChoice::medium: return clampedLongEdge(settings.exportMediumLongEdge());
    case ExportSizeChoice::large: return largeExportLongEdge;
    case ExportSizeChoice::original: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::int64_t> typedLongEdge(std::string_view text)
{
    const std::optional<std::int64_t> value = parsedInteger(trimmedOfSpacesAndTabs(text));
    // Tested before the clamp, which would otherwise turn "0" or "-5" into 512. "300" does become
    // 512, and "20000" becomes 16384.
    if (!value || *value < 1)
        return std::nullopt;
    return clampedLongEdge(*value);
}

std::optional<std::int64_t> exportLongEdge(const ExportSheetChoices& choices, const AppSettings& settings)
{
    if (choices.format == CustomExportOptions::Format::dng || choices.sizeChoice == ExportSizeChoice::original)
        return std::nullopt;
    // With 3000 typed, the small choice still gives 3000; text such as "abc" or "0" falls through
    // to the preset.
    if (const std::optional<std::int64_t> typed = typedLongEdge(choices.longEdgeText))
        return typed;
    return presetLongEdge(choices.sizeChoice, settings);
}

double jpegQualityFraction(double quality)
{
    // 92 gives 0.92, 5 gives 0.1 and 150 gives 1.0.
    return std::clamp(quality / 100.0, 0.1, 1.0);
}

CustomExportOptions customExportOptions(const ExportSheetChoices& choices, const AppSettings& settings)
{
    return {.format = choices.format,
            .maxLongEdge = exportLongEdge(choices, settings),
            .jpegQuality = jpegQualityFraction(choices.quality)};
}

void rememberChoices(const ExportSheetChoices& choices, AppSettings& settings)
{
    settings.setExportLastSizeChoice(std::string(toString(choices.sizeChoice)));
    // 0 is free to mean no typed value, since a valid one is at least 512.
    settings.setExportLastLongEdge(typedLongEdge(choices.longEdgeText).value_or(0));
    settings.setExportLastJPEGQuality(choices.quality);
    // Trimming serves only this test; a pattern that is not blank is stored with its outer spaces.
    const bool patternIsBlank = trimmedOfSpacesAndTabs(choices.naming.pattern).empty();
    settings.setExportLastNamingPattern(patternIsBlank ? std::string(ExportNamingTemplate::defaultPattern)
                                                       : choices.naming.pattern);
    settings.setExportLastDateFormat(std::string(toString(choices.naming.dateFormat)));
    settings.setExportLastCounterWidth(choices.naming.counterWidth);
    settings.setExportLastFormat(choices.format);
}

}  // namespace quessel
