#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quessel {

// The message by which a starting copy hands the files it was asked to open to the copy that
// already runs: the number of files in decimal, then each absolute path, every field ended by
// a NUL byte (no path can contain one):
//
//   "2\0/home/anna/scans/a.tif\0/home/anna/scans/b.tif\0"
//
// The running copy answers with one byte, openFilesAccepted or openFilesRefused.
inline constexpr std::size_t maximumOpenFilesCount = 10000;
inline constexpr std::size_t maximumOpenFilePathLength = 4095;  // bytes, as the system's PATH_MAX less its NUL
inline constexpr std::size_t maximumOpenFilesMessageSize = 4 * 1024 * 1024;
inline constexpr char openFilesAccepted = 'A';
inline constexpr char openFilesRefused = 'R';

// The message for `files`, or nothing when one of them is not an absolute path without NUL
// bytes, or the files exceed the limits above.
std::optional<std::string> encodeOpenFilesMessage(const std::vector<std::filesystem::path>& files);

// Reads one message as its bytes arrive, refusing it as soon as it breaks the format or the
// limits, so that a peer can never make the reader hold more than the limits allow.
class OpenFilesMessageReader {
public:
    enum class State { incomplete, complete, refused };

    State feed(std::string_view bytes);
    State state() const { return state_; }
    // The files in the order they were sent, once the state is complete.
    const std::vector<std::filesystem::path>& files() const { return files_; }

private:
    void takeField(std::string_view field);
    void takeCount(std::string_view field);
    void takePath(std::string_view field);
    std::size_t longestPendingField() const;

    State state_ = State::incomplete;
    std::string pending_;  // bytes of the field not yet ended
    std::size_t received_ = 0;
    std::optional<std::size_t> expectedCount_;
    std::vector<std::filesystem::path> files_;
};

}  // namespace quessel
