// What adding looks at on disk and how it names what it skipped: the extension keys and titles
// of unsupported files, the empty-drop probe's levels, hidden entries and entry bound, and
// which failures of stat count as a missing file.

#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <QLocale>
#include <gtest/gtest.h>

#include "app/workspace/EmptyDropProbe.h"
#include "app/workspace/UnsupportedFiles.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using Outcome = WorkspaceModel::QueueAddOutcome;
using Strings = std::vector<std::string>;

fs::path touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    return file;
}

// The user's locale for the test's lifetime.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(QLocale::c()); }
};

TEST(UnsupportedFiles, CountsExtensionsMostFrequentFirstThenByName)
{
    struct Case {
        std::vector<fs::path> files;
        Strings expected;
    };
    const Case cases[] = {
        {{"/r/a.gif", "/r/b.bmp", "/r/c.gif", "/r/d.psd", "/r/e.GIF"}, {".GIF", ".BMP", ".PSD"}},
        {{"/r/x.gif", "/r/y.bmp"}, {".BMP", ".GIF"}},
        {{"/r/scan.Webp", "/r/scan2.webp", "/r/old.tga"}, {".WEBP", ".TGA"}},
    };
    for (const Case& test : cases) {
        const Outcome skipped = collectFileExtensions(test.files, false);
        EXPECT_EQ(skipped, Outcome::skippedUnsupported(static_cast<std::int64_t>(test.files.size()), test.expected));
        EXPECT_EQ(collectFileExtensions(test.files, true).kind, Outcome::Kind::unsupportedOnly);
    }
}

TEST(UnsupportedFiles, TitlesShowTwoKeysOrOneAndGroupTheCount)
{
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        std::int64_t count;
        Strings extensions;
        bool nothingAdded;
        std::string expected;
    };
    const Case cases[] = {
        {5, {".GIF", ".BMP", ".PSD"}, false, "Skipped 5 unsupported files (.GIF, .BMP, \u2026)"},
        {5, {".GIF", ".BMP", ".PSD"}, true, "Nothing added: 5 unsupported files (.GIF, \u2026)"},
        {2, {".GIF", ".BMP"}, false, "Skipped 2 unsupported files (.GIF, .BMP)"},
        {2, {".BMP", ".GIF"}, true, "Nothing added: 2 unsupported files (.BMP, \u2026)"},
        {1, {".PSD"}, false, "Skipped 1 unsupported file (.PSD)"},
        {1, {".PSD"}, true, "Nothing added: 1 unsupported file (.PSD)"},
        {1234, {".GIF"}, false, "Skipped 1,234 unsupported files (.GIF)"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(unsupportedFilesTitle(test.count, test.extensions, test.nothingAdded), test.expected);

    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(unsupportedFilesTitle(1234, {".GIF"}, true), "Nothing added: 1.234 unsupported files (.GIF)");
}

TEST(EmptyDropProbe, FindsImagesUpToThreeLevelsIntoSubfoldersSkippingHiddenEntries)
{
    struct Case {
        const char* what;
        Strings files;  // inside the dropped folder "roll"
        Outcome expected;
    };
    const Case cases[] = {
        {"an image in a subfolder", {"strip/a.tif"}, Outcome::imagesInSubfolders()},
        {"three levels into the subfolder", {"strip/1/2/a.heic"}, Outcome::imagesInSubfolders()},
        {"four levels into the subfolder", {"strip/1/2/3/a.heic"}, Outcome::nothingFound()},
        {"a hidden subfolder", {".strip/a.tif"}, Outcome::nothingFound()},
        {"a hidden folder inside the subfolder", {"strip/.thumbs/a.tif"}, Outcome::nothingFound()},
        {"a hidden image", {"strip/.a.tif"}, Outcome::nothingFound()},
        {"only other files", {"strip/a.txt", "strip/b.gif"}, Outcome::nothingFound()},
        {"a folder named like an image, holding one", {"strip/pictures.jpg/a.png"}, Outcome::imagesInSubfolders()},
        {"a folder named like an image, empty", {"strip/pictures.jpg/notes.txt"}, Outcome::nothingFound()},
        {"images at the folder's own level only", {"a.tif"}, Outcome::nothingFound()},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        test::TemporaryDirectory folder;
        fs::create_directories(folder / "roll");
        for (const std::string& file : test.files)
            touch(folder / "roll" / file);
        EXPECT_EQ(classifyEmptyDrop({folder / "roll"}), test.expected);
    }
}

TEST(EmptyDropProbe, PassesOverFilesAndMissingItemsAndPrefersImagesToAnUnreadableFolder)
{
    test::TemporaryDirectory folder;
    const fs::path file = touch(folder / "a.txt");
    touch(folder / "roll" / "strip" / "a.tif");
    EXPECT_EQ(classifyEmptyDrop({file, folder / "missing"}), Outcome::nothingFound());
    EXPECT_EQ(classifyEmptyDrop({}), Outcome::nothingFound());
    EXPECT_EQ(classifyEmptyDrop({file, folder / "roll"}), Outcome::imagesInSubfolders());

    if (::geteuid() == 0)
        GTEST_SKIP() << "root lists every folder";
    const fs::path locked = folder / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::none);
    const Outcome alone = classifyEmptyDrop({locked});
    const Outcome withImages = classifyEmptyDrop({locked, folder / "roll"});
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(alone, Outcome::unreadableFolder());
    EXPECT_EQ(withImages, Outcome::imagesInSubfolders());
}

TEST(EmptyDropProbe, ExaminesAtMostTwentyThousandEntriesAcrossAllFolders)
{
    test::TemporaryDirectory folder;
    const fs::path crowded = folder / "crowded";
    fs::create_directories(crowded);
    for (std::size_t index = 1; index < emptyDropProbeEntryLimit; ++index)
        std::ofstream(crowded / ("f" + std::to_string(index)));
    const fs::path images = folder / "images";
    touch(images / "a.tif");

    // The image is the 20000th entry: examined.
    EXPECT_TRUE(subfoldersContainSupportedImages({crowded, images}));
    std::ofstream(crowded / "one more");
    // Now the 20001st: the search stops before it.
    EXPECT_FALSE(subfoldersContainSupportedImages({crowded, images}));
    EXPECT_TRUE(subfoldersContainSupportedImages({images, crowded}));
}

TEST(FileIsMissing, OnlyAMissingFileOrFolderCounts)
{
    test::TemporaryDirectory folder;
    const fs::path file = touch(folder / "a.tif");
    fs::create_symlink(folder / "loop b", folder / "loop a");
    fs::create_symlink(folder / "loop a", folder / "loop b");
    struct Case {
        const char* what;
        fs::path path;
        bool missing;
    };
    const Case cases[] = {
        {"an existing file", file, false},
        {"an existing folder", folder.path(), false},
        {"no such file", folder / "b.tif", true},
        {"no such folder on the way", folder / "gone" / "a.tif", true},
        {"a file on the way (ENOTDIR)", file / "a.tif", true},
        {"a loop of links (ELOOP)", folder / "loop a", false},
        {"a name too long (ENAMETOOLONG)", folder / std::string(300, 'n'), false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(fileIsMissing(test.path), test.missing) << test.what;
}

}  // namespace
}  // namespace quessel
