#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "app/workspace/persistence/AppSettingsTypes.h"

namespace quessel {

class PreferencesStore;
class SecurityScopedBookmarks;
class TaskOwner;
class TaskRuntime;
template <typename T>
class Task;

// The user's preferences and the export sheet's memory: the text size, the histogram mode,
// the default export size and the long edges of the Medium and Small sizes, the full-size
// export formats, what the export items sheet chose last, and the last export folder with the
// access to it that this run holds; and where the user was: the Open panel's folder and the
// main window's frame.
//
// Every stored preference is read from the preferences store once, when the object is made,
// with a default for a missing value or one of another kind, and written back on every
// assignment, even of an unchanged value. A change signal is emitted only when a value really
// changes. Main thread only; the bookmark work runs on the bookmarks' queue, reached from
// tasks of the runtime.
class AppSettings : public QObject {
    Q_OBJECT

public:
    AppSettings(PreferencesStore& defaults, SecurityScopedBookmarks& bookmarks, TaskRuntime& runtime,
                QObject* parent = nullptr);
    ~AppSettings() override;

    // The format of a full-size export of a camera RAW source ("exportRawFormat").
    RawExportFormat exportRawFormat() const { return exportRawFormat_; }
    void setExportRawFormat(RawExportFormat format);
    // The JPEG quality of a full-size export of a JPEG source ("exportJPEGQuality").
    JPEGQualityTier exportJPEGQuality() const { return exportJPEGQuality_; }
    void setExportJPEGQuality(JPEGQualityTier tier);

    // What the export items sheet chose last ("exportLast…"); it reopens with these once
    // exportLastFormat is set. Stored as given, neither checked nor clamped.
    std::optional<CustomExportOptions::Format> exportLastFormat() const { return exportLastFormat_; }
    void setExportLastFormat(std::optional<CustomExportOptions::Format> format);
    const std::string& exportLastSizeChoice() const { return exportLastSizeChoice_; }
    void setExportLastSizeChoice(std::string choice);
    std::int64_t exportLastLongEdge() const { return exportLastLongEdge_; }
    void setExportLastLongEdge(std::int64_t pixels);
    double exportLastJPEGQuality() const { return exportLastJPEGQuality_; }
    void setExportLastJPEGQuality(double percent);
    const std::string& exportLastNamingPattern() const { return exportLastNamingPattern_; }
    void setExportLastNamingPattern(std::string pattern);
    const std::string& exportLastDateFormat() const { return exportLastDateFormat_; }
    void setExportLastDateFormat(std::string format);
    std::int64_t exportLastCounterWidth() const { return exportLastCounterWidth_; }
    void setExportLastCounterWidth(std::int64_t width);

    // The preferences store itself, for views that keep typed values of their own in it (the
    // inspector's section states).
    PreferencesStore& defaults() const { return defaults_; }

    TextSizeStep textSize() const { return textSize_; }
    void setTextSize(TextSizeStep step);
    bool histogramShowsRGB() const { return histogramShowsRGB_; }
    void setHistogramShowsRGB(bool showsRGB);

    ExportSizePreset exportDefaultSize() const { return exportDefaultSize_; }
    void setExportDefaultSize(ExportSizePreset preset);
    std::int64_t exportMediumLongEdge() const { return exportMediumLongEdge_; }
    void setExportMediumLongEdge(std::int64_t pixels);
    std::int64_t exportSmallLongEdge() const { return exportSmallLongEdge_; }
    void setExportSmallLongEdge(std::int64_t pixels);

    // The folder last exported to ("exportLastDestinationPath"). Moving it to another folder
    // ends the access to the writable destination.
    const std::optional<std::filesystem::path>& exportLastDestination() const { return exportLastDestination_; }
    void setExportLastDestination(std::optional<std::filesystem::path> folder);

    // The folder the Open panel for adding sources was last confirmed in
    // ("openPanelLastFolderPath"). Not observed.
    const std::optional<std::filesystem::path>& openPanelLastFolder() const { return openPanelLastFolder_; }
    void setOpenPanelLastFolder(std::filesystem::path folder);

    // The main window's frame when the program last quit ("mainWindowFrameX", "mainWindowFrameY",
    // "mainWindowFrameWidth", "mainWindowFrameHeight"); none before the first quit, or when a
    // part is missing, of another kind or out of range, or the size is not positive. Not observed.
    const std::optional<WindowFrame>& mainWindowFrame() const { return mainWindowFrame_; }
    void setMainWindowFrame(const WindowFrame& frame);

    // The folder this run may export into without asking again: chosen in this run, or
    // restored from its bookmark. Not stored, not observed.
    const std::optional<std::filesystem::path>& writableExportDestination() const { return writableExportDestination_; }
    // True when the bookmark of the folder chosen last could not be made, so it will not be
    // remembered at the next launch. Not stored.
    bool exportDestinationBookmarkFailed() const { return exportDestinationBookmarkFailed_; }

    // The long edge of a preset within 512…16384; nothing for full size (the source's own).
    std::optional<std::int64_t> presetLongEdge(ExportSizePreset preset) const;
    // "Full Size (source resolution)", "Medium (3000 px)", "Small (1600 px)".
    std::string exportSizePresetLabel(ExportSizePreset preset) const;
    // The remembered sheet values once the sheet has recorded a choice, else the defaults
    // made from the preferences.
    ExportSheetInitialState exportSheetInitialState() const;

    // The user chose `folder` for an export: it becomes the writable destination (the access
    // to another folder ends) and the last destination, and its bookmark is made in the
    // background and stored, or exportDestinationBookmarkFailed is set.
    void rememberExportDestination(const std::filesystem::path& folder);
    // Restores the writable destination from the stored bookmark, once per launch: only when
    // the bookmark still names the remembered folder (symbolic links resolved on both sides);
    // an access begun for another folder is ended at once. Await it from a started task.
    Task<void> restoreExportDestinationAccess();
    // Ends the access to the writable destination, if there is one.
    void releaseWritableExportDestination();

Q_SIGNALS:
    void exportRawFormatChanged();
    void exportJPEGQualityChanged();
    void exportLastFormatChanged();
    void exportLastSizeChoiceChanged();
    void exportLastLongEdgeChanged();
    void exportLastJPEGQualityChanged();
    void exportLastNamingPatternChanged();
    void exportLastDateFormatChanged();
    void exportLastCounterWidthChanged();
    void textSizeChanged();
    void histogramShowsRGBChanged();
    void exportDefaultSizeChanged();
    void exportMediumLongEdgeChanged();
    void exportSmallLongEdgeChanged();
    void exportLastDestinationChanged();
    void exportDestinationBookmarkFailedChanged();

private:
    template <class T>
    void assign(T& member, T value, void (AppSettings::*changed)());
    void setExportDestinationBookmarkFailed(bool failed);
    Task<void> storeExportDestinationBookmark(std::filesystem::path folder, std::uint64_t choice);

    PreferencesStore& defaults_;
    SecurityScopedBookmarks& bookmarks_;
    std::unique_ptr<TaskOwner> tasks_;

    RawExportFormat exportRawFormat_ = RawExportFormat::jpegMaximum;
    JPEGQualityTier exportJPEGQuality_ = JPEGQualityTier::high;
    std::optional<CustomExportOptions::Format> exportLastFormat_;
    std::string exportLastSizeChoice_;
    std::int64_t exportLastLongEdge_ = 0;
    double exportLastJPEGQuality_ = 0;
    std::string exportLastNamingPattern_;
    std::string exportLastDateFormat_;
    std::int64_t exportLastCounterWidth_ = 4;
    TextSizeStep textSize_ = TextSizeStep::small;
    bool histogramShowsRGB_ = true;
    ExportSizePreset exportDefaultSize_ = ExportSizePreset::full;
    std::int64_t exportMediumLongEdge_ = 3000;
    std::int64_t exportSmallLongEdge_ = 1600;
    std::optional<std::filesystem::path> exportLastDestination_;
    std::optional<std::filesystem::path> writableExportDestination_;
    std::optional<std::filesystem::path> openPanelLastFolder_;
    std::optional<WindowFrame> mainWindowFrame_;
    bool exportDestinationBookmarkFailed_ = false;
    // Raised by each chosen folder: a bookmark made for an earlier choice is not stored.
    std::uint64_t exportDestinationChoice_ = 0;
};

}  // namespace quessel
