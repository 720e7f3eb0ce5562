#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Brisane/model/ConversionStage.h"
#include "Brisane/model/QSConversionProfile.h"
#include "Brisane/model/QSInputSource.h"
#include "Brisane/platform/JsonValue.h"

namespace brisane {

// What an export is told of the recipe its image was rendered from, for the sidecar: the
// recipe's own JSON (with the members it carries from newer versions) and the values the
// sidecar repeats beside it. The recipe's owner fills it from the recipe.
struct SidecarRecipe {
    // Encodes the recipe as its own JSON; may throw (then no sidecar is written).
    std::function<JsonValue()> encodeRecipe;
    // The recipe model's current algorithm version.
    std::string algorithmVersion = "log-density-v4";
    ConversionStage conversionStage = ConversionStage::logDensity;
    std::optional<QSInputSource> resolvedInputSource;
    std::optional<std::string> analysisVersion;
    std::optional<JsonValue> filmTypeDetection;  // the detection's own JSON
    std::optional<QSConversionProfile> conversionProfile;
    std::optional<std::string> conversionProfileVersion;
};

// The JSON record written beside every exported positive: how the image was made, where
// its source was and what the export is called. Nothing reads it back; it travels with the
// image for the user.
struct RecipeSidecar {
    static constexpr int currentVersion = 2;

    int sidecarVersion = currentVersion;
    JsonValue recipe;
    std::string renderedWithAlgorithmVersion;
    std::optional<QSInputSource> resolvedInputSource;
    std::optional<std::string> conversionAnalysisVersion;
    std::optional<JsonValue> filmTypeDetection;  // only with the log-density stage
    std::optional<QSConversionProfile> conversionProfile;  // never `neutral`
    std::optional<std::string> conversionProfileVersion;
    std::string sourcePath;
    std::string sourceFileName;
    std::string exportFileName;
    std::string outputColorProfile;
    std::string exportedAt;  // ISO 8601 in UTC to the second: 2026-03-14T09:26:53Z

    // Builds the record; throws what the recipe's encoder throws.
    static RecipeSidecar make(const SidecarRecipe& recipe, const std::filesystem::path& sourceURL,
                              const std::filesystem::path& exportedURL, std::string outputColorProfile,
                              std::chrono::system_clock::time_point now);

    JsonValue toJson() const;
    // The file's text: pretty-printed, keys sorted at every level without regard to case
    // and with digit runs read as numbers, "/" escaped, no newline after the last brace.
    // Throws JsonError for a value that cannot be written (a number that is not finite).
    std::string encode() const;

    friend bool operator==(const RecipeSidecar&, const RecipeSidecar&) = default;
};

// What follows the export's stem in its sidecar's name.
inline constexpr std::string_view recipeSidecarSuffix = ".quessel.json";

// The sidecar's name beside an exported file: the export's name with its extension (after
// the last dot) replaced by "quessel.json" (scan_positive.jpg → scan_positive.quessel.json,
// scan → scan.quessel.json).
std::filesystem::path recipeSidecarPath(const std::filesystem::path& exportedURL);

// "2026-03-14T09:26:53Z".
std::string iso8601Timestamp(std::chrono::system_clock::time_point moment);

// Writes the sidecar of an installed export atomically, replacing any sidecar of that name.
// Never throws and reports nothing to its caller. When the new one cannot be built or written
// an earlier sidecar of that name is left as it was, unless it described the very file this
// export put in place (it would then describe the new image wrongly): that one is removed.
// Failures, and the replacement of a sidecar that described a different file, are logged
// under the application's "export" category.
void writeRecipeSidecar(const SidecarRecipe& recipe, const std::filesystem::path& sourceURL,
                        const std::filesystem::path& exportedURL, const std::string& outputColorProfile);

// Removes a sidecar left beside a newly installed export that has no recipe of its own, when
// it described a file of the export's name (the image it described was just replaced); a
// sidecar of another export sharing the name (scan_positive.tif's beside a new
// scan_positive.jpg) stays. Never throws; logs under "export".
void removeEarlierRecipeSidecar(const std::filesystem::path& exportedURL);

}  // namespace brisane
