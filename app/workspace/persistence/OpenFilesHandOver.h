#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quessel {

// A copy that finds the workspace lock held hands the files it was asked to open to the copy
// that holds it, over a user-only local socket the lock holder listens on (OpenFilesListener).

// The socket's path: "WorkspaceState.socket" beside the lock file; when that path is too long
// for a socket address, a name made from the lock file's path in `runtimeFolder` (the user's
// XDG_RUNTIME_DIR). Nothing when neither fits.
std::optional<std::filesystem::path> handOverSocketURL(const std::filesystem::path& lockFileURL,
                                                       const std::optional<std::filesystem::path>& runtimeFolder);
// The same with the runtime folder of the environment.
std::optional<std::filesystem::path> handOverSocketURL(const std::filesystem::path& lockFileURL);

// The one error of the hand-over; what() is the sentence for the log.
class HandOverError : public std::runtime_error {
public:
    explicit HandOverError(const std::string& message) : std::runtime_error(message) {}
};

// Sends `files` (made absolute against the current folder, in this order) to the copy that
// holds `lockFileURL` and waits until it acknowledges them, at most `patience` in all.
// Throws HandOverError when the socket cannot be reached, the running copy refuses or does
// not answer in time, or the files exceed the message's limits.
void handOverOpenFiles(const std::filesystem::path& lockFileURL, const std::vector<std::filesystem::path>& files,
                       std::chrono::milliseconds patience = std::chrono::seconds(4));

}  // namespace quessel
