#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/Answer.h"

namespace quessel {

// What the model asks of the application around it: modal alerts and file panels (answered
// later, awaited by a task; no nested event loop), the clipboard, the file manager and opening
// files with other applications. The shell implements it with Qt widgets; tests with a fake.
// Main thread only.
class ModelHost {
public:
    enum class AlertStyle { informational, warning, critical };

    struct AlertButton {
        std::string title;
        std::string tooltip;  // empty: the button has none
        // The choice throws away the user's work (drawn as a destructive button).
        bool destructive = false;
        friend bool operator==(const AlertButton&, const AlertButton&) = default;
    };

    // A modal alert; the first button is the default one.
    struct Alert {
        AlertStyle style = AlertStyle::warning;
        std::string message;
        std::string informativeText;
        std::vector<AlertButton> buttons;
        friend bool operator==(const Alert&, const Alert&) = default;
    };

    // A panel choosing existing files or folders.
    struct OpenPanel {
        std::string message;
        std::string prompt;  // the title of the confirming button; empty: the panel's own
        bool canChooseFiles = true;
        bool canChooseDirectories = false;
        bool allowsMultipleSelection = false;
        bool canCreateDirectories = false;
        std::optional<std::filesystem::path> directory;  // where it opens
        // The files it offers, lower case, without the dot; empty: every file. Folders are
        // offered whenever they can be chosen or opened.
        std::vector<std::string> allowedExtensions;
        friend bool operator==(const OpenPanel&, const OpenPanel&) = default;
    };

    // A panel choosing where to write one file. It does not ask before a file is replaced:
    // the model asks, naming whatever the file takes the place of.
    struct SavePanel {
        std::string message;
        std::string prompt;
        std::optional<std::filesystem::path> directory;
        std::string suggestedName;
        std::vector<std::string> allowedExtensions;  // lower case, without the dot
        bool canCreateDirectories = true;
        friend bool operator==(const SavePanel&, const SavePanel&) = default;
    };

    // One representation of what is copied, by MIME type.
    struct ClipboardItem {
        std::string mimeType;
        std::string data;
        friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
    };

    virtual ~ModelHost() = default;

    // The index of the button the user chose.
    virtual Answer<std::size_t> runAlert(Alert alert) = 0;
    // The chosen locations; empty when the panel was cancelled.
    virtual Answer<std::vector<std::filesystem::path>> runOpenPanel(OpenPanel panel) = 0;
    // The chosen file; none when the panel was cancelled.
    virtual Answer<std::optional<std::filesystem::path>> runSavePanel(SavePanel panel) = 0;

    // Replaces the clipboard's content with these representations of one thing.
    virtual void writeClipboard(std::vector<ClipboardItem> items) = 0;
    // The clipboard's content of this type; none when it holds none.
    virtual std::optional<std::string> readClipboard(const std::string& mimeType) = 0;

    // Shows the files selected in the file manager.
    virtual void revealInFileManager(std::vector<std::filesystem::path> files) = 0;
    // Opens the files with `application` (a desktop entry), or each with its default
    // application; false when they could not be handed over: the application could not be
    // started, or no application on the computer opens a file of that kind.
    virtual bool openFiles(std::vector<std::filesystem::path> files,
                           std::optional<std::filesystem::path> application) = 0;

    // Whether a mouse button is held down at this moment (the render meter waits while one is).
    virtual bool mouseButtonIsHeld() const { return false; }

    // The export folders the application remembers (its settings). Without settings there is
    // no remembered folder and nothing is remembered.
    // The folder the export panels open in: the one exported to last.
    virtual std::optional<std::filesystem::path> exportLastDestination() const { return std::nullopt; }
    // Where the export panels open when no folder is remembered, or the remembered one is gone:
    // one folder the application decides, the same each time, so that the panel's own memory of
    // where it was last never chooses. None: the host has no panels.
    virtual std::optional<std::filesystem::path> defaultExportFolder() const { return std::nullopt; }
    // A save-panel export: its file's folder becomes the one the panels open in; nothing more.
    virtual void setExportLastDestination(std::filesystem::path) {}
    // The folder this run may export into without asking again.
    virtual std::optional<std::filesystem::path> writableExportDestination() const { return std::nullopt; }
    // The user chose `folder` for an export: it becomes the writable export folder and the
    // last destination, and its access is remembered for the next launch.
    virtual void rememberExportDestination(std::filesystem::path) {}

    // The folder the Open panel for adding sources was last confirmed in (the application's
    // settings); without settings there is none and nothing is remembered.
    virtual std::optional<std::filesystem::path> openPanelLastFolder() const { return std::nullopt; }
    virtual void setOpenPanelLastFolder(std::filesystem::path) {}
};

}  // namespace quessel
