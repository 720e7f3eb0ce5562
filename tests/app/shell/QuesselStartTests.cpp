// The real program starts, reaches its event loop and ends with status 0 when asked to quit,
// in a throwaway home with its own XDG folders.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Generous backstops: a loaded 2-core machine may take seconds to start a Qt program.
constexpr int startBackstopMs = 30000;

QProcessEnvironment throwawayEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QDir root(home.path());
    const char* folders[][2] = {
        {"XDG_CONFIG_HOME", ".config"},
        {"XDG_DATA_HOME", ".local/share"},
        {"XDG_CACHE_HOME", ".cache"},
        {"XDG_STATE_HOME", ".local/state"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto& [variable, folder] : folders) {
        root.mkpath(folder);
        environment.insert(variable, root.filePath(folder));
    }
    QFile::setPermissions(root.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert("HOME", home.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QUESSEL_TEST_CONTROL", "1");
    return environment;
}

bool waitForLine(QProcess& process, const QByteArray& line)
{
    QByteArray seen;
    while (!seen.contains(line + '\n')) {
        if (!process.waitForReadyRead(startBackstopMs))
            return false;
        seen += process.readAllStandardOutput();
    }
    return true;
}

}  // namespace

TEST(QuesselStart, ReachesItsEventLoopAndExitsZeroWhenAskedToQuit)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess quessel;
    quessel.setProcessEnvironment(throwawayEnvironment(home));
    quessel.setProcessChannelMode(QProcess::SeparateChannels);
    quessel.start(QUESSEL_EXECUTABLE, {});
    ASSERT_TRUE(quessel.waitForStarted(startBackstopMs)) << quessel.errorString().toStdString();

    ASSERT_TRUE(waitForLine(quessel, "running")) << quessel.readAllStandardError().toStdString();
    EXPECT_EQ(quessel.state(), QProcess::Running);

    quessel.write("quit\n");
    ASSERT_TRUE(quessel.waitForFinished(startBackstopMs));
    EXPECT_EQ(quessel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quessel.exitCode(), 0) << quessel.readAllStandardError().toStdString();
}
