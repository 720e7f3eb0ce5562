/*
 * Turns a failed file operation into a sentence for the user and into an exception that carries
 * it. An error code is first reduced to a Refusal; the task then picks the function that words it,
 * naming the file or folder by its last component. Refusals without wording of their own end in
 * the system's reason. The public FileSystemError constructors build the sentence and pass it on
 * to the one that stores it.
 */
#include "Brisane/platform/FileSystemError.h"

#include <cctype>
#include <cerrno>

namespace brisane {

namespace fs = std::filesystem;

namespace {

// How a description tells the system's refusals apart.
enum class Refusal { missing, notPermitted, readOnly, full, exists, tooLarge, other };

Refusal refusalOf(std::error_code code)
{
    // The numbers below are errno values, and in another category the same number can mean
    // something else.
    if (code.category() != std::generic_category() && code.category() != std::system_category())
        return Refusal::other;
    switch (code.value()) {
    case ENOENT:
    case ENOTDIR: return Refusal::missing;
    case EACCES:
    case EPERM: return Refusal::notPermitted;
    case EROFS: return Refusal::readOnly;
    case ENOSPC:
    case EDQUOT: return Refusal::full;
    case EEXIST: return Refusal::exists;
    case EFBIG: return Refusal::tooLarge;
    default: return Refusal::other;
    }
}

// The name a user knows a file or folder by, between typographic quotes: its last component
// ("/" itself for the root).
std::string quoted(fs::path path)
{
    // The filename of "/photos/" is empty, so the path steps up to "/photos". The root is its own
    // parent and stays as it is, to be shown whole below.
    if (path.filename().empty() && path.has_parent_path() && path.parent_path() != path)
        path = path.parent_path();  // a folder written with a trailing separator
    const std::string name = path.filename().empty() ? path.string() : path.filename().string();
    return "\u201C" + name + "\u201D";
}

// A bare name such as "a.png" has no parent path and is taken to be in the current folder. If that
// can't be found out either, the result is an empty path and not an exception.
fs::path folderOf(const fs::path& file)
{
    const fs::path folder = file.parent_path();
    if (!folder.empty())
        return folder;
    std::error_code ignored;
    return fs::current_path(ignored);
}

// The system's own reason, to end a sentence: "input/output error".
std::string reasonOf(std::error_code code)
{
    std::string reason = code.message();
    // Lowers the first letter only when a lower-case one follows, so "Input/output error" fits
    // into a sentence while a reason that starts with an acronym keeps its capitals. The casts are
    // needed because the character functions are undefined for negative values.
    if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0]))
        && std::islower(static_cast<unsigned char>(reason[1])))
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

std::string savingIntoFolder(Refusal refusal, const fs::path& folder, std::error_code code)
{
    const std::string name = quoted(folder);
    switch (refusal) {
    case Refusal::missing: return "The folder " + name + " doesn't exist.";
    case Refusal::notPermitted: return "You don't have permission to save files in the folder " + name + ".";
    case Refusal::readOnly: return "The folder " + name + " is on a read-only volume, so nothing can be saved in it.";
    case Refusal::full: return "There isn't enough space to save files in the folder " + name + ".";
    case Refusal::exists: return "A file with the same name already exists in the folder " + name + ".";
    // Listing the remaining values instead of using a default lets the compiler warn when a
    // Refusal is added without a decision here.
    case Refusal::tooLarge:
    case Refusal::other: break;
    }
    return "Files can't be saved in the folder " + name + ": " + reasonOf(code) + ".";
}

std::string savingFile(Refusal refusal, const fs::path& file, std::error_code code)
{
    const std::string name = quoted(file);
    const std::string folder = quoted(folderOf(file));
    switch (refusal) {
    // A file about to be saved needn't exist yet, so a missing path is put down to its folder,
    // whereas readingFile puts it down to the file itself.
    case Refusal::missing: return "The folder " + folder + " doesn't exist.";
    case Refusal::notPermitted:
        return "You don't have permission to save the file " + name + " in the folder " + folder + ".";
    case Refusal::readOnly:
        return "The file " + name + " couldn't be saved because the folder " + folder + " is on a read-only volume.";
    case Refusal::full: return "The file " + name + " couldn't be saved because there isn't enough space.";
    case Refusal::exists:
        return "The file " + name + " couldn't be saved in the folder " + folder
            + " because a file with the same name already exists.";
    case Refusal::tooLarge:
    case Refusal::other: break;
    }
    return "The file " + name + " couldn't be saved in the folder " + folder + ": " + reasonOf(code) + ".";
}

std::string readingFile(Refusal refusal, const fs::path& file, std::error_code code)
{
    const std::string name = quoted(file);
    switch (refusal) {
    case Refusal::missing: return "The file " + name + " doesn't exist.";
    case Refusal::notPermitted: return "You don't have permission to read the file " + name + ".";
    case Refusal::tooLarge: return "The file " + name + " is too large to read.";
    // These refusals concern writing or creating, so for a read they get the general sentence with
    // the system's reason.
    case Refusal::readOnly:
    case Refusal::full:
    case Refusal::exists:
    case Refusal::other: break;
    }
    return "The file " + name + " couldn't be read: " + reasonOf(code) + ".";
}

}  // namespace

std::string describeFileSystemFailure(FileTask task, const fs::path& subject, std::error_code code)
{
    const Refusal refusal = refusalOf(code);
    switch (task) {
    case FileTask::saveIntoFolder: return savingIntoFolder(refusal, subject, code);
    case FileTask::saveFile: return savingFile(refusal, subject, code);
    case FileTask::readFile: return readingFile(refusal, subject, code);
    }
    // Reached only if task holds a value that is none of the enumerators; the function still has
    // to return something.
    return readingFile(refusal, subject, code);
}

// For an operation on a single path: the second one is passed on empty.
FileSystemError::FileSystemError(FileTask task, const fs::path& subject, const fs::path& path, std::error_code code)
    : FileSystemError(task, subject, path, fs::path(), code)
{
}

FileSystemError::FileSystemError(FileTask task, const fs::path& subject, const fs::path& path1,
                                 const fs::path& path2, std::error_code code)
    : FileSystemError(describeFileSystemFailure(task, subject, code), path1, path2, code)
{
}

// The sentence is kept apart from the base class because what() of a filesystem_error may add the
// paths and the system's message to it. The description is a parameter so that it is built once
// and used for both.
FileSystemError::FileSystemError(const std::string& description, const fs::path& path1, const fs::path& path2,
                                 std::error_code code)
    : fs::filesystem_error(description, path1, path2, code)
    , description_(description)
{
}

}  // namespace brisane
