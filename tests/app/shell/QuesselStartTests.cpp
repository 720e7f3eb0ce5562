// The real program, started in a throwaway home with its own XDG folders: it reaches its event
// loop and ends with status 0 when asked to quit; it shows its main window with the files it
// was given handed to the queue and saves a screenshot of it for a reviewer; a second copy
// hands its files to the first and quits, or explains itself and quits; a lock that cannot be
// taken is reported and the program runs on.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/QuesselProcess.h"
#include "support/ScreenshotFile.h"
#include "support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace {

using quessel::test::ScreenshotFile;
using quessel::test::throwawayEnvironment;
constexpr int startBackstopMs = quessel::test::programStartBackstopMs;

// One run of the program built here.
class Quessel : public quessel::test::QuesselProcess {
public:
    Quessel(const QProcessEnvironment& environment, const QStringList& arguments, const QString& workingFolder = {},
            const QString& program = QUESSEL_EXECUTABLE)
        : QuesselProcess(program, environment, arguments, workingFolder)
    {
    }
};

// Every file under `folder` with its size and modification time: what a second copy must not
// change.
std::map<QString, std::pair<qint64, qint64>> filesUnder(const QString& folder)
{
    std::map<QString, std::pair<qint64, qint64>> files;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo info(entries.next());
        files[info.filePath()] = {info.size(), info.lastModified().toMSecsSinceEpoch()};
    }
    return files;
}

TEST(QuesselStart, ReachesItsEventLoopAndExitsZeroWhenAskedToQuit)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    Quessel quessel(throwawayEnvironment(home), {});
    ASSERT_TRUE(quessel.process().waitForStarted(startBackstopMs)) << quessel.process().errorString().toStdString();

    ASSERT_EQ(quessel.waitForLine("running"), "running") << quessel.errors();
    EXPECT_EQ(quessel.process().state(), QProcess::Running);
    EXPECT_EQ(quessel.quit(), 0) << quessel.errors();
    EXPECT_TRUE(QFileInfo::exists(home.filePath(".local/share/Quessel/WorkspaceState.lock")));
}

TEST(QuesselStart, ShowsTheMainWindowWithTheNegativeItWasGivenAndSavesAScreenshot)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkpath("scans");
    quessel::test::writeSyntheticNegative(std::filesystem::path(home.filePath("scans/frame 1.tif").toStdString()));
    const ScreenshotFile shot("main-window.png");
    const QString screenshot = shot.path();
    QProcessEnvironment environment = throwawayEnvironment(home);
    environment.insert("QUESSEL_SCREENSHOT", screenshot);

    // A relative argument is taken from the folder the program was started in.
    Quessel quessel(environment, {"scans/frame 1.tif"}, home.path());
    EXPECT_EQ(quessel.waitForLine("added-to-queue"), "added-to-queue true 1") << quessel.errors();
    EXPECT_EQ(quessel.nextLine(), "file " + home.filePath("scans/frame 1.tif").toUtf8());
    ASSERT_EQ(quessel.waitForLine("screenshot"), "screenshot " + screenshot.toUtf8()) << quessel.errors();
    EXPECT_EQ(quessel.quit(), 0) << quessel.errors();

    const QImage picture(screenshot);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(1480, 900));
}

TEST(QuesselStart, ShowsQueueRowsWithTheirPicturesOrWhyTheyHaveNoneAndSavesAScreenshot)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkpath("scans");
    quessel::test::writeSyntheticNegative(std::filesystem::path(home.filePath("scans/frame 1.tif").toStdString()));
    quessel::test::writeSyntheticNegative(std::filesystem::path(home.filePath("scans/frame 2.tif").toStdString()));
    QFile notes(home.filePath("scans/notes.jpg"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("Roll 12, shot at box speed.\n");
    notes.close();
    const ScreenshotFile shot("queue-rows.png");
    const QString screenshot = shot.path();

    Quessel quessel(throwawayEnvironment(home), {"scans/frame 1.tif", "scans/notes.jpg", "scans/frame 2.tif"},
                    home.path());
    EXPECT_EQ(quessel.waitForLine("queue 3"), "queue 3") << quessel.errors();
    EXPECT_EQ(quessel.waitForLine("queue-pictures 3"), "queue-pictures 3 3") << quessel.errors();
    quessel.process().write("grab quessel-main-window " + screenshot.toUtf8() + "\n");
    ASSERT_EQ(quessel.waitForLine("screenshot"), "screenshot " + screenshot.toUtf8()) << quessel.errors();
    EXPECT_EQ(quessel.quit(), 0) << quessel.errors();
    EXPECT_FALSE(QImage(screenshot).isNull());
}

TEST(QuesselStart, ShowsTheExportItemsSheetWithThreeFramesAFolderAndTheNamingBlockAndSavesAScreenshot)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkpath("scans");
    QDir(home.path()).mkpath("exports");
    for (const char* name : {"scans/frame 1.tif", "scans/frame 2.tif", "scans/frame 3.tif"})
        quessel::test::writeSyntheticNegative(std::filesystem::path(home.filePath(name).toStdString()));
    const ScreenshotFile shot("export-items-sheet.png");
    const QString screenshot = shot.path();

    Quessel quessel(throwawayEnvironment(home), {"scans/frame 1.tif", "scans/frame 2.tif", "scans/frame 3.tif"},
                    home.path());
    EXPECT_EQ(quessel.waitForLine("queue 3"), "queue 3") << quessel.errors();
    quessel.process().write("trigger export-items\n");
    EXPECT_EQ(quessel.waitForLine("triggered"), "triggered export-items") << quessel.errors();
    quessel.process().write("click export-select-all\n");
    EXPECT_EQ(quessel.waitForLine("clicked"), "clicked export-select-all") << quessel.errors();
    // The folder panel, once it has opened (the click starts the task that opens it): its path
    // typed and accepted with Return.
    quessel.process().write("click export-choose-folder\n");
    EXPECT_EQ(quessel.waitForLine("clicked"), "clicked export-choose-folder") << quessel.errors();
    ASSERT_EQ(quessel.describeUntil("fileNameEdit", "widget fileNameEdit shown "), "widget fileNameEdit shown ")
        << quessel.errors();
    const QByteArray folder = home.filePath("exports").toUtf8();
    quessel.process().write("type fileNameEdit " + folder + "\n");
    EXPECT_EQ(quessel.waitForLine("typed"), "typed fileNameEdit") << quessel.errors();
    quessel.process().write("return fileNameEdit\n");
    EXPECT_EQ(quessel.waitForLine("returned"), "returned fileNameEdit") << quessel.errors();
    EXPECT_EQ(quessel.describeUntil("export-folder", "widget export-folder shown " + folder),
              "widget export-folder shown " + folder)
        << quessel.errors();
    quessel.process().write("describe export-naming\n");
    EXPECT_EQ(quessel.waitForLine("widget export-naming"), "widget export-naming shown ") << quessel.errors();
    quessel.process().write("describe export-perform\n");
    EXPECT_EQ(quessel.waitForLine("widget export-perform"), "widget export-perform shown Export 3 Items")
        << quessel.errors();
    quessel.process().write("grab export-items-sheet " + screenshot.toUtf8() + "\n");
    ASSERT_EQ(quessel.waitForLine("screenshot"), "screenshot " + screenshot.toUtf8()) << quessel.errors();
    quessel.process().write("click export-cancel\n");
    EXPECT_EQ(quessel.waitForLine("clicked"), "clicked export-cancel") << quessel.errors();
    EXPECT_EQ(quessel.quit(), 0) << quessel.errors();
    EXPECT_FALSE(QImage(screenshot).isNull());
}

TEST(QuesselStart, ASecondCopyHandsItsFilesToTheFirstAndQuitsWithoutAnAlert)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QProcessEnvironment environment = throwawayEnvironment(home);
    Quessel first(environment, {});
    ASSERT_EQ(first.waitForLine("running"), "running") << first.errors();
    const std::map<QString, std::pair<qint64, qint64>> before = filesUnder(home.path());

    QDir(home.path()).mkpath("elsewhere");
    Quessel second(environment, {"b.tif", "/scans/roll 2", "a.tif"}, home.filePath("elsewhere"));
    EXPECT_EQ(second.waitForExit(), 0) << second.errors();
    EXPECT_TRUE(second.waitForLine("alert").isNull()) << "no alert";

    EXPECT_EQ(first.waitForLine("added-to-queue"), "added-to-queue true 3");
    EXPECT_EQ(first.nextLine(), "file " + home.filePath("elsewhere/b.tif").toUtf8());
    EXPECT_EQ(first.nextLine(), "file /scans/roll 2");
    EXPECT_EQ(first.nextLine(), "file " + home.filePath("elsewhere/a.tif").toUtf8());
    EXPECT_EQ(filesUnder(home.path()), before) << "the second copy touched none of the first copy's files";
    EXPECT_EQ(first.quit(), 0) << first.errors();
}

TEST(QuesselStart, ASecondCopyWithoutFilesSaysTheWorkspaceIsOpenAndQuitsZero)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QProcessEnvironment environment = throwawayEnvironment(home);
    Quessel first(environment, {});
    ASSERT_EQ(first.waitForLine("running"), "running") << first.errors();
    const std::map<QString, std::pair<qint64, qint64>> before = filesUnder(home.path());

    Quessel second(environment, {});
    EXPECT_EQ(second.waitForLine("alert"), "alert Quessel is already open");
    EXPECT_EQ(second.quit(), 0);
    EXPECT_NE(second.errors().find(
                  "SingleInstance: another copy holds the workspace; this copy builds no workspace and quits\n"),
              std::string::npos);
    EXPECT_EQ(filesUnder(home.path()), before);
    EXPECT_EQ(first.quit(), 0) << first.errors();
}

TEST(QuesselStart, ASecondCopyWhoseFilesCannotBeHandedOverSaysSoAndQuitsZero)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QProcessEnvironment environment = throwawayEnvironment(home);
    Quessel first(environment, {});
    ASSERT_EQ(first.waitForLine("running"), "running") << first.errors();
    // Nobody can be reached at the hand-over socket any more.
    ASSERT_TRUE(QFile::remove(home.filePath(".local/share/Quessel/WorkspaceState.socket")));

    Quessel second(environment, {"/scans/a.tif"});
    EXPECT_EQ(second.waitForLine("alert"), "alert Quessel is already open");
    EXPECT_EQ(second.quit(), 0);
    EXPECT_NE(second.errors().find("SingleInstance: the opened files could not be handed to the open copy ("),
              std::string::npos);
    EXPECT_EQ(first.quit(), 0) << first.errors();
}

// A throwaway environment whose data folder can never be made: it lies below a plain file.
QProcessEnvironment environmentWithoutDataFolder(const QTemporaryDir& home)
{
    QProcessEnvironment environment = throwawayEnvironment(home);
    QFile blocker(home.filePath("not-a-folder"));
    EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    environment.insert("XDG_DATA_HOME", home.filePath("not-a-folder/share"));
    return environment;
}

TEST(QuesselStart, ALockThatCannotBeTakenIsReportedAndTheProgramRunsOn)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QProcessEnvironment environment = environmentWithoutDataFolder(home);

    Quessel quessel(environment, {});
    // Without a data folder the workspace cannot be written: once it has been restored (a quit
    // before then saves nothing), Quit says so and the program stays open rather than end with
    // the changes unsaved.
    ASSERT_EQ(quessel.waitForLine("restored"), "restored") << quessel.errors();
    quessel.process().write("quit\n");
    EXPECT_EQ(quessel.waitForLine("alert"), "alert The Workspace Could Not Be Saved");
    quessel.process().kill();
    quessel.waitForExit();
    const std::string errors = quessel.errors();
    EXPECT_NE(errors.find("SingleInstance: workspace lock unavailable ("), std::string::npos) << errors;
    EXPECT_NE(errors.find("); continuing without single-copy protection\n"), std::string::npos) << errors;
}

// The processor time a process has used so far, in seconds (user and system).
double cpuSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name (which may hold spaces) begin at its closing bracket:
    // state is the 3rd field, utime the 14th and stime the 15th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

// Idle local connections to `socket`, held open until the object dies: the peers of a denial
// of service, never sending a byte.
class IdleConnections {
public:
    IdleConnections(const QString& socket, int count)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socket);
        if (std::size_t(path.size()) >= sizeof address.sun_path)
            return;  // no connection: the count says so
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()) + 1);
        for (int tries = 0; int(descriptors_.size()) < count && tries < 100 * count; ++tries) {
            const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                descriptors_.push_back(descriptor);
                continue;
            }
            ::close(descriptor);
            QThread::msleep(1);  // the listener's backlog is full: it takes the waiting ones first
        }
    }
    ~IdleConnections()
    {
        for (int descriptor : descriptors_)
            ::close(descriptor);
    }
    int count() const { return int(descriptors_.size()); }

private:
    std::vector<int> descriptors_;
};

// A copy handed a frame by a later copy, then ended by a signal a moment later (a logout or a
// shutdown does this): it quits in order, so the frame is in the workspace file, and the
// hand-over socket is gone.
TEST(QuesselStart, ATerminationSignalQuitsInOrderKeepingAFrameHandedOverJustBefore)
{
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signalNumber));
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QDir(home.path()).mkpath("scans");
        const QString negative = home.filePath("scans/frame 1.tif");
        quessel::test::writeSyntheticNegative(std::filesystem::path(negative.toStdString()));
        const QProcessEnvironment environment = throwawayEnvironment(home);
        const QString socket = home.filePath(".local/share/Quessel/WorkspaceState.socket");

        Quessel first(environment, {});
        ASSERT_EQ(first.waitForLine("running"), "running") << first.errors();
        Quessel second(environment, {negative});
        EXPECT_EQ(second.waitForExit(), 0) << second.errors();
        EXPECT_EQ(first.waitForLine("queue 1"), "queue 1") << first.errors();
        QThread::msleep(200);  // its save waits for a quiet moment that never comes
        ASSERT_EQ(::kill(pid_t(first.process().processId()), signalNumber), 0);

        EXPECT_EQ(first.waitForExit(), 0) << first.errors();
        QFile workspace(home.filePath(".local/share/Quessel/WorkspaceState.json"));
        ASSERT_TRUE(workspace.open(QIODevice::ReadOnly));
        EXPECT_TRUE(workspace.readAll().contains("frame 1.tif"));
        EXPECT_FALSE(QFileInfo::exists(socket)) << "the hand-over socket is removed";
    }
}

// While the quit a signal started waits (here on the alert that the workspace could not be
// saved, which needs a restored workspace), a second signal ends the program at once.
TEST(QuesselStart, ASecondSignalDuringTheQuitEndsTheProgramAtOnce)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QProcessEnvironment environment = environmentWithoutDataFolder(home);

    Quessel quessel(environment, {});
    ASSERT_EQ(quessel.waitForLine("restored"), "restored") << quessel.errors();
    const pid_t pid = pid_t(quessel.process().processId());
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_EQ(quessel.waitForLine("alert"), "alert The Workspace Could Not Be Saved") << quessel.errors();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(quessel.process().waitForFinished(startBackstopMs));
    EXPECT_EQ(quessel.process().exitStatus(), QProcess::CrashExit) << "ended by the signal itself";
}

// Started with SIGHUP ignored (as nohup starts a program), it keeps running when its terminal
// closes, and still quits when asked.
TEST(QuesselStart, ASignalIgnoredWhenTheProgramStartsStaysIgnored)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const quessel::test::SignalsIgnoredAtStart asNohupStartsIt{SIGHUP};
    quessel::test::QuesselProcess quessel(QUESSEL_EXECUTABLE, throwawayEnvironment(home), {}, {}, asNohupStartsIt);
    ASSERT_EQ(quessel.waitForLine("running"), "running") << quessel.errors();

    ASSERT_EQ(::kill(pid_t(quessel.process().processId()), SIGHUP), 0);
    EXPECT_FALSE(quessel.process().waitForFinished(500)) << "ended by an ignored signal";
    EXPECT_EQ(quessel.quit(), 0) << quessel.errors();
}

// Idle local connections to the hand-over socket, more than the program has descriptors for,
// neither stop a later copy's hand-over nor make the program spin.
TEST(QuesselStart, IdleConnectionsLeaveAHandOverWorkingAndTheProgramIdle)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QProcessEnvironment environment = throwawayEnvironment(home);
    Quessel first(environment, {});
    ASSERT_EQ(first.waitForLine("running"), "running") << first.errors();
    const pid_t pid = pid_t(first.process().processId());
    // Far fewer descriptors to spare than there will be idle connections, enough for what the
    // program itself opens meanwhile.
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    const qsizetype open = descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
    const rlimit limit{rlim_t(open + 48), 4096};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr), 0) << std::strerror(errno);

    IdleConnections idle(home.filePath(".local/share/Quessel/WorkspaceState.socket"), 300);
    EXPECT_GE(idle.count(), 200);
    const double before = cpuSecondsOf(pid);
    ASSERT_GE(before, 0) << "the program's processor time can be read";
    QThread::msleep(2000);
    EXPECT_LT(cpuSecondsOf(pid) - before, 0.5) << "idle, not spinning on the idle connections";

    QDir(home.path()).mkpath("scans");
    Quessel second(environment, {home.filePath("scans/a.tif")});
    EXPECT_EQ(second.waitForExit(), 0) << second.errors();
    EXPECT_TRUE(second.waitForLine("alert").isNull()) << "handed over: " << second.errors();
    EXPECT_EQ(first.waitForLine("added-to-queue"), "added-to-queue true 1") << first.errors();
    EXPECT_EQ(first.quit(), 0) << first.errors();
}

// A preferences file that never ends (a link to /dev/zero) is unreadable: set aside, and the
// user told so, while the program starts as usual.
TEST(QuesselStart, AnEndlessPreferencesFileIsSetAsideAndTheProgramStarts)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QProcessEnvironment environment = throwawayEnvironment(home);
    QDir(home.path()).mkpath(".config/Quessel");
    ASSERT_TRUE(QFile::link("/dev/zero", home.filePath(".config/Quessel/Preferences.json")));

    Quessel quessel(environment, {});
    EXPECT_EQ(quessel.waitForLine("alert"), "alert Quessel could not read its saved preferences") << quessel.errors();
    EXPECT_EQ(quessel.process().state(), QProcess::Running);
    const QStringList kept = QDir(home.filePath(".config/Quessel")).entryList({"Preferences.unreadable-*"}, QDir::AllEntries | QDir::System);
    EXPECT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
    quessel.process().write("quit\n");  // the alert answered
    EXPECT_EQ(quessel.quit(), 0) << quessel.errors();
}

// A saved workspace that cannot be read is set aside and the user told so. Whether that alert
// was answered before the quit, or is still up when a logout's signal quits, the quit ends the
// program with status 0 (an alert left up once refused the end and the program never ended).
TEST(QuesselStart, AnUnreadableWorkspaceAlertLeavesTheQuitAbleToEndTheProgram)
{
    struct Case {
        const char* name;
        const char* input;  // "quit" answers the alert that is up, else closes the main window
        int signalNumber;   // sent with the alert up; 0: none
    };
    const Case cases[] = {
        {"answered, then File > Quit", "quit\ntrigger quit\n", 0},
        {"answered, then the window closed", "quit\nquit\n", 0},
        {"still up when a termination signal quits", "", SIGTERM},
    };
    for (const Case& tried : cases) {
        SCOPED_TRACE(tried.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QProcessEnvironment environment = throwawayEnvironment(home);
        const QDir data(home.filePath(".local/share/Quessel"));
        ASSERT_TRUE(data.mkpath("."));
        QFile workspace(data.filePath("WorkspaceState.json"));
        ASSERT_TRUE(workspace.open(QIODevice::WriteOnly));
        workspace.write("{\"version\": 1, \"jobs\": [");  // cut short
        workspace.close();

        Quessel quessel(environment, {});
        ASSERT_EQ(quessel.waitForLine("alert"), "alert Quessel could not read its saved workspace") << quessel.errors();
        quessel.process().write(tried.input);
        if (tried.signalNumber != 0) {
            ASSERT_EQ(::kill(pid_t(quessel.process().processId()), tried.signalNumber), 0);
        }
        EXPECT_EQ(quessel.waitForExit(), 0) << quessel.errors();

        const QStringList kept = data.entryList({"WorkspaceState.unreadable-*.json"}, QDir::Files);
        ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
        QFile keptFile(data.filePath(kept.front()));
        ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(keptFile.readAll(), "{\"version\": 1, \"jobs\": [") << "the unreadable file is kept as it was";
    }
}

}  // namespace

TEST(QuesselStart, TheHelpMenuOpensTheHelpWindowAndAScreenshotOfItIsSaved)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ScreenshotFile shot("help-window.png");
    const QString screenshot = shot.path();
    Quessel quessel(throwawayEnvironment(home), {});
    ASSERT_EQ(quessel.waitForLine("running"), "running") << quessel.errors();

    quessel.process().write("trigger quessel-help\n");
    ASSERT_EQ(quessel.waitForLine("triggered"), "triggered quessel-help") << quessel.errors();
    quessel.process().write("grab quessel-help-window " + screenshot.toUtf8() + "\n");
    ASSERT_EQ(quessel.waitForLine("screenshot"), "screenshot " + screenshot.toUtf8()) << quessel.errors();
    EXPECT_EQ(quessel.quit(), 0) << quessel.errors();

    const QImage picture(screenshot);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(1000, 680));
}

TEST(QuesselStart, TheHelpMenuOpensTheLegalDocumentsAndAScreenshotOfThemIsSaved)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ScreenshotFile shot("license-window.png");
    const QString screenshot = shot.path();
    Quessel quessel(throwawayEnvironment(home), {});
    ASSERT_EQ(quessel.waitForLine("running"), "running") << quessel.errors();

    quessel.process().write("trigger acknowledgments\n");
    ASSERT_EQ(quessel.waitForLine("triggered"), "triggered acknowledgments") << quessel.errors();
    quessel.process().write("trigger license-agreement\n");
    ASSERT_EQ(quessel.waitForLine("triggered"), "triggered license-agreement") << quessel.errors();
    quessel.process().write("grab license-window " + screenshot.toUtf8() + "\n");
    ASSERT_EQ(quessel.waitForLine("screenshot"), "screenshot " + screenshot.toUtf8()) << quessel.errors();
    EXPECT_EQ(quessel.quit(), 0) << quessel.errors();

    const QImage picture(screenshot);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(700, 720));
}

TEST(QuesselStart, SettingsOpensItsWindowAndAScreenshotOfItIsSaved)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ScreenshotFile shot("settings-window.png");
    const QString screenshot = shot.path();
    Quessel quessel(throwawayEnvironment(home), {});
    ASSERT_EQ(quessel.waitForLine("running"), "running") << quessel.errors();

    quessel.process().write("trigger settings\n");
    ASSERT_EQ(quessel.waitForLine("triggered"), "triggered settings") << quessel.errors();
    quessel.process().write("grab settings-window " + screenshot.toUtf8() + "\n");
    ASSERT_EQ(quessel.waitForLine("screenshot"), "screenshot " + screenshot.toUtf8()) << quessel.errors();
    EXPECT_EQ(quessel.quit(), 0) << quessel.errors();

    const QImage picture(screenshot);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), 529);  // 460 × 1.15, the form at the small text size
}

TEST(QuesselStart, QuitFromTheMenuWritesThePendingWorkspaceBeforeItEndsWithStatusZero)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkpath("scans");
    const QString negative = home.filePath("scans/frame 1.tif");
    quessel::test::writeSyntheticNegative(std::filesystem::path(negative.toStdString()));
    const QString workspace = home.filePath(".local/share/Quessel/WorkspaceState.json");

    Quessel quessel(throwawayEnvironment(home), {negative});
    ASSERT_EQ(quessel.waitForLine("queue 1"), "queue 1") << quessel.errors();
    // The addition's save waits for a quiet moment; Quit writes it at once.
    quessel.process().write("trigger quit\n");
    EXPECT_EQ(quessel.waitForExit(), 0) << quessel.errors();
    QFile file(workspace);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << workspace.toStdString();
    EXPECT_TRUE(file.readAll().contains("frame 1.tif"));
}

TEST(QuesselStart, TheHistogramSectionStartsOpenInRGBAndLuminanceChosenSurvivesARestart)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkpath("scans");
    const QString negative = home.filePath("scans/frame 1.tif");
    quessel::test::writeSyntheticNegative(std::filesystem::path(negative.toStdString()));
    const QProcessEnvironment environment = throwawayEnvironment(home);
    {
        Quessel quessel(environment, {negative});
        ASSERT_EQ(quessel.waitForLine("queue 1"), "queue 1") << quessel.errors();
        quessel.process().write("describe histogramPlot\n");
        EXPECT_EQ(quessel.waitForLine("widget"), "widget histogramPlot shown ") << "open on a fresh installation";
        quessel.process().write("describe histogramModeButton\n");
        EXPECT_EQ(quessel.waitForLine("widget"), "widget histogramModeButton shown RGB") << quessel.errors();
        quessel.process().write("click histogramModeButton\n");
        EXPECT_EQ(quessel.waitForLine("clicked"), "clicked histogramModeButton") << quessel.errors();
        quessel.process().write("describe histogramModeButton\n");
        EXPECT_EQ(quessel.waitForLine("widget"), "widget histogramModeButton shown LUM") << quessel.errors();
        EXPECT_EQ(quessel.quit(), 0) << quessel.errors();
    }
    Quessel again(environment, {});
    ASSERT_EQ(again.waitForLine("running"), "running") << again.errors();
    again.process().write("describe histogramModeButton\n");
    const QByteArray line = again.waitForLine("widget");
    EXPECT_TRUE(line.startsWith("widget histogramModeButton ")) << line.toStdString() << again.errors();
    EXPECT_TRUE(line.endsWith(" LUM")) << line.toStdString();
    EXPECT_EQ(again.quit(), 0) << again.errors();
}

TEST(QuesselStart, TheEyedropperOpensTheColourSectionAndBothStartingPointMenusOpenWithScreenshots)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkpath("scans");
    const QString negative = home.filePath("scans/frame 1.tif");
    quessel::test::writeSyntheticColourNegative(std::filesystem::path(negative.toStdString()));

    Quessel quessel(throwawayEnvironment(home), {negative});
    ASSERT_EQ(quessel.waitForLine("queue 1"), "queue 1") << quessel.errors();
    // The eyedropper arms once the frame is known to be a colour negative; arming opens COLOR.
    const QByteArray armed = "widget whiteBalanceDone shown Done";
    const QByteArray done = quessel.askUntil(
        [&] {
            quessel.process().write("click whiteBalanceEyedropper\n");
            return quessel.describe("whiteBalanceDone");
        },
        armed);
    ASSERT_EQ(done, armed) << quessel.errors();
    quessel.process().write("describe colorStartingPointMenu\n");
    EXPECT_EQ(quessel.waitForLine("widget"), "widget colorStartingPointMenu shown As Converted") << quessel.errors();
    const ScreenshotFile windowShot("white-balance-eyedropper-window.png");
    const QString window = windowShot.path();
    quessel.process().write("grab quessel-main-window " + window.toUtf8() + "\n");
    ASSERT_EQ(quessel.waitForLine("screenshot"), "screenshot " + window.toUtf8()) << quessel.errors();

    struct Menu {
        const char* name;
        const char* picture;
    };
    for (const Menu& menu : {Menu{"colorStartingPointMenu", "color-starting-point-menu.png"},
                             Menu{"toneStartingPointMenu", "tone-starting-point-menu.png"}}) {
        quessel.process().write(QByteArray("popup ") + menu.name + "\n");
        ASSERT_EQ(quessel.waitForLine("popped"), QByteArray("popped ") + menu.name) << quessel.errors();
        const ScreenshotFile shot(QString::fromUtf8(menu.picture));
        const QString picture = shot.path();
        quessel.process().write(QByteArray("grab ") + menu.name + "-popup " + picture.toUtf8() + "\n");
        ASSERT_EQ(quessel.waitForLine("screenshot"), "screenshot " + picture.toUtf8()) << quessel.errors();
        EXPECT_FALSE(QImage(picture).isNull()) << menu.name;
    }
    EXPECT_EQ(quessel.quit(), 0) << quessel.errors();
}

TEST(QuesselStart, TheDetailSquareOpensTheLoupeWithATestModelAndAScreenshotIsSaved)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkpath("scans");
    const QString negative = home.filePath("scans/frame 1.tif");
    quessel::test::writeSyntheticColourNegative(std::filesystem::path(negative.toStdString()));
    // No model ships: a copy of the program finds the test suite's tiny denoise model beside it.
    QDir(home.path()).mkpath("program/models");
    const QString program = home.filePath("program/quessel");
    ASSERT_TRUE(QFile::copy(QUESSEL_EXECUTABLE, program));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(quessel::test::fixturePath("onnx/identity.onnx").string()),
                            home.filePath("program/models/SCUNet.onnx")));
    const ScreenshotFile shot("detail-loupe.png");
    const QString screenshot = shot.path();

    Quessel quessel(throwawayEnvironment(home), {negative}, {}, program);
    ASSERT_EQ(quessel.waitForLine("queue 1"), "queue 1") << quessel.errors();
    // The answer to one command about `name`, skipping the program's other lines.
    const auto answer = [&](const QByteArray& command, const QByteArray& name) {
        quessel.process().write(command + " " + name + "\n");
        for (QByteArray line = quessel.nextLine(); !line.isNull(); line = quessel.nextLine())
            if (line.endsWith(" " + name) || line.contains(" " + name + " "))
                return line.trimmed();
        return QByteArray();
    };
    // The tool opens once the frame is active; the tile replaces "Sampling…" once it is rendered.
    const QByteArray rendered = "widget loupeSampling hidden";
    QByteArray clicked = "clicked Detail";
    QByteArray panel;
    const QByteArray sampling = quessel.askUntil(
        [&] {
            if (panel != "widget loupePanel shown") {
                clicked = answer("click", "Detail");
                if (clicked != "clicked Detail")
                    return QByteArray();  // no square to click: the wait ends here
            }
            panel = answer("describe", "loupePanel");
            return panel == "widget loupePanel shown" ? answer("describe", "loupeSampling") : panel;
        },
        rendered);
    ASSERT_EQ(clicked, "clicked Detail") << quessel.errors();
    ASSERT_EQ(sampling, rendered) << quessel.errors();
    quessel.process().write("grab quessel-main-window " + screenshot.toUtf8() + "\n");
    ASSERT_EQ(quessel.waitForLine("screenshot"), "screenshot " + screenshot.toUtf8()) << quessel.errors();
    EXPECT_FALSE(QImage(screenshot).isNull());
    EXPECT_EQ(quessel.quit(), 0) << quessel.errors();
}
