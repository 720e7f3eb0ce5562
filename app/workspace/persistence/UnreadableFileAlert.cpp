#include "app/workspace/persistence/UnreadableFileAlert.h"

#include <string>
#include <utility>

#include "app/workspace/ports/ModelHost.h"
#include "app/workspace/ports/PreferencesPort.h"

namespace quessel {

namespace {

constexpr std::size_t showKeptFileButton = 1;

std::string unreadablePreferencesText(const std::optional<std::filesystem::path>& kept)
{
    const std::string start = "The saved preferences file could not be read, so Quessel starts with its standard "
                              "settings and no saved film bases. Nothing was deleted: the file was ";
    if (!kept)
        return start + "left in place as Preferences.json in the app's settings folder. To protect it, settings and "
                       "film bases will not be saved during this session.";
    return start + "kept as " + kept->filename().string()
           + " in the app's settings folder. You can keep working; new preferences will be saved separately.";
}

}  // namespace

Task<void> alertUnreadableFile(std::shared_ptr<ModelHost> host, UnreadableStoredFile file, std::string informativeText)
{
    ModelHost::Alert alert;
    alert.style = ModelHost::AlertStyle::warning;
    alert.message = "Quessel could not read its saved " + file.kind;
    alert.informativeText = std::move(informativeText);
    alert.buttons = {{"OK", "Close this message and keep working"},
                     {"Show in File Manager", "Show the kept " + file.kind + " file in File Manager"}};
    Answer<std::size_t> chosen = host->runAlert(std::move(alert));
    if (co_await chosen == showKeptFileButton)
        host->revealInFileManager({file.kept.value_or(file.original)});
}

Task<void> tellUnreadablePreferences(std::shared_ptr<ModelHost> host, std::shared_ptr<const PreferencesPort> preferences)
{
    const std::optional<PreferencesPort::UnreadableFile> unreadable = preferences->unreadableFile();
    if (!unreadable)
        co_return;
    UnreadableStoredFile file{"preferences", unreadable->original, unreadable->kept};
    std::string text = unreadablePreferencesText(unreadable->kept);
    co_await alertUnreadableFile(std::move(host), std::move(file), std::move(text));
}

}  // namespace quessel
