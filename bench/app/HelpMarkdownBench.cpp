// Help article bodies are parsed into blocks again whenever a view needs them (the page outline,
// each article build, each change of the text scale): a 2,000-line topic with every kind of
// block should parse in 5 ms or less on one core.
#include "app/help/core/HelpBlockParser.h"
#include "app/help/core/HelpInlineParser.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

// About 2,000 lines: sections of headings, paragraphs with inline Markdown, lists, a table, a
// quote, an image, a fenced code block and a rule.
QString largeTopicBody()
{
    QString body;
    int lines = 0;
    for (int section = 0; lines < 2000; ++section) {
        const QString number = QString::number(section);
        const QString text = QStringLiteral(
            "## Section %1: Curves & *Contrast*\n"
            "\n"
            "A paragraph about the **tone curve** with `inline code`, a [link](help:tone-curve#points \"Points\") and\n"
            "a second line that continues it with _emphasis_, ~~old~~ words and <https://example.org/%1>.\n"
            "\n"
            "- First item with **strong** text\n"
            "  continued on an indented line\n"
            "* Second item with `code`\n"
            "+ Third item\n"
            "\n"
            "1. Ordered one\n"
            "2. Ordered [two](help:shortcuts)\n"
            "\n"
            "| Control | Shortcut | Notes |\n"
            "|:---|:---:|---:|\n"
            "| Undo | `Ctrl+Z` | *always* |\n"
            "| Redo | `Ctrl+Shift+Z` | twice |\n"
            "\n"
            "> A quote that spans\n"
            "> two lines with a [link](help:x).\n"
            "\n"
            "![A scan of frame %1](Images/scan-%1.png \"The *finished* print\")\n"
            "\n"
            "```\n"
            "  code line one\n"
            "  code line two\n"
            "```\n"
            "\n"
            "---\n"
            "\n").arg(number);
        body += text;
        lines += text.count(u'\n');
    }
    return body;
}

void parseLargeTopic(benchmark::State& state)
{
    const QString body = largeTopicBody();
    for (auto _ : state)
        benchmark::DoNotOptimize(quessel::parseHelpBlocks(body, 1.3));
    state.counters["lines"] = double(body.count(u'\n'));
}
BENCHMARK(parseLargeTopic)->Unit(benchmark::kMillisecond);

void parseLongParagraphOfUnmatchedOpeners(benchmark::State& state)
{
    QString text;
    for (int index = 0; index < 4000; ++index)
        text += QStringLiteral("*a _b [c ~e ![d ");
    for (auto _ : state)
        benchmark::DoNotOptimize(quessel::parseHelpInline(text, 1.0));
}
BENCHMARK(parseLongParagraphOfUnmatchedOpeners)->Unit(benchmark::kMillisecond);

}  // namespace
