#pragma once

// The export sheet's own segment control: rounded option buttons side by side, one selected,
// sized by the text size. The row is one accessible group named by its group label; each
// option is a checkable button whose accessible name is its own label or its title.

#include <vector>

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include "app/queue/ExportSegmentLook.h"

class QHBoxLayout;

namespace quessel {

class ExportSegmentButton : public QAbstractButton {
    Q_OBJECT

public:
    ExportSegmentButton(QString title, bool fillsWidth, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }
    void setMetrics(const ExportSegmentMetrics& metrics);
    bool isHovered() const { return hovered_; }
    // The look of the button as it is now.
    ExportSegmentLook look() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont titleFont() const;

    bool fillsWidth_;
    bool hovered_ = false;
    ExportSegmentMetrics metrics_;
};

class ExportSegmentRow : public QWidget {
    Q_OBJECT

public:
    // `accessibleNames` empty: each option is named by its title.
    ExportSegmentRow(QString groupLabel, std::vector<QString> titles, bool fillsWidth,
                     std::vector<QString> accessibleNames = {}, QWidget* parent = nullptr);

    void setSelectedIndex(int index);
    int selectedIndex() const { return selected_; }
    // Titles that change while the row lives (the date styles follow the day).
    void setTitles(const std::vector<QString>& titles);
    void setTextSize(TextSizeStep step);
    const std::vector<ExportSegmentButton*>& segments() const { return segments_; }

Q_SIGNALS:
    // An option was pressed (also the selected one).
    void chosen(int index);

private:
    std::vector<ExportSegmentButton*> segments_;
    QHBoxLayout* layout_;
    int selected_ = -1;
};

}  // namespace quessel
