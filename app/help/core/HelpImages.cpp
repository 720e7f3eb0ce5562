/*
 * Finds the files behind image references and measures their proportions. The scan picks out image
 * lines, reads a reference from each, resolves it to a file by name, and asks the source's size
 * reader for the dimensions. Any step that fails leaves that image out of the result.
 */
#include "app/help/core/HelpImages.h"

#include "app/help/core/HelpText.h"

#include <QDir>
#include <QFileInfo>
#include <QStringView>

namespace quessel {

namespace {

QStringView lastPathComponent(QStringView reference)
{
    while (reference.endsWith(u'/'))
        reference.chop(1);
    // Without a slash lastIndexOf gives -1, so the slice starts at 0 and takes the whole name.
    return reference.sliced(reference.lastIndexOf(u'/') + 1);
}

// The reference of an image line as the measuring scan reads it: from the first "](" to the
// first ")" after it, without a caption.
std::optional<QString> imageLineReference(QStringView line)
{
    const qsizetype opening = line.indexOf(u"](");
    if (opening < 0)
        return std::nullopt;
    const qsizetype start = opening + 2;
    const qsizetype closing = line.indexOf(u')', start);
    if (closing < 0)
        return std::nullopt;
    QStringView reference = line.sliced(start, closing - start);
    // For `x.png "A (b)"` the first ")" has already cut the text to `x.png "A (b`; searching for
    // the opening quote alone still leaves "x.png".
    const qsizetype caption = reference.lastIndexOf(u" \"");
    if (caption >= 0)
        reference = reference.first(caption);
    return trimHelpHorizontalSpace(reference).toString();
}

std::optional<double> aspectRatio(const HelpContentSource& source, const QString& reference)
{
    const std::optional<QString> file = helpImageURL(source.root, reference);
    // The reader may be unset, and calling an empty std::function throws.
    if (!file || !source.readImageSize)
        return std::nullopt;
    const QSize size = source.readImageSize(*file);
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    // Converted before dividing: 1600 by 1200 gives 1.33, where integers would give 1.
    return double(size.width()) / double(size.height());
}

}  // namespace

std::optional<QString> helpImageURL(const QString& root, const QString& reference)
{
    const QStringView name = lastPathComponent(reference);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Turns away ".png" (dot at 0), "photo" (dot at -1) and "photo." (dot at the end).
    if (dot <= 0 || dot == name.size() - 1)
        return std::nullopt;
    const QDir rootFolder(root);
    for (const QString& folder : {QString(), QStringLiteral("Help/Images"), QStringLiteral("Images"), QStringLiteral("Help")}) {
        const QString path = rootFolder.filePath(folder.isEmpty() ? name.toString() : folder + u'/' + name.toString());
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

std::map<QString, double> helpImageAspectRatios(const HelpContentSource& source, const QString& body)
{
    std::map<QString, double> ratios;
    for (const QStringView line : QStringView(body).split(u'\n')) {
        const QStringView trimmed = trimHelpHorizontalSpace(line);
        if (!trimmed.startsWith(u"!["))
            continue;
        const std::optional<QString> reference = imageLineReference(trimmed);
        // Only measured references are in the map, so a repeated one that failed is tried again.
        if (!reference || ratios.contains(*reference))
            continue;
        if (const std::optional<double> ratio = aspectRatio(source, *reference))
            ratios.emplace(*reference, *ratio);
    }
    return ratios;
}

}  // namespace quessel
