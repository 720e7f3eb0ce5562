/*
 * Turns a naming pattern and a list of item names into file names that clash neither with a
 * folder's files nor with each other. Each name is expanded from the pattern, reduced to a
 * comparison key, and tested with its sidecar's key against the folder's keys and those the batch
 * has already taken; a clash adds a number. Keys serve only for comparing, so the names returned
 * keep their own case and spelling.
 */
#include "app/workspace/export/ExportNamingTemplate.h"

#include <QString>

#include <algorithm>
#include <ctime>
#include <unordered_map>

#include "Brisane/io/RecipeSidecar.h"

namespace quessel {

namespace {

bool isAscii(std::string_view text)
{
    // The cast matters where char is signed: a byte of 0x80 or above would be negative there and
    // pass as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

QString canonicalComposition(std::string_view text)
{
    // The size is passed because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).normalized(QString::NormalizationForm_C);
}

// Every occurrence of `token` replaced by `text`, left to right; the inserted text is not
// searched again.
std::string replacingEvery(std::string_view source, std::string_view token, std::string_view text)
{
    std::string result;
    std::size_t from = 0;
    // The token must not be empty: find would then match at `from` itself, and the loop would
    // never advance.
    for (std::size_t at = source.find(token); at != std::string_view::npos; at = source.find(token, from)) {
        result.append(source.substr(from, at - from));
        result.append(text);
        from = at + token.size();
    }
    result.append(source.substr(from));
    return result;
}

std::string counterText(std::size_t position, std::int64_t width)
{
    std::string digits = std::to_string(position);
    // The cap keeps a huge width from asking for a huge string. The width must not be negative, as
    // the cast would make it enormous. Position 7 at width 4 gives "0007", while 12345 keeps its
    // five digits.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(width, 64));
    if (digits.size() < wanted)
        digits.insert(0, wanted - digits.size(), '0');
    return digits;
}

std::string twoDigits(int value)
{
    return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

std::string yearText(int year)
{
    std::string digits = std::to_string(year < 0 ? -year : year);
    // The sign is left out of the padding, so year -5 becomes "-0005".
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    return year < 0 ? "-" + digits : digits;
}

}  // namespace

std::string exportNameKey(std::string_view name)
{
    // ASCII text is already in canonical composition and only A to Z change in lower case, so this
    // shortcut gives the same key as the Unicode path below.
    if (isAscii(name)) {
        std::string key(name);
        std::transform(key.begin(), key.end(), key.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        return key;
    }
    return canonicalComposition(name).toLower().toStdString();
}

std::string exportDateString(ExportDateFormat format, std::chrono::system_clock::time_point moment)
{
    // These values stand if localtime_r fails.
    int year = 1970;
    int month = 1;
    int day = 1;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    ::tzset();  // the user's zone now, not the one the process started with
    std::tm local{};
    if (::localtime_r(&seconds, &local) != nullptr) {
        // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
        year = local.tm_year + 1900;
        month = local.tm_mon + 1;
        day = local.tm_mday;
    }
    const std::string separator = format == ExportDateFormat::isoHyphens    ? "-"
                                  : format == ExportDateFormat::underscores ? "_"
                                                                            : "";
    return yearText(year) + separator + twoDigits(month) + separator + twoDigits(day);
}

std::vector<std::string> ExportNamingTemplate::resolvedFileNames(const std::vector<std::string>& itemNames,
                                                                 std::string_view extension,
                                                                 const std::unordered_set<std::string>& existingNames,
                                                                 std::chrono::system_clock::time_point date) const
{
    // Returning here avoids keying the whole folder for an empty batch.
    if (itemNames.empty())
        return {};
    std::unordered_set<std::string> existingKeys;
    existingKeys.reserve(existingNames.size());
    for (const std::string& existing : existingNames)
        existingKeys.insert(exportNameKey(existing));
    return resolvedFileNamesAgainstKeys(itemNames, extension, existingKeys, date);
}

std::string ExportNamingTemplate::expandedBase(std::size_t position, std::string_view dateText,
                                               std::string_view itemName) const
{
    // Raising the width to at least 1 also keeps a negative one away from the unsigned cast in
    // counterText.
    std::string base = replacingEvery(pattern, "{counter}", counterText(position, std::max<std::int64_t>(counterWidth, 1)));
    base = replacingEvery(base, "{date}", dateText);
    return replacingEvery(base, "{name}", itemName);
}

std::vector<std::string> ExportNamingTemplate::resolvedFileNamesAgainstKeys(
    const std::vector<std::string>& itemNames, std::string_view extension,
    const std::unordered_set<std::string>& existingKeys, std::chrono::system_clock::time_point date) const
{
    std::vector<std::string> names;
    if (itemNames.empty())
        return names;
    names.reserve(itemNames.size());

    // The batch's own keys beside the folder's, which are only read.
    std::unordered_set<std::string> batchKeys;
    batchKeys.reserve(itemNames.size());
    auto isTaken = [&](const std::string& key) { return existingKeys.contains(key) || batchKeys.contains(key); };
    // A name is free only while its sidecar's name is free too.
    auto sidecarKey = [](const std::string& stem) { return exportNameKey(stem + std::string(brisane::recipeSidecarSuffix)); };

    // Computed once, so a batch that runs past midnight still carries one date.
    const std::string dateText = exportDateString(dateFormat, date);
    const std::string dotExtension = "." + std::string(extension);
    // The numbers found taken for a base by earlier items stay taken (keys are only added), so
    // a later item with the same base resumes its search where the earlier one stopped.
    std::unordered_map<std::string, long long> firstNumberToTry;

    for (std::size_t index = 0; index < itemNames.size(); ++index) {
        const std::string base = expandedBase(index + 1, dateText, itemNames[index]);
        std::string candidate = base + dotExtension;
        std::string key = exportNameKey(candidate);
        std::string sidecar = sidecarKey(base);
        // The sidecar's key does not depend on the extension, so a leftover sidecar of "a" pushes
        // "a.jpg" to "a 2.jpg" even when no "a.jpg" exists.
        if (isTaken(key) || isTaken(sidecar)) {
            // try_emplace keeps a number already stored for this base, and the reference lets the
            // loop write its progress back. With three items whose base is "a" and an empty
            // folder, the first takes "a", the second stops at 2, and the third starts at 2, finds
            // it taken and stops at 3.
            long long& number = firstNumberToTry.try_emplace(base, 2).first->second;
            for (;; ++number) {
                const std::string stem = base + " " + std::to_string(number);
                candidate = stem + dotExtension;
                key = exportNameKey(candidate);
                sidecar = sidecarKey(stem);
                if (!isTaken(key) && !isTaken(sidecar))
                    break;
            }
        }
        // Whichever way the name was found, key, sidecar and candidate belong to the same free
        // name here. Both keys must be recorded before the next item is tried, or two items could
        // share a file or a sidecar.
        batchKeys.insert(std::move(key));
        batchKeys.insert(std::move(sidecar));
        names.push_back(std::move(candidate));
    }
    return names;
}

bool operator==(const ExportNamingTemplate& a, const ExportNamingTemplate& b)
{
    // The patterns are normalized only when their bytes differ. Case still counts here, unlike in
    // exportNameKey.
    return a.dateFormat == b.dateFormat && a.counterWidth == b.counterWidth
           && (a.pattern == b.pattern || canonicalComposition(a.pattern) == canonicalComposition(b.pattern));
}

}  // namespace quessel
