#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace brisane {

// What a file operation was doing when the system refused it, and so what its description
// names: the folder a new file was being made in, the file being saved (in its folder), or the
// file being read.
enum class FileTask { saveIntoFolder, saveFile, readFile };

// The system's refusal of a file operation, described in the user's words: which folder or
// file, and why ("The folder “Exports” doesn't exist."), in place of the library's
// "filesystem error: Could not …: No such file or directory [/path]". It is the
// std::filesystem::filesystem_error it stands for, so callers still test its code and paths.
class FileSystemError : public std::filesystem::filesystem_error {
public:
    FileSystemError(FileTask task, const std::filesystem::path& subject, const std::filesystem::path& path,
                    std::error_code code);
    FileSystemError(FileTask task, const std::filesystem::path& subject, const std::filesystem::path& path1,
                    const std::filesystem::path& path2, std::error_code code);

    const char* what() const noexcept override { return description_.what(); }

private:
    FileSystemError(const std::string& description, const std::filesystem::path& path1,
                    const std::filesystem::path& path2, std::error_code code);

    std::runtime_error description_;  // shares its text when copied, as an exception must
};

// The sentence for `task` on `subject` failing with `code`.
std::string describeFileSystemFailure(FileTask task, const std::filesystem::path& subject, std::error_code code);

}  // namespace brisane
