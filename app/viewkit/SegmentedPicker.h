#pragma once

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

// How a segment is drawn, in the grey controls' look: resting grey with its outline and light
// text; the light fill with dark text under the pointer, a darker light fill while pressed (an
// enabled segment that is not the current choice only); teal with white text for the current
// choice; faded to 0.7 while disabled.
ButtonLook segmentedPickerSegmentLook(ButtonState state);

// One segment: a checkable button that paints its part of the picker's rounded outline.
class SegmentedPickerSegment : public QAbstractButton {
    Q_OBJECT

public:
    enum class Position { only, first, middle, last };

    SegmentedPickerSegment(QString title, Position position, QWidget* parent = nullptr);

    // The width of the title in the segment's font.
    double titleWidth() const;
    // The title with the full padding; at least the title (the picker places the segments).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    ButtonLook look() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Position position_;
    bool hovering_ = false;
};

// A row of exclusive segments, one per choice, at most one of them the current choice. A click
// on a segment makes it current and reports it through `segmentChosen` (also when it already
// was); setting the choice from the program reports nothing. Each segment is as wide as its
// title with the same padding on both sides: the picker asks for the full padding and never
// grows past it; a row with less room may make it narrower, down to its tightest padding, and
// every segment then gives up the same padding (SegmentedPickerGeometry), so no segment is cut
// and none is left out.
class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedPicker(QWidget* parent = nullptr);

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

private:
    void choose(int index);
    std::vector<double> titleWidths() const;
    // The picker's width with `padding` (points) on each side of every title.
    int widthWithPadding(double padding) const;
    void layOutSegments();

    QButtonGroup* group_;
    std::vector<SegmentedPickerSegment*> segments_;
    int current_ = -1;
};

}  // namespace quessel
