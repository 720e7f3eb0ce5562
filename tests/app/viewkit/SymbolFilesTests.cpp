// The project's symbols (resources/icons): each is a shape in one colour, so that a view that
// draws it in its label's colour (SymbolTint.h, filling every pixel it covers) keeps every part
// of it. A second colour (a white check on a black disc) would be filled over and lost.
#include <gtest/gtest.h>

#include <span>

#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace quessel {
namespace {

// The symbol files: every icon but the application's own, which is a picture in its colours.
QStringList symbolFiles()
{
    QStringList files;
    for (QDirIterator it(":/icons", {"*.svg"}); it.hasNext();) {
        const QString file = it.next();
        if (!file.endsWith("/quessel.svg"))
            files << file;
    }
    files.sort();
    return files;
}

QImage rendered(const QString& file, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer(file).render(&painter, QRectF(0, 0, side, side));
    return image;
}

TEST(SymbolFiles, EachIsOneShapeInBlackThatATintKeepsWhole)
{
    const QStringList files = symbolFiles();
    ASSERT_GE(files.size(), 20) << "the symbols are compiled into the program";
    for (const QString& file : files) {
        const QImage shape = rendered(file, 48);
        int covered = 0;
        int coloured = 0;
        for (int y = 0; y < shape.height(); ++y)
            for (const QRgb pixel : std::span(reinterpret_cast<const QRgb*>(shape.constScanLine(y)), shape.width())) {
                covered += qAlpha(pixel) > 0;
                coloured += qAlpha(pixel) > 0 && (qRed(pixel) | qGreen(pixel) | qBlue(pixel)) > 8;
            }
        EXPECT_GT(covered, 0) << file.toStdString() << " draws something";
        EXPECT_EQ(coloured, 0) << file.toStdString() << " has parts in a second colour, which a tint fills over";
    }
}

}  // namespace
}  // namespace quessel
