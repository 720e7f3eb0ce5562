#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/workspace/export/ExportDateFormat.h"

namespace quessel {

// The key by which export file names are compared for a clash: the name in Unicode canonical
// composition (NFC), then fully lower-cased without regard to the locale. "Scan.JPG" and
// "scan.jpg" share a key, and so do a precomposed "é" and "e" followed by a combining acute.
std::string exportNameKey(std::string_view name);

// The "{date}" text of `moment`: its Gregorian year, month and day in the user's current time
// zone, written as the format says (year at least four digits, month and day two). A moment
// the calendar cannot place counts as 1 January 1970.
std::string exportDateString(ExportDateFormat format, std::chrono::system_clock::time_point moment);

// How a batch export names its files: literal text with the tokens "{name}", "{counter}" and
// "{date}", matched exactly as written (lower case, with the braces).
struct ExportNamingTemplate {
    static constexpr std::string_view defaultPattern = "{name}_positive";
    static constexpr std::int64_t defaultCounterWidth = 4;

    std::string pattern{defaultPattern};
    ExportDateFormat dateFormat = ExportDateFormat::isoHyphens;
    std::int64_t counterWidth = defaultCounterWidth;  // fewest digits of "{counter}"; below 1 counts as 1

    // One file name per item name, in the same order, each with "." and `extension`. Tokens
    // are filled in the order counter, date, name, so a token inside an item name stays as it
    // is. A name whose key is taken (by an existing name or an earlier name of the batch), or
    // whose sidecar's key is (its stem and ".quessel.json"), gets " 2", " 3" … before its
    // extension, counting from 2 again for every item. Never fails.
    std::vector<std::string> resolvedFileNames(const std::vector<std::string>& itemNames, std::string_view extension,
                                               const std::unordered_set<std::string>& existingNames,
                                               std::chrono::system_clock::time_point date) const;

    // The same resolution against names that are keys already (exportNameKey of each existing
    // name), as a cache of a folder holds them: the folder's names are never keyed again.
    std::vector<std::string> resolvedFileNamesAgainstKeys(const std::vector<std::string>& itemNames,
                                                          std::string_view extension,
                                                          const std::unordered_set<std::string>& existingKeys,
                                                          std::chrono::system_clock::time_point date) const;

    // The base name of the item at `position` (counting from 1): the pattern with "{counter}",
    // then "{date}" (as `dateText`), then "{name}" filled; no extension, no clash suffix.
    std::string expandedBase(std::size_t position, std::string_view dateText, std::string_view itemName) const;

    // Patterns compare as canonically equivalent text.
    friend bool operator==(const ExportNamingTemplate& a, const ExportNamingTemplate& b);
};

}  // namespace quessel
