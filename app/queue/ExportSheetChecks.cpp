/*
 * Works out what the export sheet shows from one set of input values. The preview names are
 * resolved once, and the first and last lines and the length check use that result, while the
 * slash and repetition checks expand the pattern themselves. Validation runs its checks in a fixed
 * order and stops at the first problem. Null pointers for labels or folder keys count as empty
 * collections.
 */
#include "app/queue/ExportSheetChecks.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace quessel {

namespace {

constexpr std::size_t longestNameBytes = 251;
constexpr std::string_view sidecarSuffix = "quessel.json";
constexpr std::string_view placeholderWord = "quessel-item-";

const std::vector<std::string>& labelsOf(const ExportSheetCheckInput& input)
{
    // Static, since a reference to it leaves the function.
    static const std::vector<std::string> none;
    return input.labels ? *input.labels : none;
}

bool onlySpacesAndTabs(const std::string& text)
{
    // True for an empty string as well, so an empty pattern is reported like a blank one.
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// The largest count a counter of `width` digits can number: 10^width − 1 in 64 bits; widths
// past 18 count as having room for any count.
bool counterFits(std::int64_t width, std::size_t count)
{
    // A width below 1 counts as 1. Width 2 gives 10 · 10 − 1 = 99, so 99 items fit and 100 do not.
    const std::int64_t digits = std::max<std::int64_t>(width, 1);
    if (digits > 18)
        return true;
    std::int64_t power = 1;
    for (std::int64_t i = 0; i < digits; ++i)
        power *= 10;
    return static_cast<std::uint64_t>(power - 1) >= count;
}

}  // namespace

std::vector<std::string> exportPreviewFileNames(const ExportSheetCheckInput& input)
{
    static const std::unordered_set<std::string> noKeys;
    const std::vector<std::string>& labels = labelsOf(input);
    if (labels.empty())
        return {};
    return input.naming.resolvedFileNamesAgainstKeys(labels, fileExtension(input.format),
                                                     input.existingKeys ? *input.existingKeys : noKeys, input.now);
}

std::optional<std::pair<std::string, std::string>> firstAndLastPreview(const std::vector<std::string>& preview)
{
    if (preview.size() < 2)
        return std::nullopt;
    return std::pair{preview.front(), preview.back()};
}

std::vector<std::string> previewLines(const std::vector<std::string>& preview)
{
    const auto ends = firstAndLastPreview(preview);
    if (!ends)
        return {};
    return {"First:  " + ends->first, "Last:   " + ends->second};
}

bool namesContainSlash(const ExportSheetCheckInput& input)
{
    const std::vector<std::string>& labels = labelsOf(input);
    const std::string dateText = exportDateString(input.naming.dateFormat, input.now);
    for (std::size_t index = 0; index < labels.size(); ++index) {
        // The real label is filled in here, so a slash from an image's own label counts as much as
        // one typed into the pattern.
        if (input.naming.expandedBase(index + 1, dateText, labels[index]).find('/') != std::string::npos)
            return true;
    }
    return false;
}

bool patternRepeatsNames(const ExportSheetCheckInput& input)
{
    const std::vector<std::string>& labels = labelsOf(input);
    if (labels.size() < 2)
        return false;
    const std::string dateText = exportDateString(input.naming.dateFormat, input.now);
    std::unordered_set<std::string> keys;
    keys.reserve(labels.size());
    for (std::size_t index = 0; index < labels.size(); ++index) {
        // The index makes each placeholder differ, so a pattern with {name} passes even when two
        // images share a label. A plain "scan" for three images gives one key, and 1 < 3 reports
        // the repeat.
        const std::string placeholder = std::string(placeholderWord) + std::to_string(index);
        keys.insert(exportNameKey(input.naming.expandedBase(index + 1, dateText, placeholder)));
    }
    return keys.size() < labels.size();
}

bool hasTooLongName(const std::vector<std::string>& preview)
{
    return std::any_of(preview.begin(), preview.end(), [](const std::string& name) {
        // Four bytes come off the name, then a dot and the 12-byte suffix go on, so a name over
        // four bytes grows by 9. A name of 242 bytes gives a sidecar of exactly 251 and passes;
        // one of 243 does not.
        const std::size_t sidecar = (name.size() > 4 ? name.size() - 4 : 0) + 1 + sidecarSuffix.size();
        return name.size() > longestNameBytes || sidecar > longestNameBytes;
    });
}

// The preview must come from the same input, as the length check reads nothing else. The count is
// tested first, so for a single image neither the folder nor the pattern is looked at.
std::optional<std::string> exportValidationMessage(const ExportSheetCheckInput& input,
                                                   const std::vector<std::string>& preview)
{
    const std::size_t count = labelsOf(input).size();
    if (count == 0)
        return "Check at least one image to export.";
    if (count == 1)
        return std::nullopt;  // one frame is named in the save panel
    if (!input.hasFolder)
        return "Choose a destination folder for these " + std::to_string(count) + " files.";
    if (onlySpacesAndTabs(input.naming.pattern))
        return "Type a name pattern. {name} writes each image's own name.";
    if (namesContainSlash(input))
        return "Names can't contain \"/\".";
    if (patternRepeatsNames(input))
        return "This pattern makes the same name for every item; add {counter}.";
    // With a width of 2 and 120 items, 99 < 120 gives the message. The width does not matter when
    // the pattern has no counter.
    if (input.naming.pattern.find("{counter}") != std::string::npos && !counterFits(input.naming.counterWidth, count))
        return std::to_string(count) + " items don't fit a " + std::to_string(input.naming.counterWidth)
               + "-digit counter. Use a wider one.";
    if (hasTooLongName(preview))
        return "That name is too long to export with its settings file.";
    return std::nullopt;
}

std::string exportButtonTitle(std::size_t checkedCount)
{
    if (checkedCount < 2)
        return "Export\u2026";
    return "Export " + std::to_string(checkedCount) + " Items";
}

std::string exportButtonHelp(std::size_t checkedCount)
{
    if (checkedCount < 2)
        return "Choose a destination and export using these options";
    return "Export the checked images into the chosen folder using this name pattern";
}

ExportSheetEvaluation evaluateExportSheet(const ExportSheetCheckInput& input)
{
    ExportSheetEvaluation evaluation;
    // Filled first, because the next two steps read it.
    evaluation.preview = exportPreviewFileNames(input);
    evaluation.previewLines = previewLines(evaluation.preview);
    evaluation.validationMessage = exportValidationMessage(input, evaluation.preview);
    return evaluation;
}

}  // namespace quessel
