#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace brisane {

// The image loader's error: what went wrong with which file. what() is the sentence shown
// to the user; it names the file by its last path component.
class LoaderError : public std::exception {
public:
    enum class Kind {
        onlineOnly,     // the file's content is not on this computer
        unreadable,     // the file cannot be read (or its image source cannot be opened)
        decodeFailed,   // the file was read but no image came out of it
        notRawContent,  // a camera RAW extension on a file holding an ordinary image
    };

    LoaderError(Kind kind, std::filesystem::path url);

    static LoaderError onlineOnly(std::filesystem::path url) { return {Kind::onlineOnly, std::move(url)}; }
    static LoaderError unreadable(std::filesystem::path url) { return {Kind::unreadable, std::move(url)}; }
    static LoaderError decodeFailed(std::filesystem::path url) { return {Kind::decodeFailed, std::move(url)}; }
    static LoaderError notRawContent(std::filesystem::path url) { return {Kind::notRawContent, std::move(url)}; }

    Kind kind() const { return kind_; }
    const std::filesystem::path& url() const { return url_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const LoaderError& a, const LoaderError& b)
    {
        return a.kind_ == b.kind_ && a.url_ == b.url_;
    }

private:
    Kind kind_;
    std::filesystem::path url_;
    std::string message_;
};

}  // namespace brisane
