// Makes the pictures the Help topics show from the program's own windows. The build runs it each
// time the program's views change (app/shell/CMakeLists.txt), on the program built without them:
//
//   quessel_help_pictures QUESSEL_PROGRAM FOLDER
//
// It writes three synthetic colour negatives (a landscape on orange film, as a scanner writes
// one) into a throwaway home, starts the program there offscreen on a 1920 × 1080 screen at a
// scale of 1 with its test control, lets it convert and render the first frame and saves the
// main window as Images/main-window.png in FOLDER; then it gives that frame a Radial Gradient
// mask, starts the program again and saves the window in the masking workspace as
// Images/masking-panel.png. Nothing of the user's own workspace or settings is read or touched.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>

#include <opencv2/core.hpp>

#include "Brisane/io/PositiveExportService.h"
#include "Brisane/platform/ColorSpace.h"
#include "Brisane/platform/ImageMat.h"
#include "app/help/pictures/OffscreenDesktop.h"

namespace {

constexpr int width = 1500;
constexpr int height = 1000;

// The scene, linear per channel: a sky that lightens towards the horizon with a sun in it, two
// ranges of hills, a red barn and a dark field in front. `variant` moves the sun and the hills
// a little, so that the frames of the roll differ.
cv::Vec3d scene(int x, int y, int variant)
{
    const double u = double(x) / width;
    const double v = double(y) / height;
    const double sunX = 0.72 - 0.12 * variant;
    const double sun = std::hypot(u - sunX, (v - 0.22) * 0.66);
    const double farHills = 0.52 + 0.05 * std::sin(7.0 * u + variant) + 0.02 * std::sin(23.0 * u);
    const double nearHills = 0.68 + 0.06 * std::sin(4.0 * u + 1.7 * variant) + 0.015 * std::sin(31.0 * u);
    if (v < farHills) {
        if (sun < 0.045)
            return {0.95, 0.90, 0.70};
        const double glow = std::exp(-sun * 9.0) * 0.25;
        const double lift = v / farHills;
        return {0.18 + 0.30 * lift + glow, 0.30 + 0.28 * lift + glow * 0.8, 0.62 + 0.10 * lift + glow * 0.3};
    }
    if (v < nearHills)
        return {0.10, 0.16 + 0.04 * std::sin(40.0 * u), 0.12};
    const bool barn = u > 0.24 && u < 0.36 && v > nearHills - 0.02 && v < nearHills + 0.12;
    if (barn)
        return v < nearHills + 0.02 ? cv::Vec3d{0.20, 0.20, 0.22} : cv::Vec3d{0.42, 0.07, 0.05};
    const double rows = 0.5 + 0.5 * std::sin(90.0 * u * (1.2 - v) + 30.0 * v);
    return {0.08 + 0.05 * rows, 0.11 + 0.06 * rows, 0.04};
}

// Each channel's transmittance falls from the orange base as the exposure rises, with a
// contrast of its own, inside a border of unexposed film: T = base · (L / 0.03)^(−γ).
void writeNegative(const std::filesystem::path& path, int variant)
{
    const double base[3] = {0.82, 0.48, 0.24};
    const double gamma[3] = {0.58, 0.64, 0.72};
    constexpr int border = 36;
    cv::Mat mat(height, width, CV_16UC3);
    for (int y = 0; y < height; ++y) {
        auto* row = mat.ptr<cv::Vec3w>(y);
        for (int x = 0; x < width; ++x) {
            const bool film = x < border || y < border || x >= width - border || y >= height - border;
            const cv::Vec3d light = film ? cv::Vec3d{0.03, 0.03, 0.03} : scene(x, y, variant);
            for (int c = 0; c < 3; ++c) {
                const double t = base[c] * std::pow(std::max(light[c], 0.03) / 0.03, -gamma[c]);
                row[x][c] = std::uint16_t(std::lround(brisane::colorspace::srgbEncode(t) * 65535.0));
            }
        }
    }
    brisane::PositiveExportOptions options;
    options.destination = path;
    brisane::PositiveExportService::writeTIFF16(brisane::makeImage(mat, brisane::ColorSpace::sRGB()),
                                                path.parent_path() / "scan.tif", path.parent_path(), options);
}

// The program's line protocol over its standard input and output.
class Program {
public:
    Program(const QString& executable, const QProcessEnvironment& environment, const QStringList& arguments)
    {
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(executable, arguments);
    }

    ~Program()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    void send(const QByteArray& line) { process_.write(line + "\n"); }

    // The first line that begins with `start`, or empty when the program ended or two minutes
    // passed (a loaded machine building in parallel can be slow to convert a frame).
    QByteArray waitFor(const QByteArray& start)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 120000) {
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                if (line.startsWith(start))
                    return line;
            }
            if (process_.state() == QProcess::NotRunning)
                return {};
            process_.waitForReadyRead(200);
        }
        return {};
    }

    // Waits until the last line of the program's about each state is the one given ("queue-pictures
    // 3 3", "previews 1 idle": the state is named by the line's first word), in whatever order they
    // come; false when the program ended or two minutes passed.
    bool waitForStates(std::initializer_list<QByteArray> awaited)
    {
        std::map<QByteArray, QByteArray> last;
        const auto reached = [&] {
            return std::all_of(awaited.begin(), awaited.end(),
                               [&](const QByteArray& line) { return last[line.split(' ').front()] == line; });
        };
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 120000) {
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                last[line.split(' ').front()] = line;
            }
            if (reached())
                return true;
            if (process_.state() == QProcess::NotRunning)
                return false;
            process_.waitForReadyRead(200);
        }
        return false;
    }

    bool quit()
    {
        send("quit");
        return process_.waitForFinished(60000) && process_.exitCode() == 0;
    }

private:
    QProcess process_;
};

bool grab(Program& program, const QString& path)
{
    program.send("grab quessel-main-window " + path.toUtf8());
    return program.waitFor("screenshot") == "screenshot " + path.toUtf8();
}


// Gives the active frame of the saved workspace one Radial Gradient layer around the barn.
bool addRadialGradientMask(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject workspace = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray jobs = workspace.value("jobs").toArray();
    for (qsizetype at = 0; at < jobs.size(); ++at) {
        QJsonObject job = jobs[at].toObject();
        if (job.value("sourcePath") != workspace.value("activeSourcePath"))
            continue;
        const QJsonObject component{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                                    {"kind", "radialGradient"}, {"mode", "add"},
                                    {"centerX", 0.3}, {"centerY", 0.72}, {"radiusX", 0.16}, {"radiusY", 0.12},
                                    {"feather", 0.5}};
        const QJsonObject layer{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                                {"name", "Radial Gradient"}, {"enabled", true}, {"exposure", 0.6},
                                {"components", QJsonArray{component}}};
        QJsonObject recipe = job.value("recipe").toObject();
        recipe.insert("maskLayers", QJsonArray{layer});
        job.insert("recipe", recipe);
        jobs[at] = job;
        workspace.insert("jobs", jobs);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return file.write(QJsonDocument(workspace).toJson()) > 0;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: quessel_help_pictures QUESSEL_PROGRAM FOLDER\n");
        return 2;
    }
    const QString executable = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QDir folder(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath() + "/Images");
    QDir().mkpath(folder.path());

    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    QDir root(home.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [variable, place] : {std::pair{"XDG_CONFIG_HOME", ".config"}, std::pair{"XDG_DATA_HOME", ".local/share"},
                                         std::pair{"XDG_CACHE_HOME", ".cache"}, std::pair{"XDG_STATE_HOME", ".local/state"},
                                         std::pair{"XDG_RUNTIME_DIR", "runtime"}}) {
        root.mkpath(place);
        environment.insert(variable, root.filePath(place));
    }
    QFile::setPermissions(root.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert("HOME", home.path());
    quessel::useOffscreenDesktop(environment, root);
    environment.insert("QUESSEL_TEST_CONTROL", "1");
    environment.remove("QUESSEL_SCREENSHOT");

    root.mkpath("Roll 12");
    QStringList frames;
    for (int frame = 0; frame < 3; ++frame) {
        const QString path = root.filePath(QStringLiteral("Roll 12/Roll 12 frame %1.tif").arg(frame + 4, 2, 10, QChar(u'0')));
        writeNegative(std::filesystem::path(path.toStdString()), frame);
        frames.append(path);
    }

    Program program(executable, environment, frames);
    // The queue shows its three pictures, and the first frame is converted at full size and its
    // positive rendered.
    if (!program.waitForStates({"queue-pictures 3 3", "previews 1 idle"})) {
        std::fprintf(stderr, "quessel_help_pictures: the program did not show its queue and a positive\n");
        return 1;
    }
    const QString mainWindow = folder.filePath("main-window.png");
    if (!grab(program, mainWindow)) {
        std::fprintf(stderr, "quessel_help_pictures: no picture of the main window\n");
        return 1;
    }

    if (!program.quit()) {
        std::fprintf(stderr, "quessel_help_pictures: the program did not quit\n");
        return 1;
    }

    // The first frame gets a Radial Gradient mask, written into the saved workspace as the
    // program writes its layers; started again, the program restores it, and the Masking square
    // of a frame with masks opens the masking workspace with the layer selected.
    if (!addRadialGradientMask(root.filePath(".local/share/Quessel/WorkspaceState.json"))) {
        std::fprintf(stderr, "quessel_help_pictures: the saved workspace could not be given a mask\n");
        return 1;
    }
    Program again(executable, environment, {});
    if (!again.waitForStates({"queue-pictures 3 3", "previews 1 idle"})) {
        std::fprintf(stderr, "quessel_help_pictures: the program did not restore and render its queue\n");
        return 1;
    }
    again.send("click Masking");
    if (again.waitFor("clicked").isEmpty()) {
        std::fprintf(stderr, "quessel_help_pictures: no Masking square\n");
        return 1;
    }
    const QString masking = folder.filePath("masking-panel.png");
    if (!grab(again, masking)) {
        std::fprintf(stderr, "quessel_help_pictures: no picture of the masking workspace\n");
        return 1;
    }
    again.quit();
    std::printf("%s\n%s\n", qPrintable(mainWindow), qPrintable(masking));
    return 0;
}
