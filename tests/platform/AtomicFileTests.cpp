#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Brisane/platform/AtomicFile.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using namespace brisane::atomicfile;
using quessel::test::TemporaryDirectory;

namespace {

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t entryCount(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(AtomicFile, WritesAndReplacesWholeFilesLeavingNothingBehind)
{
    TemporaryDirectory folder;
    writeFileAtomically(folder / "state.json", std::string_view("{\"a\" : 1}"));
    EXPECT_EQ(readText(folder / "state.json"), "{\"a\" : 1}");
    writeFileAtomically(folder / "state.json", std::string_view("{}"));
    EXPECT_EQ(readText(folder / "state.json"), "{}");
    EXPECT_EQ(entryCount(folder.path()), 1u);
}

TEST(AtomicFile, NeverReplaceRefusesAnExistingFileWithEEXIST)
{
    TemporaryDirectory folder;
    writeFileAtomically(folder / "taken", std::string_view("first"));
    try {
        writeFileAtomically(folder / "taken", std::string_view("second"), InstallMode::neverReplace);
        ADD_FAILURE() << "an existing file was replaced";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_exists);
    }
    EXPECT_EQ(readText(folder / "taken"), "first");
    EXPECT_EQ(entryCount(folder.path()), 1u);
}

TEST(AtomicFile, HiddenTemporaryDirectoryLivesBesideTheDestinationUntilDestroyed)
{
    TemporaryDirectory folder;
    fs::path made;
    {
        HiddenTemporaryDirectory directory(folder / "out.tif");
        made = directory.path();
        EXPECT_EQ(made.parent_path(), folder.path());
        EXPECT_EQ(made.filename().string().front(), '.');
        std::ofstream(made / "inside") << "x";
        installFile(made / "inside", folder / "out.tif", InstallMode::neverReplace);
        EXPECT_EQ(readText(folder / "out.tif"), "x");
    }
    EXPECT_FALSE(fs::exists(made));
}

TEST(AtomicFile, ErrorsCarryTheSystemsCode)
{
    TemporaryDirectory folder;
    try {
        writeFileAtomically(folder / "no such folder" / "file", std::string_view("x"));
        ADD_FAILURE() << "nothing was thrown";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}
