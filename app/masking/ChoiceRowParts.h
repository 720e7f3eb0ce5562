#pragma once

// The pieces the rows of the people chooser are made of: a pressable row face that lights up
// while selected or hovered, a round tick, and a person's headshot tile.

#include <QFrame>
#include <QImage>

#include "app/viewkit/Palette.h"

namespace quessel {

// A row that acts as one button: a click anywhere on it (outside its own buttons) is `clicked`.
// Its rounded face is teal while selected and lighter while hovered or pressed; `isEmphasised`
// tells the texts drawn on it to brighten.
class ChoiceRowFace : public QFrame {
    Q_OBJECT

public:
    explicit ChoiceRowFace(QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isEmphasised() const { return selected_ || hovering_ || pressed_; }

Q_SIGNALS:
    void clicked();
    void emphasisChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setFlags(bool hovering, bool pressed);

    bool selected_ = false;
    bool hovering_ = false;
    bool pressed_ = false;
};

// A round tick: a filled disc with a check mark while ticked, an empty ring otherwise.
class TickMark : public QWidget {
    Q_OBJECT

public:
    explicit TickMark(double side, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    SRGBColor colour() const { return colour_; }
    void show(bool ticked, SRGBColor colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double side_;
    bool ticked_ = false;
    SRGBColor colour_ = Palette::textTertiary;
};

// A person's headshot scaled to fill the tile, clipped to rounded corners and outlined in teal
// while the person is ticked; a portrait symbol where there is no headshot.
class HeadshotTile : public QWidget {
    Q_OBJECT

public:
    HeadshotTile(double textScale, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool hasHeadshot() const { return !headshot_.isNull(); }
    void show(const QImage& headshot, bool ticked);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double textScale_;
    QImage headshot_;
    bool ticked_ = false;
};

}  // namespace quessel
