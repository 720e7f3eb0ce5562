// Open With: the applications for an extension from temporary XDG folders, the Exec= line
// turned into an argument list, a real launch without a shell, and the menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <thread>

#include "app/viewkit/OpenWithApplications.h"
#include "app/viewkit/OpenWithMenu.h"
#include "tests/support/HangBackstop.h"

namespace quessel {
namespace {

// A failed ASSERT returns from this function only, so the caller carries on with the file missing;
// the macro also requires the function to return void.
void writeFile(const QString& path, const QByteArray& content)
{
    // Opening a file for writing doesn't create its folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// `extra` is appended as it stands, so each line in it must bring its own newline.
QByteArray entry(const QByteArray& name, const QByteArray& exec, const QByteArray& extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra;
}

// The position in this array is also the position in `saved_`; the loops below and the size of
// `saved_` must follow when a name is added.
constexpr const char* variableNames[] = {"XDG_DATA_DIRS", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};

// The desktop of a test: its own data and config folders, nothing of the machine's.
class OpenWithTest : public ::testing::Test {
protected:
    OpenWithTest()
    {
        // An unset variable is saved as a null array, which differs from one set to an empty
        // value; the destructor relies on that difference.
        for (int index = 0; index < 4; ++index)
            saved_[index] = qgetenv(variableNames[index]);
        qputenv("XDG_DATA_HOME", root.filePath("home-data").toUtf8());
        qputenv("XDG_DATA_DIRS", root.filePath("system-data").toUtf8());
        qputenv("XDG_CONFIG_HOME", root.filePath("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", root.filePath("system-config").toUtf8());
        const QString apps = root.filePath("system-data/applications/");
        // Only this MimeType line ties image/png to an application: the cache written below lists
        // image/tiff alone, so a png lookup must read the entries themselves.
        writeFile(apps + "gimp.desktop", entry("GIMP & Co", "gimp %U", "MimeType=image/tiff;image/png;\n"));
        writeFile(apps + "viewer.desktop", entry("Viewer", "viewer %f", "MimeType=image/tiff;\n"));
        writeFile(apps + "hidden.desktop", entry("Hidden", "hidden %f", "MimeType=image/tiff;\nHidden=true\n"));
        // This entry claims image/tiff as the viewer does; only the Removed Associations group in
        // mimeapps.list takes it out.
        writeFile(apps + "removed.desktop", entry("Removed", "removed %f", "MimeType=image/tiff;\n"));
        writeFile(apps + "mimeinfo.cache", "[MIME Cache]\nimage/tiff=gimp.desktop;viewer.desktop;\n");
        // The viewer is the default although the cache names gimp.desktop first, so the expected
        // order can't come from the cache's order by chance.
        writeFile(root.filePath("config/mimeapps.list"),
                  "[Default Applications]\nimage/tiff=viewer.desktop\n[Removed Associations]\nimage/tiff=removed.desktop;\n");
    }
    ~OpenWithTest() override
    {
        for (int index = 0; index < 4; ++index) {
            // Setting a null value would leave the variable defined but empty, so one that was
            // unset is removed again.
            if (saved_[index].isNull())
                qunsetenv(variableNames[index]);
            else
                qputenv(variableNames[index], saved_[index]);
        }
    }

    // Keeps the order of the lookup's result, so comparing the lists checks the order and any
    // duplicates as well as the names.
    QStringList namesFor(const QStringList& types)
    {
        QStringList names;
        for (const DesktopApplication& application : applicationsForMimeTypes(types))
            names.append(application.name);
        return names;
    }

    // Deletes its folder when destroyed, which happens after the destructor's body has put the
    // environment back.
    QTemporaryDir root;
    QByteArray saved_[4];
};

// Read from the machine's own MIME database, before any test changes the XDG folders.
TEST(OpenWithExtension, IsNormalisedBeforeItsTypesAreLookedUp)
{
    EXPECT_EQ(normalisedExtension(".TIF"), "tif");
    EXPECT_EQ(normalisedExtension("tif."), "tif");
    EXPECT_EQ(normalisedExtension("..."), "");
    EXPECT_TRUE(mimeTypesForExtension("").isEmpty());
    EXPECT_TRUE(mimeTypesForExtension("...").isEmpty());
    EXPECT_EQ(mimeTypesForExtension(".TIF"), mimeTypesForExtension("tif"));
    EXPECT_TRUE(mimeTypesForExtension("tif").contains("image/tiff"));
}

TEST_F(OpenWithTest, ListsTheDesktopsApplicationsOnceDefaultFirst)
{
    EXPECT_EQ(namesFor({"image/tiff"}), QStringList({"Viewer", "GIMP & Co"}))
        << "the default first, hidden and removed entries left out";
    EXPECT_EQ(namesFor({"image/png"}), QStringList({"GIMP & Co"})) << "found by the entries' own MimeType lines";
    // GIMP matches both types and would appear twice if the results for each type were simply
    // joined.
    EXPECT_EQ(namesFor({"image/tiff", "image/png"}), QStringList({"Viewer", "GIMP & Co"})) << "each once";
    EXPECT_TRUE(namesFor({"application/x-unknown"}).isEmpty());
}

TEST(OpenWithLaunch, ExecLineBecomesAnArgumentList)
{
    // The spaces and the semicolon would split this path if the line were parsed after the file
    // was put in, so each row expects it as one argument.
    const QString file = "/tmp/My Scans/a; rm -rf x.tif";
    struct Case {
        std::string name;
        QString exec;
        QStringList expected;
    } const cases[] = {
        {"file code", "viewer %f", {"viewer", file}},
        {"URL code", "gimp %U", {"gimp", "file:///tmp/My Scans/a; rm -rf x.tif"}},
        {"quoted program with spaces", "\"/opt/My App/app\" --new %F", {"/opt/My App/app", "--new", file}},
        {"no code appends the file", "viewer --single", {"viewer", "--single", file}},
        {"other codes dropped", "app %i %c %k %f", {"app", file}},
        {"escaped quote and percent", "app \"say \\\"hi\\\"\" 100%% %f", {"app", "say \"hi\"", "100%", file}},
        {"unterminated quote", "app \"broken %f", {}},
        {"nothing to run", "%f", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty list stands for a line that can't be run: one with an unclosed quote, or one
        // that holds only a file code and no program.
        EXPECT_EQ(launchArguments(c.exec, file), c.expected);
    }
}

TEST_F(OpenWithTest, LaunchPassesTheFileWithoutAShell)
{
    const QString record = root.filePath("arguments.txt");
    const QString script = root.filePath("record.sh");
    // The script prints one argument per line into a .part file and then renames it, so once the
    // record exists it is complete and the wait below can't read half of it.
    writeFile(script, "printf '%s\\n' \"$@\" > \"" + record.toUtf8() + ".part\"; mv \"" + record.toUtf8() + ".part\" \""
                          + record.toUtf8() + "\"\n");
    const QString file = root.filePath("a b; touch injected.tif");
    // Here /bin/sh is the launched program itself, not an interpreter of the Exec line; %f becomes
    // the script's first argument.
    const DesktopApplication application{"record.desktop", {}, "Record", "/bin/sh \"" + script + "\" %f"};
    ASSERT_TRUE(launchApplication(application, file));
    // A real process: wait for its record; the backstop only ends a hang, a loaded machine may
    // take seconds to start the shell.
    const auto backstop = std::chrono::steady_clock::now() + quessel::test::hangBackstop;
    while (!QFile::exists(record) && std::chrono::steady_clock::now() < backstop)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    QFile written(record);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // One line means one argument: a path split at its spaces would be recorded over several
    // lines.
    EXPECT_EQ(QString::fromUtf8(written.readAll()), file + "\n");
    EXPECT_FALSE(QFile::exists(root.filePath("injected.tif")));
}

TEST_F(OpenWithTest, MenuListsTheApplicationsThenOther)
{
    std::vector<std::filesystem::path> chosen;
    // The last argument replaces the lookup by extension and ignores the extension it is given, so
    // the menu's content depends on the fixture's files and not on the machine's MIME database.
    OpenWithMenu menu(
        "tif", "Open Positive With", [&](std::filesystem::path application) { chosen.push_back(application); }, nullptr,
        [](const QString&) { return applicationsForMimeTypes({"image/tiff"}); });
    EXPECT_EQ(menu.title(), "Open Positive With");
    const QList<QAction*> actions = menu.actions();
    // Two applications, a separator and Other make four; the ASSERT also guards the indexing
    // below.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "Viewer");
    EXPECT_EQ(actions[1]->text(), "GIMP && Co") << "an ampersand in a name is shown, not a mnemonic";
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), "Other…");
    // Triggering the action runs the callback without showing the menu. The second action must
    // hand over the second application's desktop file, compared by file name because its folder is
    // temporary.
    actions[1]->trigger();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].filename(), "gimp.desktop");
}

}  // namespace
}  // namespace quessel
