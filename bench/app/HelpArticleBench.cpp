// The Help article page builds a widget per block and parses the body again on each build and
// each change of the text scale. Opening an article of 300 blocks (a third with links, some
// tables and code blocks) and then changing the text scale once should each take 250 ms or
// less to the first complete paint, on the offscreen platform.
#include "app/help/HelpTopicView.h"
#include "app/help/core/HelpWindowModel.h"
#include "app/platform/QtScheduler.h"
#include "app/platform/TaskRuntime.h"
#include "app/viewkit/QuesselStyle.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace quessel;

// 300 blocks: paragraphs (every third with a link), headings, lists, tables and code.
QString articleOf300Blocks()
{
    QString body;
    int blocks = 0;
    for (int section = 0; blocks < 300; ++section) {
        body += QStringLiteral("## Section %1\n\n").arg(section);
        ++blocks;
        for (int paragraph = 0; paragraph < 6 && blocks < 300; ++paragraph, ++blocks) {
            body += QStringLiteral("A paragraph of Help text about **negatives**, `scans` and the *positive* they make, "
                                   "long enough to wrap over two or three lines of the article column.");
            if ((blocks % 3) == 0)
                body += QStringLiteral(" See [the crop tool](help:crop-tool#edges).");
            body += QStringLiteral("\n\n");
        }
        if (blocks < 300 && section % 3 == 0) {
            body += QStringLiteral("| Key | Action |\n|---|---|\n| Ctrl+Z | Undo |\n| Ctrl+Shift+Z | Redo |\n\n");
            ++blocks;
        } else if (blocks < 300 && section % 3 == 1) {
            body += QStringLiteral("```\nquessel --help\nexport --format tiff\n```\n\n");
            ++blocks;
        } else if (blocks < 300) {
            body += QStringLiteral("- first item\n- second [item](https://example.org)\n- third item\n\n");
            ++blocks;
        }
    }
    return body;
}

// Runs the zero-delay steps the page leaves (published heights, its place) and paints it.
void paintCompletely(QWidget& window)
{
    for (int round = 0; round < 6; ++round)
        QCoreApplication::processEvents();
    window.repaint();
}

struct Bench {
    QtScheduler scheduler;
    TaskRuntime runtime{scheduler, {.interactive = 1, .background = 1}};
    QTemporaryDir root;
    HelpWindowModel model{runtime, {root.path(), {}}, std::nullopt};
    HelpTopic topic;

    Bench()
    {
        topic.id = QStringLiteral("long");
        topic.title = QStringLiteral("Long");
        topic.body = articleOf300Blocks();
        // The model's own read of the empty folder ends first; then the article is its topic.
        while (model.isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        model.topicsDidLoad({topic});
    }
};

void openArticle(benchmark::State& state)
{
    Bench bench;
    for (auto _ : state) {
        QWidget window;
        window.resize(1000, 680);
        auto* page = new HelpTopicView(bench.topic, 1.3, bench.model, bench.root.path(), &window);
        page->resize(window.size());
        window.show();
        paintCompletely(window);
        benchmark::DoNotOptimize(page);
        state.PauseTiming();
        window.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(openArticle)->Unit(benchmark::kMillisecond)->Iterations(5);

void changeTextScale(benchmark::State& state)
{
    Bench bench;
    QWidget window;
    window.resize(1000, 680);
    auto* page = new HelpTopicView(bench.topic, 1.3, bench.model, bench.root.path(), &window);
    page->resize(window.size());
    window.show();
    paintCompletely(window);
    double scale = 1.3;
    for (auto _ : state) {
        scale = scale == 1.3 ? 2.0 : 1.3;
        page->setTextScale(scale);
        paintCompletely(window);
    }
}
BENCHMARK(changeTextScale)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QuesselStyle::installOn(application);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
