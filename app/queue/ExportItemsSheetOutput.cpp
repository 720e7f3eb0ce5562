// The export items sheet's output and naming values: format, size with its preset fill, the
// typed long edge, the never-upscale clamp and its alert, quality, and the naming template's
// three fields.

#include <QString>

#include <charconv>

#include "app/platform/Tasks.h"
#include "app/queue/ExportItemsSheetState.h"
#include "app/workspace/persistence/AppSettings.h"

namespace quessel {

namespace {

// Spaces, tabs and the other Unicode space separators; not line breaks.
bool isHorizontalSpace(QChar c)
{
    // Separator_Space includes the no-break space, which can come along with pasted text.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// The long-edge text as a whole decimal number (an optional sign, then digits, within 64
// bits) once horizontal white space is trimmed from both ends; none otherwise.
std::optional<std::int64_t> wholeNumberIn(const std::string& text)
{
    // Works on UTF-16 because a space such as the no-break space takes several bytes in UTF-8 and
    // couldn't be trimmed char by char. Traced through, " +2048 " is trimmed to "+2048", its sign
    // is skipped, and the result is 2048.
    const QString unicode = QString::fromStdString(text);
    qsizetype first = 0;
    qsizetype end = unicode.size();
    while (first < end && isHorizontalSpace(unicode[first]))
        ++first;
    while (end > first && isHorizontalSpace(unicode[end - 1]))
        --end;
    const std::string number = unicode.mid(first, end - first).toStdString();
    const std::size_t signLength = !number.empty() && (number.front() == '+' || number.front() == '-') ? 1 : 0;
    // Covers both blank text and a sign with nothing after it.
    if (number.size() == signLength)
        return std::nullopt;
    // Only ASCII digits pass, so "12px", "1.5" and "1 200" give none instead of a partial number.
    for (std::size_t index = signLength; index < number.size(); ++index) {
        if (number[index] < '0' || number[index] > '9')
            return std::nullopt;
    }
    const std::size_t skip = number.front() == '+' ? 1 : 0;  // from_chars takes "-" but not "+"
    std::int64_t value = 0;
    const auto [ending, error] = std::from_chars(number.data() + skip, number.data() + number.size(), value);
    if (error != std::errc() || ending != number.data() + number.size())
        return std::nullopt;  // past 64 bits
    return value;
}

ModelHost::Alert largerThanOriginalAlert(std::int64_t source)
{
    const std::string pixels = std::to_string(source);
    ModelHost::Alert alert;
    alert.style = ModelHost::AlertStyle::warning;
    alert.message = "That size is larger than the original";
    alert.informativeText = "This image's long edge is " + pixels
                            + " pixels. Exports are never upscaled past the original, so the long edge was set "
                              "to the largest available size, "
                            + pixels + " pixels.";
    alert.buttons = {{"OK", ""}};
    return alert;
}

}  // namespace

void ExportItemsSheetState::setFormat(CustomExportOptions::Format format)
{
    choices_.format = format;
    Q_EMIT changed();
}

std::optional<std::int64_t> ExportItemsSheetState::presetFill(ExportSizeChoice choice) const
{
    return presetLongEdge(choice, *services_.settings);
}

std::string ExportItemsSheetState::sourceDigitsOrEmpty() const
{
    return sourceLongEdge_ ? std::to_string(*sourceLongEdge_) : std::string();
}

void ExportItemsSheetState::setSizeChoice(ExportSizeChoice choice)
{
    // Choosing the current size again must not overwrite a long edge the user has typed since.
    const bool sizeChanged = choice != choices_.sizeChoice;
    choices_.sizeChoice = choice;
    if (sizeChanged) {
        // The flag is used up by one change of size. seedChoices sets it only when the size really
        // differs, otherwise it would linger and swallow the user's first preset.
        if (suppressPresetFill_) {
            suppressPresetFill_ = false;  // seeding chose the size: its long edge stays
        } else if (choice == ExportSizeChoice::original) {
            // While the source size is unknown this empties the field; setSourceLongEdge fills it
            // in once the header has been read.
            choices_.longEdgeText = sourceDigitsOrEmpty();
        } else if (const std::optional<std::int64_t> preset = presetFill(choice)) {
            choices_.longEdgeText = std::to_string(*preset);
        }
        // A preset can exceed the frame: with a preset of 2048 and a source of 1500, the field
        // ends at 1500. Nobody typed that number, so no alert is shown.
        clampLongEdgeToSourceSilently();
    }
    Q_EMIT changed();
}

void ExportItemsSheetState::setLongEdgeText(std::string text)
{
    choices_.longEdgeText = std::move(text);
    Q_EMIT changed();
}

void ExportItemsSheetState::setQuality(double quality)
{
    choices_.quality = quality;
    Q_EMIT changed();
}

void ExportItemsSheetState::setSourceLongEdge(std::optional<std::int64_t> longEdge)
{
    // At opening the size is already none, so the clearing call in readSourceLongEdge stops here
    // and the remembered long edge stays in the field until a size is known.
    if (longEdge == sourceLongEdge_)
        return;
    sourceLongEdge_ = longEdge;
    if (choices_.sizeChoice == ExportSizeChoice::original)
        choices_.longEdgeText = sourceDigitsOrEmpty();
    // Lowering is one way. A typed 3000 cut to 1500 for one frame stays 1500 when a larger frame
    // is checked next, unless the size is original, which follows the source.
    clampLongEdgeToSourceSilently();
    Q_EMIT changed();
}

// Returns true only when the text was lowered, which is how clampLongEdgeToSource knows whether
// there is something to tell. Text that isn't a whole number is left as it is.
bool ExportItemsSheetState::clampLongEdgeToSourceSilently()
{
    if (!sourceLongEdge_)
        return false;
    const std::optional<std::int64_t> typed = wholeNumberIn(choices_.longEdgeText);
    if (!typed || *typed <= *sourceLongEdge_)
        return false;
    choices_.longEdgeText = std::to_string(*sourceLongEdge_);
    Q_EMIT changed();
    return true;
}

Task<void> ExportItemsSheetState::clampLongEdgeToSource()
{
    // The clamp comes first in the condition, so the text is lowered even when there is no alert
    // to show.
    if (!clampLongEdgeToSourceSilently() || !services_.alert)
        co_return;
    // The field already holds the lowered value when the alert opens. performExport awaits this
    // task, so its checks run after the user has closed the alert.
    co_await services_.alert(largerThanOriginalAlert(*sourceLongEdge_));
}

void ExportItemsSheetState::setPattern(std::string pattern)
{
    choices_.naming.pattern = std::move(pattern);
    Q_EMIT changed();
}

void ExportItemsSheetState::appendToken(std::string_view token)
{
    choices_.naming.pattern += token;
    Q_EMIT changed();
}

void ExportItemsSheetState::setDateFormat(ExportDateFormat format)
{
    choices_.naming.dateFormat = format;
    Q_EMIT changed();
}

void ExportItemsSheetState::setCounterWidth(std::int64_t width)
{
    // Kept as given. The range of 2 to 5 is applied to the remembered width at seeding, not here.
    choices_.naming.counterWidth = width;
    Q_EMIT changed();
}

}  // namespace quessel
