/*
 * Builds and writes the JSON record that sits beside an exported image, and clears away one that
 * no longer fits. A write first notes which export the sidecar on disk describes, then builds the
 * record from the recipe, turns it into text and replaces the file atomically. That note decides
 * what follows: a warning if the replaced record named another export, a removal if the write
 * failed and the old record names this one.
 */
#include "Brisane/io/RecipeSidecar.h"

#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <iterator>

#include "Brisane/platform/AtomicFile.h"
#include "Brisane/platform/Json.h"
#include "Brisane/platform/Logging.h"

namespace brisane {

namespace fs = std::filesystem;

RecipeSidecar RecipeSidecar::make(const SidecarRecipe& recipe, const fs::path& sourceURL, const fs::path& exportedURL,
                                  std::string outputColorProfile, std::chrono::system_clock::time_point now)
{
    RecipeSidecar sidecar;
    // An unset encoder gives an empty JSON object; an exception from a set one leaves this
    // function before any record is returned.
    sidecar.recipe = recipe.encodeRecipe ? recipe.encodeRecipe() : JsonValue::object();
    sidecar.renderedWithAlgorithmVersion = recipe.algorithmVersion;
    sidecar.resolvedInputSource = recipe.resolvedInputSource;
    sidecar.conversionAnalysisVersion = recipe.analysisVersion;
    if (recipe.conversionStage == ConversionStage::logDensity)
        sidecar.filmTypeDetection = recipe.filmTypeDetection;
    // An unset profile passes this test too, since an empty optional differs from every value; it
    // is copied as empty and toJson then leaves its key out.
    if (recipe.conversionProfile != QSConversionProfile::neutral)
        sidecar.conversionProfile = recipe.conversionProfile;
    sidecar.conversionProfileVersion = recipe.conversionProfileVersion;
    sidecar.sourcePath = sourceURL.string();
    sidecar.sourceFileName = sourceURL.filename().string();
    sidecar.exportFileName = exportedURL.filename().string();
    sidecar.outputColorProfile = std::move(outputColorProfile);
    sidecar.exportedAt = iso8601Timestamp(now);
    return sidecar;
}

JsonValue RecipeSidecar::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("sidecarVersion", sidecarVersion);
    object.set("recipe", recipe);
    object.set("renderedWithAlgorithmVersion", renderedWithAlgorithmVersion);
    // The enum is written by its text name, so presence is tested by hand; when unset, the key is
    // absent rather than null.
    if (resolvedInputSource)
        object.set("resolvedInputSource", toString(*resolvedInputSource));
    object.setIfPresent("conversionAnalysisVersion", conversionAnalysisVersion);
    object.setIfPresent("filmTypeDetection", filmTypeDetection);
    if (conversionProfile)
        object.set("conversionProfile", toString(*conversionProfile));
    object.setIfPresent("conversionProfileVersion", conversionProfileVersion);
    object.set("sourcePath", sourcePath);
    object.set("sourceFileName", sourceFileName);
    object.set("exportFileName", exportFileName);
    object.set("outputColorProfile", outputColorProfile);
    object.set("exportedAt", exportedAt);
    return object;
}

std::string RecipeSidecar::encode() const
{
    return writeJson(toJson(), JsonKeyOrder::caseInsensitiveNumeric, JsonLayout::pretty);
}

fs::path recipeSidecarPath(const fs::path& exportedURL)
{
    fs::path sidecar = exportedURL;
    // Only the last extension goes: scan.v2.tif becomes scan.v2, then scan.v2.quessel.json. The
    // suffix is added with +=, because /= would make it a separate path component. scan.tif and
    // scan.jpg share one sidecar name, so the functions below compare the export name stored
    // inside.
    sidecar.replace_extension();
    sidecar += std::string(recipeSidecarSuffix);
    return sidecar;
}

std::string iso8601Timestamp(std::chrono::system_clock::time_point moment)
{
    std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // With a four-digit year the text takes 20 characters and a terminating zero, 21 of the 32
    // bytes.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

namespace {

// The export file the sidecar now at `path` describes, when it can be read. Only a regular
// file is read: a link to a pipe or a device would block the export queue.
std::optional<std::string> describedExport(const fs::path& path)
{
    // stat follows links, so a link to a regular file is read and a dangling one gives nullopt.
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // Text that does not parse, a missing key and a name that is not a string all end in the same
    // nullopt.
    try {
        std::ifstream in(path, std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), {}};
        const JsonValue document = parseJson(text);
        const JsonValue* name = document.find("exportFileName");
        if (name && name->isString())
            return name->stringValue();
    } catch (...) {
    }
    return std::nullopt;
}

// lstat looks at the link itself, so a dangling link counts as a sidecar here although
// describedExport gets nothing from it. Directories, pipes and devices do not count.
bool isFileOrLink(const fs::path& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode));
}

}  // namespace

void writeRecipeSidecar(const SidecarRecipe& recipe, const fs::path& sourceURL, const fs::path& exportedURL,
                        const std::string& outputColorProfile)
{
    auto log = logger(applicationLogSubsystem, "export");
    const fs::path sidecarPath = recipeSidecarPath(exportedURL);
    const std::string exportName = exportedURL.filename().string();
    const bool hadSidecar = isFileOrLink(sidecarPath);
    // Has to be read before the write, which replaces the record.
    const std::optional<std::string> previous = hadSidecar ? describedExport(sidecarPath) : std::nullopt;
    std::string failure;
    try {
        RecipeSidecar sidecar =
            RecipeSidecar::make(recipe, sourceURL, exportedURL, outputColorProfile, std::chrono::system_clock::now());
        // The text is complete before the write starts, so a value that JSON cannot hold throws
        // while the earlier file is still untouched.
        atomicfile::writeFileAtomically(sidecarPath, sidecar.encode());
        // An empty previous differs from every name, so replacing an unreadable record is logged
        // too. Writing for scan.jpg over the record of scan.tif warns; exporting scan.tif again
        // does not.
        if (hadSidecar && previous != exportName)
            log->warn("Replaced sidecar {} that described {} with the one of {}", sidecarPath.string(),
                      previous ? *previous : std::string("an unreadable record"), exportName);
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    log->error("Could not write sidecar {} for {}: {}", sidecarPath.string(), exportName, failure);
    // An unreadable earlier record left previous empty, which equals no name, so that file stays.
    if (previous == exportName)
        removeEarlierRecipeSidecar(exportedURL);
}

void removeEarlierRecipeSidecar(const fs::path& exportedURL)
{
    // The image beside it is new: a sidecar that names it describes the image it replaced.
    const fs::path sidecarPath = recipeSidecarPath(exportedURL);
    const std::string exportName = exportedURL.filename().string();
    if (!isFileOrLink(sidecarPath) || describedExport(sidecarPath) != exportName)
        return;
    // If the sidecar is a link, unlink takes away the link and leaves its target.
    auto log = logger(applicationLogSubsystem, "export");
    if (::unlink(sidecarPath.c_str()) == 0)
        log->warn("Removed the earlier sidecar {} so that it does not describe {}", sidecarPath.string(), exportName);
    else
        log->error("Could not remove the earlier sidecar {}", sidecarPath.string());
}

}  // namespace brisane
