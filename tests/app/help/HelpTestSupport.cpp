/*
 * Turns parsed help text and blocks into short strings that a test can compare in one assertion,
 * and writes the files that a test then loads. describeBlocks visits a block with BlockDescriber,
 * which reduces inline text to its plain string, while describeRuns keeps the marks and links that
 * the plain string drops. The two writers throw when a file can't be written, so a broken fixture
 * doesn't pass for a wrong result.
 */
#include "HelpTestSupport.h"

#include "app/help/core/HelpAttributedText.h"
#include "app/help/core/HelpContentLoader.h"

#include "Brisane/platform/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <stdexcept>

namespace quessel::test {

namespace {

std::string plain(const HelpAttributedText& text)
{
    return helpPlainString(text).toStdString();
}

std::string bracketed(const std::vector<HelpAttributedText>& texts)
{
    std::string result;
    for (const HelpAttributedText& text : texts)
        result += "[" + plain(text) + "]";
    return result;
}

// std::visit picks the overload by the block's type at compile time, so a new kind of block needs
// an overload here before describeBlocks compiles again.
struct BlockDescriber {
    std::string operator()(const HelpHeading& heading) const
    {
        return "h" + std::to_string(heading.level) + "#" + heading.anchor.toStdString() + " " + plain(heading.text);
    }
    std::string operator()(const HelpParagraph& paragraph) const { return "p " + plain(paragraph.text); }
    std::string operator()(const HelpImage& image) const
    {
        std::string text = "img alt=" + image.alt.toStdString() + " ref=" + image.reference.toStdString();
        // An absent caption leaves the field out, while a caption that is present but empty still
        // prints " caption=".
        if (image.caption)
            text += " caption=" + plain(*image.caption);
        return text;
    }
    std::string operator()(const HelpCodeBlock& code) const { return "code " + code.code.toStdString(); }
    std::string operator()(const HelpBlockquote& quote) const { return "quote " + plain(quote.text); }
    std::string operator()(const HelpUnorderedList& list) const { return "ul " + spaced(list.items); }
    std::string operator()(const HelpOrderedList& list) const { return "ol " + spaced(list.items); }
    std::string operator()(const HelpTable& table) const
    {
        std::string text = "table " + bracketed(table.headers);
        for (const std::vector<HelpAttributedText>& row : table.rows)
            text += " / " + bracketed(row);
        return text;
    }
    std::string operator()(const HelpRule&) const { return "rule"; }

    static std::string spaced(const std::vector<HelpAttributedText>& items)
    {
        std::string text;
        // The space goes before each item but the first: items a and b give "[a] [b]", where
        // bracketed gives "[a][b]".
        for (const HelpAttributedText& item : items)
            text += (text.empty() ? "[" : " [") + plain(item) + "]";
        return text;
    }
};

}  // namespace

std::string describeRuns(const HelpAttributedText& text)
{
    std::string result;
    for (const HelpTextRun& run : text.runs) {
        // Marks are gathered in a fixed order, so a run that is both strong and emphasised reads
        // "{em,strong}".
        std::vector<std::string> marks;
        if (run.emphasis)
            marks.push_back("em");
        if (run.strong)
            marks.push_back("strong");
        if (run.code)
            marks.push_back("code");
        if (run.strikethrough)
            marks.push_back("strike");
        if (!run.link.isEmpty())
            marks.push_back("link=" + run.link.toStdString());
        if (!result.empty())
            result += "|";
        if (!marks.empty()) {
            result += "{";
            for (std::size_t index = 0; index < marks.size(); ++index)
                result += (index ? "," : "") + marks[index];
            result += "}";
        }
        result += run.text.toStdString();
    }
    return result;
}

std::vector<std::string> describeBlocks(const std::vector<HelpBlock>& blocks)
{
    std::vector<std::string> lines;
    for (const HelpBlock& block : blocks)
        lines.push_back(std::visit(BlockDescriber{}, block));
    return lines;
}

void writeFile(const QString& folder, const QString& relativePath, const QByteArray& contents)
{
    const QString path = QDir(folder).filePath(relativePath);
    // QFile creates the file but not its folders, so opening "Help/Topics/a.md" would fail without
    // this.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // write returns the number of bytes taken or -1, so a short write and a failed one both differ
    // from the size.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QSize imageHeaderSize(const QString& filePath)
{
    // A file whose header can't be read gives an invalid QSize rather than an error.
    return QImageReader(filePath).size();
}

void writeImage(const QString& folder, const QString& relativePath, QSize size)
{
    const QString path = QDir(folder).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    // A QImage made from a size alone has uninitialised pixels, so they are set before saving.
    image.fill(Qt::gray);
    if (!image.save(path))
        throw std::runtime_error("cannot write " + path.toStdString());
}

void drainHelpContentQueue()
{
    helpContentQueue().sync([] {});
}

}  // namespace quessel::test
