/*
 * Checks that a file error carries both a readable sentence and the details a program needs. The
 * first test provokes a real failure by reading a missing file; the second builds errors directly
 * from a table of task, path and errno value, so that conditions such as a full quota needn't be
 * brought about on the machine.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "Brisane/platform/AtomicFile.h"
#include "Brisane/platform/FileSystemError.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using brisane::FileSystemError;
using brisane::FileTask;

// Caught as the library's filesystem_error, the error keeps the code and the path of the call
// that failed, and what() is the sentence alone (libstdc++'s own what() would add its prefix
// and the path in brackets).
TEST(FileSystemError, IsTheLibrarysErrorWithTheSentenceAsItsDescription)
{
    // The "scans" folder is never created inside the temporary one, so the read must fail with "no
    // such file or directory".
    quessel::test::TemporaryDirectory folder;
    const fs::path missing = folder / "scans" / "roll.tif";
    try {
        brisane::atomicfile::readFile(missing, 1024);
        // Without this, a read that threw nothing would let the test pass with no expectation
        // checked.
        ADD_FAILURE() << "a missing file was read";
    } catch (const fs::filesystem_error& error) {
        // Wrapped in a string because what() returns a character pointer, and EXPECT_EQ would
        // compare two pointers by address.
        EXPECT_EQ(std::string(error.what()), "The file \u201Croll.tif\u201D doesn't exist.");
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(error.path1(), missing);
    }
}

TEST(FileSystemError, DescribesWhatWasBeingDoneToWhichFileAndWhy)
{
    struct Row {
        const char* name;
        FileTask task;
        fs::path subject;
        int error;
        std::string sentence;
    };
    // The task changes what an errno value means: ENOENT while saving a file is blamed on its
    // folder. "/exports/roll 12/" has an empty last component, so the name must come from the part
    // before it, and "/" has no name and is shown whole. EIO has no sentence of its own and falls
    // back to the system's message, starting in lower case.
    const std::vector<Row> rows = {
        {"a folder named with a trailing separator", FileTask::saveIntoFolder, "/exports/roll 12/", ENOTDIR,
         "The folder \u201Croll 12\u201D doesn't exist."},
        {"the root folder", FileTask::saveIntoFolder, "/", EROFS,
         "The folder \u201C/\u201D is on a read-only volume, so nothing can be saved in it."},
        {"a full quota", FileTask::saveIntoFolder, "/exports", EDQUOT,
         "There isn't enough space to save files in the folder \u201Cexports\u201D."},
        {"a file deleted with its folder", FileTask::saveFile, "/exports/a_positive.tif", ENOENT,
         "The folder \u201Cexports\u201D doesn't exist."},
        {"a file the user may not save", FileTask::saveFile, "/exports/a_positive.tif", EPERM,
         "You don't have permission to save the file \u201Ca_positive.tif\u201D in the folder \u201Cexports\u201D."},
        {"a name taken meanwhile", FileTask::saveFile, "/exports/a_positive.tif", EEXIST,
         "The file \u201Ca_positive.tif\u201D couldn't be saved in the folder \u201Cexports\u201D because a file "
         "with the same name already exists."},
        {"a file the user may not read", FileTask::readFile, "/state/Workspace.json", EACCES,
         "You don't have permission to read the file \u201CWorkspace.json\u201D."},
        {"a file too large to read", FileTask::readFile, "/state/Workspace.json", EFBIG,
         "The file \u201CWorkspace.json\u201D is too large to read."},
        {"any other reason, in the system's words", FileTask::readFile, "/state/Workspace.json", EIO,
         "The file \u201CWorkspace.json\u201D couldn't be read: input/output error."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The generic category makes the numbers read as POSIX errno values. One path serves for
        // both path arguments, since only the sentence is compared here.
        const FileSystemError error(row.task, row.subject, row.subject, std::error_code(row.error, std::generic_category()));
        EXPECT_EQ(std::string(error.what()), row.sentence);
    }
}
