/*
 * Keeps the app's preferences as members in step with a PreferencesStore: the constructor reads
 * them, and the setters update the member, announce a real change and write the value back. Export
 * sizes are stored as given and limited only when read as a preset. The export folder has a path
 * and, apart from it, a started access, which is held in writableExportDestination_ and ended
 * through the bookmarks object. Choosing a folder starts a coroutine that stores its bookmark, and
 * restoreExportDestinationAccess turns the stored bookmark back into access.
 */
#include "app/workspace/persistence/AppSettings.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "app/platform/Tasks.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "app/workspace/persistence/StandardizedPath.h"

namespace quessel {

namespace fs = std::filesystem;

namespace {

namespace keys {
// These texts are the stored form. Changing one makes values saved under the old text read as
// missing, so the constructor's default takes their place.
constexpr const char* exportRawFormat = "exportRawFormat";
constexpr const char* exportJPEGQuality = "exportJPEGQuality";
constexpr const char* exportLastFormat = "exportLastFormat";
constexpr const char* exportLastSizeChoice = "exportLastSizeChoice";
constexpr const char* exportLastLongEdge = "exportLastLongEdge";
constexpr const char* exportLastJPEGQuality = "exportLastJPEGQuality";
constexpr const char* exportLastNamingPattern = "exportLastNamingPattern";
constexpr const char* exportLastDateFormat = "exportLastDateFormat";
constexpr const char* exportLastCounterWidth = "exportLastCounterWidth";
constexpr const char* textSize = "textSize";
constexpr const char* histogramShowsRGB = "histogramShowsRGB";
constexpr const char* exportDefaultSize = "exportDefaultSize";
constexpr const char* exportMediumLongEdge = "exportMediumLongEdge";
constexpr const char* exportSmallLongEdge = "exportSmallLongEdge";
constexpr const char* exportLastDestinationPath = "exportLastDestinationPath";
constexpr const char* exportLastDestinationBookmark = "exportLastDestinationBookmark";
constexpr const char* openPanelLastFolderPath = "openPanelLastFolderPath";
constexpr const char* mainWindowFrameX = "mainWindowFrameX";
constexpr const char* mainWindowFrameY = "mainWindowFrameY";
constexpr const char* mainWindowFrameWidth = "mainWindowFrameWidth";
constexpr const char* mainWindowFrameHeight = "mainWindowFrameHeight";
}  // namespace keys

// The limits apply in presetLongEdge, not in the setters or the constructor, so the members and
// the store may hold values outside them.
constexpr std::int64_t smallestPresetLongEdge = 512;
constexpr std::int64_t largestPresetLongEdge = 16384;

// A stored whole number, `fallback` when it is missing, of another kind or below 1.
std::int64_t positiveIntegerOr(const PreferencesStore& defaults, const char* key, std::int64_t fallback)
{
    // A missing value becomes 0 and so falls under the same test as a stored 0 or negative number:
    // with a fallback of 4, missing, 0 and -3 all give 4, while 1 stays 1.
    const std::int64_t stored = defaults.integer(key).value_or(0);
    return stored < 1 ? fallback : stored;
}

// A stored whole number that fits an int; none when it is missing, of another kind or too large.
std::optional<int> storedInt(const PreferencesStore& defaults, const char* key)
{
    // The range is checked before the cast, so a number too large for an int is refused instead of
    // being cut to a wrong one.
    const std::optional<std::int64_t> stored = defaults.integer(key);
    if (!stored || *stored < std::numeric_limits<int>::min() || *stored > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*stored);
}

// The stored window frame when all four parts are there and its size is positive.
std::optional<WindowFrame> storedWindowFrame(const PreferencesStore& defaults)
{
    // The position may be negative, as on a screen to the left of the main one; only width and
    // height must be at least 1. One missing part discards the whole frame, so stored and default
    // parts are never mixed.
    const std::optional<int> x = storedInt(defaults, keys::mainWindowFrameX);
    const std::optional<int> y = storedInt(defaults, keys::mainWindowFrameY);
    const std::optional<int> width = storedInt(defaults, keys::mainWindowFrameWidth);
    const std::optional<int> height = storedInt(defaults, keys::mainWindowFrameHeight);
    if (!x || !y || !width || !height || *width < 1 || *height < 1)
        return std::nullopt;
    return WindowFrame{*x, *y, *width, *height};
}

template <class Enum>
std::optional<Enum> storedCase(const PreferencesStore& defaults, const char* key)
{
    // Text that names no known case reads as none, just like a missing key, and the caller picks
    // the default.
    auto text = defaults.string(key);
    return text ? brisane::fromString<Enum>(*text) : std::nullopt;
}

template <class Enum>
void storeCase(PreferencesStore& defaults, const char* key, Enum value)
{
    // Written with toString and read with fromString, so the two must agree for a value to survive
    // a restart.
    defaults.set(key, std::string(toString(value)));
}

}  // namespace

AppSettings::AppSettings(PreferencesStore& defaults, SecurityScopedBookmarks& bookmarks, TaskRuntime& runtime,
                         QObject* parent)
    : QObject(parent)
    , defaults_(defaults)
    , bookmarks_(bookmarks)
    , tasks_(std::make_unique<TaskOwner>(runtime))
{
    // Members are set directly here, without signals or writes to the store. Only the exact text
    // "tiff16" selects TIFF; a missing or unknown text gives the JPEG format. toString must
    // therefore yield that same text for setExportRawFormat's value to be read back.
    exportRawFormat_ = defaults_.string(keys::exportRawFormat) == "tiff16" ? RawExportFormat::tiff16
                                                                            : RawExportFormat::jpegMaximum;
    exportJPEGQuality_ = defaults_.string(keys::exportJPEGQuality) == "maximum" ? JPEGQualityTier::maximum
                                                                                : JPEGQualityTier::high;
    // Has no default on purpose of the later check: none tells exportSheetInitialState that no
    // sheet choices are remembered, and the plain fallbacks of the other exportLast members then
    // go unused.
    exportLastFormat_ = storedCase<CustomExportOptions::Format>(defaults_, keys::exportLastFormat);
    exportLastSizeChoice_ = defaults_.string(keys::exportLastSizeChoice).value_or("");
    exportLastLongEdge_ = defaults_.integer(keys::exportLastLongEdge).value_or(0);
    exportLastJPEGQuality_ = defaults_.number(keys::exportLastJPEGQuality).value_or(0);
    exportLastNamingPattern_ = defaults_.string(keys::exportLastNamingPattern).value_or("");
    exportLastDateFormat_ = defaults_.string(keys::exportLastDateFormat).value_or("");
    exportLastCounterWidth_ = positiveIntegerOr(defaults_, keys::exportLastCounterWidth, 4);
    textSize_ = storedCase<TextSizeStep>(defaults_, keys::textSize).value_or(TextSizeStep::small);
    histogramShowsRGB_ = defaults_.flag(keys::histogramShowsRGB).value_or(true);
    const auto defaultSize = defaults_.string(keys::exportDefaultSize);
    exportDefaultSize_ = defaultSize == "medium"  ? ExportSizePreset::medium
                         : defaultSize == "small" ? ExportSizePreset::small
                                                  : ExportSizePreset::full;
    // Only values below 1 are replaced. A stored 100 is kept as 100 here and becomes 512 when
    // presetLongEdge reads it.
    exportMediumLongEdge_ = positiveIntegerOr(defaults_, keys::exportMediumLongEdge, 3000);
    exportSmallLongEdge_ = positiveIntegerOr(defaults_, keys::exportSmallLongEdge, 1600);
    // Through the setter, so the path is written back as the folder now reads (or removed).
    std::optional<fs::path> lastDestination;
    // An empty stored path counts as no folder.
    if (auto path = defaults_.string(keys::exportLastDestinationPath); path && !path->empty())
        lastDestination = fs::path(*path);
    // No access has been started yet, so the setter's release step does nothing here.
    setExportLastDestination(std::move(lastDestination));
    if (auto path = defaults_.string(keys::openPanelLastFolderPath); path && !path->empty())
        openPanelLastFolder_ = fs::path(*path);
    mainWindowFrame_ = storedWindowFrame(defaults_);
}

// Defined after the includes because destroying the unique_ptr needs the complete TaskOwner type.
AppSettings::~AppSettings() = default;

// An equal value is stored without a signal; a different one is stored, then announced.
template <class T>
void AppSettings::assign(T& member, T value, void (AppSettings::*changed)())
{
    // Compared before the move, which may leave `value` empty. The signal goes out before the
    // calling setter writes to the store, so a directly connected slot sees the new member but
    // still the old stored value.
    const bool differs = !(member == value);
    member = std::move(value);
    if (differs)
        Q_EMIT(this->*changed)();
}

void AppSettings::setExportRawFormat(RawExportFormat format)
{
    assign(exportRawFormat_, format, &AppSettings::exportRawFormatChanged);
    storeCase(defaults_, keys::exportRawFormat, format);
}

void AppSettings::setExportJPEGQuality(JPEGQualityTier tier)
{
    assign(exportJPEGQuality_, tier, &AppSettings::exportJPEGQualityChanged);
    storeCase(defaults_, keys::exportJPEGQuality, tier);
}

void AppSettings::setExportLastFormat(std::optional<CustomExportOptions::Format> format)
{
    assign(exportLastFormat_, format, &AppSettings::exportLastFormatChanged);
    // Removing the key makes the next start read none again, so the export sheet goes back to the
    // general defaults.
    if (format)
        storeCase(defaults_, keys::exportLastFormat, *format);
    else
        defaults_.remove(keys::exportLastFormat);
}

void AppSettings::setExportLastSizeChoice(std::string choice)
{
    assign(exportLastSizeChoice_, std::move(choice), &AppSettings::exportLastSizeChoiceChanged);
    // Stored from the member, because `choice` has been moved from by now.
    defaults_.set(keys::exportLastSizeChoice, exportLastSizeChoice_);
}

void AppSettings::setExportLastLongEdge(std::int64_t pixels)
{
    assign(exportLastLongEdge_, pixels, &AppSettings::exportLastLongEdgeChanged);
    defaults_.set(keys::exportLastLongEdge, pixels);
}

void AppSettings::setExportLastJPEGQuality(double percent)
{
    assign(exportLastJPEGQuality_, percent, &AppSettings::exportLastJPEGQualityChanged);
    defaults_.set(keys::exportLastJPEGQuality, percent);
}

void AppSettings::setExportLastNamingPattern(std::string pattern)
{
    assign(exportLastNamingPattern_, std::move(pattern), &AppSettings::exportLastNamingPatternChanged);
    defaults_.set(keys::exportLastNamingPattern, exportLastNamingPattern_);
}

void AppSettings::setExportLastDateFormat(std::string format)
{
    assign(exportLastDateFormat_, std::move(format), &AppSettings::exportLastDateFormatChanged);
    defaults_.set(keys::exportLastDateFormat, exportLastDateFormat_);
}

void AppSettings::setExportLastCounterWidth(std::int64_t width)
{
    assign(exportLastCounterWidth_, width, &AppSettings::exportLastCounterWidthChanged);
    // Written unchecked: a width of 0 stays 0 for this run but reads back as 4 at the next start.
    defaults_.set(keys::exportLastCounterWidth, width);
}

void AppSettings::setTextSize(TextSizeStep step)
{
    assign(textSize_, step, &AppSettings::textSizeChanged);
    storeCase(defaults_, keys::textSize, step);
}

void AppSettings::setHistogramShowsRGB(bool showsRGB)
{
    assign(histogramShowsRGB_, showsRGB, &AppSettings::histogramShowsRGBChanged);
    defaults_.set(keys::histogramShowsRGB, showsRGB);
}

void AppSettings::setExportDefaultSize(ExportSizePreset preset)
{
    assign(exportDefaultSize_, preset, &AppSettings::exportDefaultSizeChanged);
    storeCase(defaults_, keys::exportDefaultSize, preset);
}

void AppSettings::setExportMediumLongEdge(std::int64_t pixels)
{
    assign(exportMediumLongEdge_, pixels, &AppSettings::exportMediumLongEdgeChanged);
    // Stored as given; the preset limits apply on reading, so the getter path and not this setter
    // decides the size used.
    defaults_.set(keys::exportMediumLongEdge, pixels);
}

void AppSettings::setExportSmallLongEdge(std::int64_t pixels)
{
    assign(exportSmallLongEdge_, pixels, &AppSettings::exportSmallLongEdgeChanged);
    defaults_.set(keys::exportSmallLongEdge, pixels);
}

void AppSettings::setExportLastDestination(std::optional<fs::path> folder)
{
    assign(exportLastDestination_, std::move(folder), &AppSettings::exportLastDestinationChanged);
    if (exportLastDestination_)
        defaults_.set(keys::exportLastDestinationPath, exportLastDestination_->string());
    else
        defaults_.remove(keys::exportLastDestinationPath);
    // Access to a different earlier folder ends as soon as the destination changes. Spellings that
    // standardize to the same path keep it, and so does clearing the destination to none.
    if (exportLastDestination_ && writableExportDestination_ &&
        standardizedPath(*exportLastDestination_) != standardizedPath(*writableExportDestination_))
        releaseWritableExportDestination();
}

void AppSettings::setOpenPanelLastFolder(fs::path folder)
{
    // No signal is sent for this folder, even when it changes.
    openPanelLastFolder_ = std::move(folder);
    defaults_.set(keys::openPanelLastFolderPath, openPanelLastFolder_->string());
}

void AppSettings::setMainWindowFrame(const WindowFrame& frame)
{
    // Stored without a signal. The four parts are separate keys, and storedWindowFrame needs all
    // of them to restore the frame.
    mainWindowFrame_ = frame;
    defaults_.set(keys::mainWindowFrameX, std::int64_t{frame.x});
    defaults_.set(keys::mainWindowFrameY, std::int64_t{frame.y});
    defaults_.set(keys::mainWindowFrameWidth, std::int64_t{frame.width});
    defaults_.set(keys::mainWindowFrameHeight, std::int64_t{frame.height});
}

void AppSettings::setExportDestinationBookmarkFailed(bool failed)
{
    // Not written to the store, so the failure is forgotten when the app closes.
    assign(exportDestinationBookmarkFailed_, failed, &AppSettings::exportDestinationBookmarkFailedChanged);
}

std::optional<std::int64_t> AppSettings::presetLongEdge(ExportSizePreset preset) const
{
    switch (preset) {
    case ExportSizePreset::full: return std::nullopt;
    case ExportSizePreset::medium:
        // Limits a size at the moment of use: 300 gives 512, 3000 stays 3000 and 20000 gives
        // 16384.
        return std::clamp(exportMediumLongEdge_, smallestPresetLongEdge, largestPresetLongEdge);
    case ExportSizePreset::small:
        return std::clamp(exportSmallLongEdge_, smallestPresetLongEdge, largestPresetLongEdge);
    }
    return std::nullopt;
}

std::string AppSettings::exportSizePresetLabel(ExportSizePreset preset) const
{
    // Uses the limited size, so the label shows the pixels presetLongEdge returns: a stored 300
    // reads "Small (512 px)".
    const auto pixels = [&] { return " (" + std::to_string(presetLongEdge(preset).value_or(0)) + " px)"; };
    switch (preset) {
    case ExportSizePreset::full: return "Full Size (source resolution)";
    case ExportSizePreset::medium: return "Medium" + pixels();
    case ExportSizePreset::small: return "Small" + pixels();
    }
    return {};
}

ExportSheetInitialState AppSettings::exportSheetInitialState() const
{
    // A remembered format stands for the whole set: all seven values then come from the last
    // sheet, and none is filled in from the general defaults.
    if (exportLastFormat_) {
        return {
            .format = *exportLastFormat_,
            .sizeChoiceRaw = exportLastSizeChoice_,
            .longEdge = exportLastLongEdge_,
            .quality = exportLastJPEGQuality_,
            .pattern = exportLastNamingPattern_,
            .dateFormatRaw = exportLastDateFormat_,
            .counterWidth = exportLastCounterWidth_,
        };
    }
    // Without a remembered sheet the state is built from the general settings. With the small
    // preset at 1600 and high JPEG quality, the sheet opens with "small", 1600 and 92. The full
    // preset has no long edge, so it gives "original" and 0.
    const char* sizeChoice = exportDefaultSize_ == ExportSizePreset::medium  ? "medium"
                             : exportDefaultSize_ == ExportSizePreset::small ? "small"
                                                                             : "original";
    return {
        .format = exportRawFormat_ == RawExportFormat::tiff16 ? CustomExportOptions::Format::tiff16
                                                              : CustomExportOptions::Format::jpeg,
        .sizeChoiceRaw = sizeChoice,
        .longEdge = presetLongEdge(exportDefaultSize_).value_or(0),
        .quality = exportJPEGQuality_ == JPEGQualityTier::maximum ? 100.0 : 92.0,
        .pattern = "{name}_positive",
        .dateFormatRaw = "hyphens",
        .counterWidth = 4,
    };
}

void AppSettings::releaseWritableExportDestination()
{
    if (!writableExportDestination_)
        return;
    // The folder is moved out and the member reset before the call, so the member no longer names
    // a folder whose access is ending, and a second release finds nothing to end.
    const fs::path folder = std::move(*writableExportDestination_);
    writableExportDestination_.reset();
    bookmarks_.endAccess(folder);  // queued: returns at once
}

void AppSettings::rememberExportDestination(const fs::path& folder)
{
    // The same folder, however it is spelled, keeps the destination whose access was started:
    // accesses are ended by the path they were started for.
    if (writableExportDestination_ && standardizedPath(*writableExportDestination_) != standardizedPath(folder))
        releaseWritableExportDestination();
    // Still set only when the same folder was chosen again; the path its access was started with
    // then stays.
    if (!writableExportDestination_)
        writableExportDestination_ = folder;
    // Runs after the writable folder is settled, so the setter finds both paths equal and doesn't
    // release it. The stored path takes the new spelling, even where the writable one keeps the
    // old.
    setExportLastDestination(folder);
    (void)tasks_->start(storeExportDestinationBookmark(folder, ++exportDestinationChoice_));  // runs on by itself
}

// The bookmark of a chosen folder, made on the bookmarks' queue. A result that comes back
// after another folder was chosen is dropped: only the latest choice decides what is stored
// and whether the failure shows.
Task<void> AppSettings::storeExportDestinationBookmark(fs::path folder, std::uint64_t choice)
{
    // The work runs on a worker, so it captures a copy of the folder and a reference to the
    // bookmarks object instead of `this`. The coroutine takes `folder` by value for a like reason:
    // the caller's reference may be gone by the time it resumes.
    auto mint = [&bookmarks = bookmarks_, folder] { return bookmarks.mint(folder, false); };
    const std::optional<SecurityScopedBookmarks::Bookmark> bookmark =
        co_await onWorker(WorkerLane::interactive, std::move(mint));
    // If A is chosen as number 1 and B as number 2 before A's bookmark is ready, A resumes with 1
    // against 2 and stops, whether it succeeded or failed.
    if (choice != exportDestinationChoice_)
        co_return;
    if (!bookmark) {
        setExportDestinationBookmarkFailed(true);  // the stored bookmark stays as it was
        co_return;
    }
    setExportDestinationBookmarkFailed(false);
    defaults_.set(keys::exportLastDestinationBookmark, PreferenceBytes(bookmark->begin(), bookmark->end()));
}

Task<void> AppSettings::restoreExportDestinationAccess()
{
    // A folder that already has access, such as one just chosen, is left alone.
    if (writableExportDestination_)
        co_return;
    const std::optional<PreferenceBytes> stored = defaults_.bytes(keys::exportLastDestinationBookmark);
    if (!stored)
        co_return;
    // The stored bytes are copied into the closure, so the worker doesn't touch the preferences
    // store.
    auto resolve = [&bookmarks = bookmarks_, data = SecurityScopedBookmarks::Bookmark(stored->begin(), stored->end())] {
        return bookmarks.resolveAndBeginAccess(data, false);
    };
    const std::optional<SecurityScopedBookmarks::ResolvedAccess> resolved =
        co_await onWorker(WorkerLane::interactive, std::move(resolve));
    // A bookmark that can't be resolved leaves the stored bookmark and path as they are, and no
    // failure flag is set.
    if (!resolved)
        co_return;
    // Read only now: a folder chosen while the bookmark resolved has rewritten the path.
    if (auto path = defaults_.string(keys::exportLastDestinationPath)) {
        // Links are resolved on both sides because a bookmark may give the real location while the
        // stored path goes through a link, as /tmp and /private/tmp do on macOS.
        if (standardizedPathWithLinksResolved(resolved->url) != standardizedPathWithLinksResolved(fs::path(*path))) {
            // Resolving has already begun the access, so dropping the result must end it here.
            // With no stored path there is nothing to compare, and the access is kept.
            bookmarks_.endAccess(resolved->url);
            co_return;
        }
    }
    writableExportDestination_ = resolved->url;
    // Stores the bookmark that came back with the access, which need not equal the one read above.
    defaults_.set(keys::exportLastDestinationBookmark,
                  PreferenceBytes(resolved->bookmark.begin(), resolved->bookmark.end()));
}

}  // namespace quessel
