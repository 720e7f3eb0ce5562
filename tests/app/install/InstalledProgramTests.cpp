// The program installed like a desktop application: each test installs this build into a
// temporary prefix with `cmake --install` and checks what a desktop finds there (the desktop
// entry and metainfo as their validators judge them, the MIME types the entry claims, the icon
// in every size), then runs the installed program from the prefix: it finds its Help topics and
// the models of its installed models folder, and a file opened through the desktop entry's
// command line while it runs joins its queue.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Brisane/io/SourceFileTypes.h"
#include "support/QuesselProcess.h"
#include "support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace {

using quessel::test::programStartBackstopMs;
using quessel::test::QuesselProcess;

const QString desktopId = QStringLiteral("com.kestrale.Quessel");

QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The output and status of a finished tool run; status -1 when it did not start or end.
struct ToolRun {
    int status = -1;
    std::string output;
};

ToolRun runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(programStartBackstopMs) || process.exitStatus() != QProcess::NormalExit)
        return {-1, process.errorString().toStdString()};
    return {process.exitCode(), process.readAll().toStdString()};
}

// The desktop entry's keys, read as the file manager reads them (no escapes in ours).
std::map<QString, QString> desktopEntryKeys(const QString& path)
{
    std::map<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'['))
            inMainGroup = line == u"[Desktop Entry]";
        else if (inMainGroup && line.contains(u'=') && !line.startsWith(u'#'))
            keys[line.section(u'=', 0, 0).trimmed()] = line.section(u'=', 1).trimmed();
    }
    return keys;
}

class InstalledProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prefix_.isValid());
        // Every install rule is in the default component; naming it keeps the build's own
        // install_manifest.txt (the record of a real install) from being written over.
        const ToolRun install = runTool(QStringLiteral(QUESSEL_CMAKE),
                                        {"--install", QStringLiteral(QUESSEL_BUILD_FOLDER), "--prefix", prefix_.path(),
                                         "--component", "Unspecified"});
        ASSERT_EQ(install.status, 0) << install.output;
    }

    QString installed(const QString& relative) const { return QDir(prefix_.path()).filePath(relative); }
    QString program() const { return installed("bin/quessel"); }
    QString desktopEntry() const { return installed("share/applications/" + desktopId + ".desktop"); }

    QTemporaryDir prefix_;
};

TEST_F(InstalledProgram, PutsTheProgramItsModelsFolderAndItsDesktopFilesInPlace)
{
    EXPECT_TRUE(QFileInfo(program()).isExecutable());
    EXPECT_TRUE(QFileInfo(installed("share/quessel/models")).isDir());
    EXPECT_TRUE(QFileInfo::exists(desktopEntry()));
    EXPECT_TRUE(QFileInfo::exists(installed("share/metainfo/" + desktopId + ".metainfo.xml")));
    EXPECT_TRUE(QFileInfo::exists(installed("share/icons/hicolor/scalable/apps/" + desktopId + ".svg")));
    // The fixed sizes are pictures of that very size with the icon drawn in them.
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const QString path = installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + desktopId + ".png");
        const QImage picture(path);
        ASSERT_FALSE(picture.isNull()) << path.toStdString();
        EXPECT_EQ(picture.size(), QSize(size, size)) << size;
        EXPECT_GT(qAlpha(picture.pixel(size / 2, size / 2)), 0) << size;
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "the rounded corner stays clear at " << size;
    }
}

TEST_F(InstalledProgram, ItsDesktopEntryPassesDesktopFileValidate)
{
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (desktop-file-utils) is missing: run scripts/setup";
    const ToolRun validation = runTool(validator, {desktopEntry()});
    EXPECT_EQ(validation.status, 0) << validation.output;
    EXPECT_EQ(validation.output, "") << "no warning either";

    const std::map<QString, QString> keys = desktopEntryKeys(desktopEntry());
    EXPECT_EQ(keys.at("Exec"), "quessel %F");
    EXPECT_EQ(keys.at("Icon"), desktopId);
    EXPECT_EQ(keys.at("Name"), "Quessel");
}

TEST_F(InstalledProgram, ItsMetainfoPassesAppStreamValidation)
{
    const QString validator = QStandardPaths::findExecutable("appstreamcli");
    if (validator.isEmpty())
        GTEST_SKIP() << "appstreamcli (appstream) is not installed";
    // The file alone, then the installed tree (its desktop entry found by the launchable's name).
    for (const QStringList& arguments :
         {QStringList{"validate", "--no-net", installed("share/metainfo/" + desktopId + ".metainfo.xml")},
          QStringList{"validate-tree", "--no-net", prefix_.path()}}) {
        const ToolRun validation = runTool(validator, arguments);
        EXPECT_EQ(validation.status, 0) << arguments.front().toStdString() << ": " << validation.output;
    }
}

// The entry claims exactly the types of the loader's table, and each is the type the system's
// MIME database gives the extensions the loader takes under it, so that a file manager offers
// the program the files it opens.
TEST_F(InstalledProgram, ItsDesktopEntryClaimsTheMimeTypesOfTheFilesTheLoaderOpens)
{
    const QStringList claimed = desktopEntryKeys(desktopEntry()).at("MimeType").split(u';', Qt::SkipEmptyParts);
    QStringList loaderTypes;
    for (std::string_view type : brisane::sourceMimeTypes())
        loaderTypes.append(text(type));
    EXPECT_EQ(claimed, loaderTypes);

    const QMimeDatabase database;
    for (const QString& type : claimed) {
        std::vector<std::string> extensions;
        for (const brisane::SourceFileType& row : brisane::sourceFileTypes())
            if (text(row.mimeType) == type)
                extensions.emplace_back(row.extension);
        ASSERT_FALSE(extensions.empty()) << type.toStdString() << " is no type the loader opens";
        for (const std::string& extension : extensions) {
            const QString name = QStringLiteral("frame.") + QString::fromStdString(extension);
            EXPECT_TRUE(brisane::isSupportedImageFile(name.toStdString())) << extension;
            const QMimeType known = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
            EXPECT_TRUE(known == database.mimeTypeForName(type))
                << extension << " is " << known.name().toStdString() << " to the system, not " << type.toStdString();
        }
    }
}

// What the desktop (GIO, as GNOME's file manager asks it) offers for a file of each extension the
// loader takes, with this prefix as the user's data folder: Quessel among the applications
// registered for the type the system gives that file. That needs the applications folder's MIME
// cache, which the install brings up to date.
TEST_F(InstalledProgram, TheDesktopOffersItForEveryKindOfFileTheLoaderOpens)
{
    QFile cache(installed("share/applications/mimeinfo.cache"));
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly)) << "the install updates the applications' MIME cache";
    const QByteArray cached = cache.readAll();
    for (std::string_view type : brisane::sourceMimeTypes())
        EXPECT_TRUE(cached.contains((text(type) + "=" + desktopId + ".desktop;").toUtf8())) << type;

    const QString gio = QStandardPaths::findExecutable("gio");
    if (gio.isEmpty())
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = quessel::test::throwawayEnvironment(home);
    environment.insert("XDG_DATA_HOME", installed("share"));
    // GIO lists an entry only when the program of its command line is on the PATH.
    environment.insert("PATH", installed("bin") + ":" + environment.value("PATH"));
    const QMimeDatabase database;
    for (const brisane::SourceFileType& row : brisane::sourceFileTypes()) {
        const QString type = database.mimeTypeForFile("frame." + text(row.extension), QMimeDatabase::MatchExtension).name();
        QProcess query;
        query.setProcessEnvironment(environment);
        query.start(gio, {"mime", type});
        ASSERT_TRUE(query.waitForFinished(programStartBackstopMs));
        const QByteArray answer = query.readAllStandardOutput();
        const qsizetype registered = answer.indexOf("Registered applications:");
        EXPECT_TRUE(registered >= 0 && answer.indexOf(desktopId.toUtf8() + ".desktop", registered) > registered)
            << row.extension << " (" << type.toStdString() << "): " << answer.toStdString();
    }
}

TEST_F(InstalledProgram, StartsFromThePrefixAndFindsItsHelpTopicsAndTheModelsInstalledBesideIt)
{
    // The test suite's tiny model as the denoise model: the Detail square shows only with it.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(quessel::test::fixturePath("onnx/identity.onnx").string()),
                            installed("share/quessel/models/SCUNet.onnx")));
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString negative = home.filePath("frame 1.tif");
    quessel::test::writeSyntheticNegative(std::filesystem::path(negative.toStdString()));

    QuesselProcess quessel(program(), quessel::test::throwawayEnvironment(home), {negative});
    ASSERT_EQ(quessel.waitForLine("queue 1"), "queue 1") << quessel.errors();
    EXPECT_TRUE(quessel.describe("Detail").startsWith("widget Detail shown")) << quessel.errors();

    quessel.process().write("trigger quessel-help\n");
    ASSERT_EQ(quessel.waitForLine("triggered"), "triggered quessel-help") << quessel.errors();
    // The Help window's home shows its featured lesson once the topics have been read.
    const QByteArray shown = "widget help-featured-lesson shown";
    const QByteArray featured = quessel.askUntil(
        [&] {
            const QByteArray answer = quessel.describe("help-featured-lesson");
            return answer.startsWith(shown) ? shown : answer;  // whatever the button's text
        },
        shown);
    EXPECT_EQ(featured, shown) << quessel.errors();
    EXPECT_EQ(quessel.quit(), 0) << quessel.errors();
}

// What a launcher does with the entry's command line: %F becomes the files, one argument each,
// and the program is looked up in the PATH.
QStringList commandLineOfEntry(const QString& exec, const QStringList& files)
{
    QStringList arguments;
    for (const QString& word : exec.split(u' ', Qt::SkipEmptyParts)) {
        if (word == u"%F")
            arguments.append(files);
        else
            arguments.append(word);
    }
    return arguments;
}

TEST_F(InstalledProgram, AFileOpenedThroughTheDesktopEntryWhileACopyRunsJoinsThatCopysQueue)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = quessel::test::throwawayEnvironment(home);
    environment.insert("PATH", installed("bin") + ":" + environment.value("PATH"));
    QuesselProcess first(program(), environment, {});
    ASSERT_EQ(first.waitForLine("running"), "running") << first.errors();

    const QStringList files{home.filePath("roll 2/frame 1.tif"), home.filePath("roll 2/frame 2.NEF")};
    const QStringList command = commandLineOfEntry(desktopEntryKeys(desktopEntry()).at("Exec"), files);
    ASSERT_EQ(command.size(), 3);
    const QString launched =
        QStandardPaths::findExecutable(command.front(), environment.value("PATH").split(u':', Qt::SkipEmptyParts));
    EXPECT_EQ(QFileInfo(launched).canonicalFilePath(), QFileInfo(program()).canonicalFilePath());
    QuesselProcess second(launched, environment, command.mid(1), home.path());
    EXPECT_EQ(second.waitForExit(), 0) << second.errors();

    EXPECT_EQ(first.waitForLine("added-to-queue"), "added-to-queue true 2") << first.errors();
    EXPECT_EQ(first.nextLine(), "file " + files[0].toUtf8());
    EXPECT_EQ(first.nextLine(), "file " + files[1].toUtf8());
    EXPECT_EQ(first.quit(), 0) << first.errors();
}

}  // namespace
