/*
 * Answers alerts and panels at once without showing them, so a caller waiting on an answer
 * receives one that is already complete. The class keeps no state: what a call leaves behind is at
 * most a line in the "host" log, and reading the clipboard leaves not even that.
 */
#include "app/workspace/services/LoggingModelHost.h"

#include <spdlog/spdlog.h>

#include "Brisane/platform/Logging.h"

namespace quessel {

namespace {

std::shared_ptr<spdlog::logger> hostLog()
{
    return brisane::logger(brisane::applicationLogSubsystem, "host");
}

}  // namespace

Answer<std::size_t> LoggingModelHost::runAlert(Alert alert)
{
    // Index 0 stands unless a button is titled exactly "Cancel": the titles "Save", "Cancel" give
    // 1, and of several matches the last wins.
    std::size_t answer = 0;
    for (std::size_t index = 0; index < alert.buttons.size(); ++index)
        if (alert.buttons[index].title == "Cancel")
            answer = index;
    // With no buttons the answer stays 0, so a title is looked up only when the list has entries.
    hostLog()->info("Alert \"{}\": {} (answered \"{}\")", alert.message, alert.informativeText,
                    alert.buttons.empty() ? std::string() : alert.buttons[answer].title);
    return Answer<std::size_t>::ready(answer);
}

Answer<std::vector<std::filesystem::path>> LoggingModelHost::runOpenPanel(OpenPanel panel)
{
    hostLog()->info("Open panel \"{}\" (answered cancelled)", panel.message);
    return Answer<std::vector<std::filesystem::path>>::ready({});
}

Answer<std::optional<std::filesystem::path>> LoggingModelHost::runSavePanel(SavePanel panel)
{
    hostLog()->info("Save panel \"{}\" (answered cancelled)", panel.message);
    return Answer<std::optional<std::filesystem::path>>::ready(std::nullopt);
}

void LoggingModelHost::writeClipboard(std::vector<ClipboardItem>)
{
    hostLog()->info("Clipboard write dropped: no clipboard yet");
}

std::optional<std::string> LoggingModelHost::readClipboard(const std::string&)
{
    return std::nullopt;
}

void LoggingModelHost::revealInFileManager(std::vector<std::filesystem::path> files)
{
    hostLog()->info("Reveal of {} file(s) in the file manager refused: no file manager yet", files.size());
}

bool LoggingModelHost::openFiles(std::vector<std::filesystem::path> files, std::optional<std::filesystem::path>)
{
    hostLog()->info("Opening {} file(s) refused: no launcher yet", files.size());
    return false;
}

}  // namespace quessel
