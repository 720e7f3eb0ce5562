#pragma once

#include "app/workspace/ports/ModelHost.h"

namespace quessel {

// A host with no windows, used until the shell shows alerts and panels of its own: it logs
// each alert ("com.kestrale.Quessel" category "host") and answers its "Cancel" button where it
// has one, else its default button; panels answer cancelled; the clipboard holds nothing;
// revealing and opening files are logged and refused.
class LoggingModelHost final : public ModelHost {
public:
    Answer<std::size_t> runAlert(Alert alert) override;
    Answer<std::vector<std::filesystem::path>> runOpenPanel(OpenPanel panel) override;
    Answer<std::optional<std::filesystem::path>> runSavePanel(SavePanel panel) override;
    void writeClipboard(std::vector<ClipboardItem> items) override;
    std::optional<std::string> readClipboard(const std::string& mimeType) override;
    void revealInFileManager(std::vector<std::filesystem::path> files) override;
    bool openFiles(std::vector<std::filesystem::path> files, std::optional<std::filesystem::path> application) override;
};

}  // namespace quessel
