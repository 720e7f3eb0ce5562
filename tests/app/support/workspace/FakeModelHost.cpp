/*
 * Plays the host's dialogs, clipboard and file launching for model tests, keeping what was asked
 * in plain lists. Alerts and save panels are answered at once from a preset value or left waiting
 * until the test answers them; open panels are always answered at once. There is no locking, so
 * calls must not overlap across threads.
 */
#include "support/workspace/FakeModelHost.h"

#include <algorithm>
#include <stdexcept>

namespace quessel::test {

// Answers the alert that has waited longest; false means none was waiting.
bool FakeModelHost::answerAlert(std::size_t button)
{
    if (waitingAlerts_.empty())
        return false;
    // Copied out and removed before answering, so the list is already up to date should the answer
    // bring up another alert.
    Answerer<std::size_t> answerer = waitingAlerts_.front();
    waitingAlerts_.erase(waitingAlerts_.begin());
    answerer.answer(button);
    return true;
}

Answer<std::size_t> FakeModelHost::runAlert(Alert alert)
{
    alerts.push_back(std::move(alert));
    // A preset answer keeps the alert out of waitingAlerts_, so answerAlert() won't find it.
    if (alertAnswer)
        return Answer<std::size_t>::ready(*alertAnswer);
    auto [answer, answerer] = makeAnswer<std::size_t>();
    waitingAlerts_.push_back(answerer);
    // A structured binding isn't moved implicitly on return, hence the std::move.
    return std::move(answer);
}

Answer<std::vector<std::filesystem::path>> FakeModelHost::runOpenPanel(OpenPanel panel)
{
    openPanels.push_back(std::move(panel));
    return Answer<std::vector<std::filesystem::path>>::ready(openPanelAnswer);
}

Answer<std::optional<std::filesystem::path>> FakeModelHost::runSavePanel(SavePanel panel)
{
    savePanels.push_back(std::move(panel));
    if (!holdSavePanel)
        return Answer<std::optional<std::filesystem::path>>::ready(savePanelAnswer);
    auto [answer, answerer] = makeAnswer<std::optional<std::filesystem::path>>();
    // There is a single slot: a second held panel takes the place of the first.
    waitingSavePanel_ = answerer;
    return std::move(answer);
}

bool FakeModelHost::answerSavePanel(std::optional<std::filesystem::path> file)
{
    if (!waitingSavePanel_)
        return false;
    Answerer<std::optional<std::filesystem::path>> answerer = *waitingSavePanel_;
    waitingSavePanel_.reset();
    answerer.answer(std::move(file));
    return true;
}

void FakeModelHost::writeClipboard(std::vector<ClipboardItem> items)
{
    clipboard = std::move(items);
}

// The first item of that type wins; nullopt when there is none.
std::optional<std::string> FakeModelHost::readClipboard(const std::string& mimeType)
{
    for (const ClipboardItem& item : clipboard)
        if (item.mimeType == mimeType)
            return item.data;
    return std::nullopt;
}

void FakeModelHost::revealInFileManager(std::vector<std::filesystem::path> files)
{
    revealed.push_back(std::move(files));
}

bool FakeModelHost::openFiles(std::vector<std::filesystem::path> files, std::optional<std::filesystem::path> application)
{
    // Thrown before anything is recorded, so a failed launch leaves opened and openedWith as they
    // were.
    if (openFilesThrows)
        throw std::runtime_error("the launcher failed");
    // Worked out before files is moved away below. One unopenable file among three makes the
    // result false, yet all three are recorded as opened.
    const bool taken = std::ranges::none_of(files, [this](const std::filesystem::path& file) {
        return std::ranges::find(unopenable, file) != unopenable.end();
    });
    opened.push_back(std::move(files));
    openedWith.push_back(std::move(application));
    return taken;
}

void FakeModelHost::setExportLastDestination(std::filesystem::path folder)
{
    // Copied here because the next line moves folder away.
    lastDestination = folder;
    lastDestinationsSet.push_back(std::move(folder));
}

// Sets the writable destination as well as the last one, and records in its own list, not in
// lastDestinationsSet.
void FakeModelHost::rememberExportDestination(std::filesystem::path folder)
{
    lastDestination = folder;
    writableDestination = folder;
    rememberedDestinations.push_back(std::move(folder));
}

}  // namespace quessel::test
