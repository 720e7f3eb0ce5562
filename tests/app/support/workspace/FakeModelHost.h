#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "app/workspace/ports/ModelHost.h"

namespace quessel::test {

// A host that records what the model asked. Alerts are answered with `alertAnswer` at once when
// it is set; otherwise they wait until the test calls answerAlert. Panels answer cancelled
// unless the test set their answer; the clipboard is a map by type.
class FakeModelHost final : public ModelHost {
public:
    std::vector<Alert> alerts;
    std::optional<std::size_t> alertAnswer;
    std::vector<OpenPanel> openPanels;
    std::vector<std::filesystem::path> openPanelAnswer;
    std::vector<SavePanel> savePanels;
    std::optional<std::filesystem::path> savePanelAnswer;
    std::vector<ClipboardItem> clipboard;
    std::vector<std::vector<std::filesystem::path>> revealed;
    std::vector<std::vector<std::filesystem::path>> opened;

    // When set, a save panel waits until the test calls answerSavePanel.
    bool holdSavePanel = false;
    bool answerSavePanel(std::optional<std::filesystem::path> file);
    // When set, opening files throws (as a launcher that fails in an unexpected way).
    bool openFilesThrows = false;
    // Files no application takes: opening a list that holds one answers false.
    std::vector<std::filesystem::path> unopenable;
    // Answers the oldest alert still waiting; false when none waits.
    bool answerAlert(std::size_t button);
    std::size_t waitingAlertCount() const { return waitingAlerts_.size(); }

    Answer<std::size_t> runAlert(Alert alert) override;
    Answer<std::vector<std::filesystem::path>> runOpenPanel(OpenPanel panel) override;
    Answer<std::optional<std::filesystem::path>> runSavePanel(SavePanel panel) override;
    void writeClipboard(std::vector<ClipboardItem> items) override;
    std::optional<std::string> readClipboard(const std::string& mimeType) override;
    void revealInFileManager(std::vector<std::filesystem::path> files) override;
    bool openFiles(std::vector<std::filesystem::path> files, std::optional<std::filesystem::path> application) override;
    // The export folders: what the host answers and what the model remembered, in order.
    std::optional<std::filesystem::path> lastDestination;
    std::optional<std::filesystem::path> writableDestination;
    std::vector<std::filesystem::path> lastDestinationsSet;
    std::vector<std::filesystem::path> rememberedDestinations;
    std::optional<std::filesystem::path> exportLastDestination() const override { return lastDestination; }
    // The export panels' folder when none is remembered: what the host answers.
    std::optional<std::filesystem::path> defaultFolder;
    std::optional<std::filesystem::path> defaultExportFolder() const override { return defaultFolder; }
    void setExportLastDestination(std::filesystem::path folder) override;
    std::optional<std::filesystem::path> writableExportDestination() const override { return writableDestination; }
    void rememberExportDestination(std::filesystem::path folder) override;
    // The Open panel's folder: what the host answers; the model's choices are kept in it.
    std::optional<std::filesystem::path> lastOpenFolder;
    std::optional<std::filesystem::path> openPanelLastFolder() const override { return lastOpenFolder; }
    void setOpenPanelLastFolder(std::filesystem::path folder) override { lastOpenFolder = std::move(folder); }
    // The applications files were opened with, beside `opened`.
    std::vector<std::optional<std::filesystem::path>> openedWith;
    // Answers `mouseHeld`.
    bool mouseHeld = false;
    bool mouseButtonIsHeld() const override { return mouseHeld; }

private:
    std::vector<Answerer<std::size_t>> waitingAlerts_;
    std::optional<Answerer<std::optional<std::filesystem::path>>> waitingSavePanel_;
};

}  // namespace quessel::test
