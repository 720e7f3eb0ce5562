#pragma once

#include <QAbstractButton>

#include "app/masking/ComponentListTexts.h"
#include "app/viewkit/ShrunkLabel.h"

namespace quessel {

// The header's line as it is drawn, one text in two colours: the title, then the mode word with
// its separator. A line that does not fit is cut at its end: the mode word's run ends in "…", or
// is left out and the title ends in "…".
struct ComponentHeaderLine {
    QString title;
    QString mode;
};

// The header of a component entry, a whole-row button: the chevron (pointing right, turned down
// while the entry is open), the component's title and, after "  ·  ", its combine-mode word,
// on one line that shrinks to 80 % before it is cut short at its end, so the name is read first
// and the mode word gives way; the name keeps at least its first letter and "…". It is drawn in
// the row look, which emphasises it while the pointer is over it or it is pressed: the chevron,
// the title and the mode word then turn to the bright grey.
class ComponentHeaderButton : public QAbstractButton {
    Q_OBJECT

public:
    ComponentHeaderButton(double textScale, QWidget* parent = nullptr);

    void setTitle(ComponentHeaderTitle title);
    const ComponentHeaderTitle& title() const { return title_; }
    void setExpanded(bool expanded);
    bool isExpanded() const { return expanded_; }
    // Hovered or pressed while enabled: the row's content is drawn bright.
    bool isEmphasized() const;
    // How the title's line is drawn at the current width.
    ShrunkLabel titleFit() const;
    // The texts drawn at the current width.
    ComponentHeaderLine shownLine() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double titleRoom() const;
    double titleWidth(double scale) const;

    double textScale_;
    ComponentHeaderTitle title_;
    bool expanded_ = false;
    bool hovering_ = false;
};

}  // namespace quessel
