#pragma once

#include <QPointer>
#include <QWidget>

#include "app/workspace/ports/ModelHost.h"

namespace quessel {

class AppSettings;

// The model's host in the running program: alerts are modal message boxes over the main
// window, opened without a nested event loop and answered when closed (a tooltip on every
// button that has one); the open panel is Qt's own file dialog, so that files and folders can
// be chosen together, showing only the files of the kinds it allows; the export panels open in
// the Pictures folder when nothing else is remembered (the home folder without one); the
// clipboard is the system's; revealing shows the files in the file manager (its D-Bus ShowItems
// call, else the folder is opened); a file is handed to its default application only when the
// desktop's records name one for its kind. Main thread.
class QtModelHost final : public ModelHost {
public:
    QtModelHost() = default;

    // The window alerts and panels are modal to; none: the whole application.
    void setWindow(QWidget* window) { window_ = window; }
    QWidget* window() const { return window_; }
    // The settings that remember the export folders and the Open panel's folder; none: nothing
    // is remembered.
    void setSettings(AppSettings* settings);

    Answer<std::size_t> runAlert(Alert alert) override;
    Answer<std::vector<std::filesystem::path>> runOpenPanel(OpenPanel panel) override;
    Answer<std::optional<std::filesystem::path>> runSavePanel(SavePanel panel) override;
    void writeClipboard(std::vector<ClipboardItem> items) override;
    std::optional<std::string> readClipboard(const std::string& mimeType) override;
    void revealInFileManager(std::vector<std::filesystem::path> files) override;
    bool openFiles(std::vector<std::filesystem::path> files, std::optional<std::filesystem::path> application) override;
    bool mouseButtonIsHeld() const override;
    std::optional<std::filesystem::path> exportLastDestination() const override;
    std::optional<std::filesystem::path> defaultExportFolder() const override;
    void setExportLastDestination(std::filesystem::path folder) override;
    std::optional<std::filesystem::path> writableExportDestination() const override;
    void rememberExportDestination(std::filesystem::path folder) override;
    std::optional<std::filesystem::path> openPanelLastFolder() const override;
    void setOpenPanelLastFolder(std::filesystem::path folder) override;

private:
    QPointer<QWidget> window_;
    QPointer<AppSettings> settings_;
};

}  // namespace quessel
