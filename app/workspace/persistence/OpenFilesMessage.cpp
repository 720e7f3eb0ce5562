/*
 * Turns a list of files into the hand-over message and reads such a message back piece by piece.
 * The encoder returns nothing if one file or the whole list breaks a limit. The reader gathers
 * bytes in pending_, cuts off a field at each NUL and takes the first as the count and the later
 * ones as paths. Once refused it stays refused, so a bad message needs a new reader.
 */
#include "app/workspace/persistence/OpenFilesMessage.h"

#include <algorithm>
#include <charconv>

namespace quessel {

namespace {

constexpr std::size_t longestCountField = 5;  // "10000"

bool isSendablePath(const std::string& bytes)
{
    return !bytes.empty() && bytes.front() == '/' && bytes.size() <= maximumOpenFilePathLength &&
           bytes.find('\0') == std::string::npos;
}

}  // namespace

std::optional<std::string> encodeOpenFilesMessage(const std::vector<std::filesystem::path>& files)
{
    if (files.size() > maximumOpenFilesCount)
        return std::nullopt;
    std::string message = std::to_string(files.size());
    message.push_back('\0');
    for (const std::filesystem::path& file : files) {
        if (!isSendablePath(file.native()))
            return std::nullopt;
        message += file.native();
        message.push_back('\0');
    }
    if (message.size() > maximumOpenFilesMessageSize)
        return std::nullopt;
    return message;
}

OpenFilesMessageReader::State OpenFilesMessageReader::feed(std::string_view bytes)
{
    if (state_ == State::refused || bytes.empty())
        return state_;
    received_ += bytes.size();
    // The running total counts every byte fed, including fields already taken out of pending_, so
    // small pieces cannot add up past the limit.
    if (state_ == State::complete || received_ > maximumOpenFilesMessageSize) {
        state_ = State::refused;  // bytes after the end, or more than any message may hold
        return state_;
    }
    pending_.append(bytes);
    std::size_t start = 0;
    for (std::size_t end; state_ == State::incomplete && (end = pending_.find('\0', start)) != std::string::npos;
         start = end + 1)
        takeField(std::string_view(pending_).substr(start, end - start));
    // Erased only after the loop, because each field is a view into pending_. What stays is the
    // start of an unfinished field.
    pending_.erase(0, start);
    if (state_ == State::complete && !pending_.empty())
        state_ = State::refused;
    // An unended field is cut off early: "10000" may still wait for its NUL, a sixth byte without
    // one is refused.
    if (state_ == State::incomplete && pending_.size() > longestPendingField())
        state_ = State::refused;
    return state_;
}

void OpenFilesMessageReader::takeField(std::string_view field)
{
    if (!expectedCount_)
        takeCount(field);
    else
        takePath(field);
    // Checked after the count too, so "0\0" is complete at once with no files.
    if (state_ == State::incomplete && expectedCount_ && files_.size() == *expectedCount_)
        state_ = State::complete;
}

// Decimal digits only, without a sign or leading zeros, at most the file limit.
void OpenFilesMessageReader::takeCount(std::string_view field)
{
    std::size_t count = 0;
    bool digitsOnly = !field.empty() && std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
    // "0" passes and "007" does not; "10001" passes here and fails the file limit below.
    bool canonical = digitsOnly && field.size() <= longestCountField && (field.size() == 1 || field.front() != '0');
    if (!canonical || std::from_chars(field.data(), field.data() + field.size(), count).ec != std::errc() ||
        count > maximumOpenFilesCount) {
        state_ = State::refused;
        return;
    }
    expectedCount_ = count;
}

void OpenFilesMessageReader::takePath(std::string_view field)
{
    std::string bytes(field);
    if (!isSendablePath(bytes)) {
        state_ = State::refused;
        return;
    }
    files_.emplace_back(std::move(bytes));
}

std::size_t OpenFilesMessageReader::longestPendingField() const
{
    return expectedCount_ ? maximumOpenFilePathLength : longestCountField;
}

}  // namespace quessel
