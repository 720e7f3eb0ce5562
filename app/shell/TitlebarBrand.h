#pragma once

#include <QWidget>

namespace quessel {

// The band at the top of the main window's content: the window manager owns the real title
// bar, so the light band with the application's 16-pixel icon and "Quessel" in semibold, centred,
// is drawn here. Pressing and dragging it moves the window, as a title bar does.
class TitlebarBrand : public QWidget {
    Q_OBJECT

public:
    static constexpr int bandHeight = 28;

    explicit TitlebarBrand(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The rectangle the icon and the name are drawn in, centred in the band.
    QRect brandRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont brandFont() const;
};

}  // namespace quessel
