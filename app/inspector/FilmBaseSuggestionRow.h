#pragma once

#include <QPushButton>
#include <QString>

class QLabel;

namespace quessel {

class ElidedLabel;

// The widths of the name and of "already saved" in `room` points: both whole when they fit;
// else they share the room, the shorter one whole when it needs less than half, the other
// taking the rest; else half each. Never less than nothing. Qt-free.
struct SuggestionTextWidths {
    double name;
    double saved;
};
SuggestionTextWidths suggestionTextWidths(double nameWidth, double savedWidth, double room);

// One saved name offered while a film-base name is typed: a whole-row button in the shared
// hover-row look with the name, its "Color" or "B&W" badge and, at the right end, "already
// saved", in the body font. Where the row is too narrow for its texts they share its room
// (suggestionTextWidths): what does not fit ends in an ellipsis, never cut through a letter.
class FilmBaseSuggestionRow : public QPushButton {
    Q_OBJECT

public:
    FilmBaseSuggestionRow(const QString& name, bool isColor, QWidget* parent = nullptr);

    ElidedLabel& nameLine() const { return *name_; }
    QLabel& badge() const { return *badge_; }
    ElidedLabel& savedLine() const { return *saved_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeParts();

    ElidedLabel* name_;
    QLabel* badge_;
    ElidedLabel* saved_;
};

}  // namespace quessel
