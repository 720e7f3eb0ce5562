#pragma once

#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include "app/viewkit/ButtonLooks.h"

class QButtonGroup;

namespace quessel {

// One choice of a segmented picker: its title and, when not empty, a help text of its own
// (a segment without one shows the picker's tooltip).
struct SegmentedPickerChoice {
    QString title;
    QString help;
};

// How a picker is drawn.
enum class SegmentedPickerShape {
    // Segments butted side by side inside one rounded outline, titles at 10·s, 24·s high.
    butted,
    // Capsule segments 2·s apart on a capsule track of the panel colour outlined by the button
    // border, inset 3·s, the track as wide as the row; titles at 13·s, segments 28·s high (to
    // the nearest pixel), each capsule filling its whole segment; in a narrow row a segment
    // gives up its padding (down to 4·s), then its title shrinks to 0.85 of its size, and only
    // then is it cut with an ellipsis.
    capsuleTrack,
};

// How a butted segment is drawn, in the grey controls' look: resting grey with its outline and
// light text; the light fill with dark text under the pointer, a darker light fill while pressed
// (an enabled segment that is not the current choice only); teal with white text for the current
// choice; faded to 0.7 while disabled.
ButtonLook segmentedPickerSegmentLook(ButtonState state);

// How a capsule segment is drawn: the light fill with dark text under the pointer of an enabled
// segment, a darker light fill while pressed; else teal with white text for the current choice
// (also disabled), else no fill and light text. The current choice under the pointer keeps a
// light-teal ring of 2 points; no other segment has an outline. Faded to 0.7 while disabled.
ButtonLook capsuleSegmentLook(ButtonState state);

// One segment: a checkable button that paints its part of the picker.
class SegmentedPickerSegment : public QAbstractButton {
    Q_OBJECT

public:
    enum class Position { only, first, middle, last };

    SegmentedPickerSegment(QString title, Position position, SegmentedPickerShape shape = SegmentedPickerShape::butted,
                           QWidget* parent = nullptr);

    // Sized by `scale` instead of the inspector's text size; none: by the text size again.
    void setFixedScale(std::optional<double> scale);
    // The factor s of its sizes.
    double scale() const;
    // The width of the title in the segment's font.
    double titleWidth() const;
    // The title with the full padding; at least the title (the picker places the segments).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    ButtonLook look() const;
    // The title as drawn: whole, or cut with an ellipsis in a capsule too narrow for it.
    QString shownTitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyScale();
    QRectF capsuleTitleBox() const;
    void paintButted(QPainter& painter, const ButtonLook& face);
    void paintCapsule(QPainter& painter, const ButtonLook& face);

    Position position_;
    SegmentedPickerShape shape_;
    std::optional<double> fixedScale_;
    bool hovering_ = false;
};

// A row of exclusive segments, one per choice, at most one of them the current choice, drawn
// selected. A click on a segment makes it current and reports it through `segmentChosen` (also
// when it already was); setting the choice from the program reports nothing.
//
// Butted, each segment is as wide as its title with the same padding on both sides: the picker
// asks for the full padding and never grows past it unless it fills its width; a row with less
// room may make it narrower, down to its tightest padding, and every segment then gives up the
// same padding (SegmentedPickerGeometry), so no segment is cut and none is left out. A picker
// that fills its width (setFillsWidth) takes the room it is given and shares it out evenly.
// On a capsule track the picker always fills its width and the segments share it out evenly.
class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedPicker(QWidget* parent = nullptr);
    explicit SegmentedPicker(SegmentedPickerShape shape, QWidget* parent = nullptr);

    SegmentedPickerShape shape() const { return shape_; }
    // Sizes the picker by `scale` instead of the inspector's text size (a window whose text does
    // not follow the text size); none: by the text size again.
    void setFixedScale(std::optional<double> scale);
    // The factor s of its sizes.
    double scale() const;
    // Butted segments that take all the width the row gives the picker.
    void setFillsWidth(bool fills);

    // Replaces the segments; the current index is kept while it still names a segment.
    void setChoices(const std::vector<SegmentedPickerChoice>& choices);
    int count() const { return int(segments_.size()); }
    SegmentedPickerSegment& segment(int index) const { return *segments_.at(std::size_t(index)); }
    // The current choice, or -1 for none.
    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void segmentChosen(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(int index);
    std::vector<double> titleWidths() const;
    // The butted picker's width with `padding` (points) on each side of every title.
    int widthWithPadding(double padding) const;
    void layOutSegments();
    void layOutButted();
    void layOutCapsules();
    // A capsule track's inset (3·s) and its segments' height (28·s), each in whole pixels.
    int capsuleInset() const;
    int capsuleSegmentHeight() const;

    SegmentedPickerShape shape_;
    std::optional<double> fixedScale_;
    bool fillsWidth_ = false;
    QButtonGroup* group_;
    std::vector<SegmentedPickerSegment*> segments_;
    int current_ = -1;
};

}  // namespace quessel
