#pragma once

// The export sheet's naming block for a batch: the pattern field, the "{name}", "{counter}"
// and "{date}" buttons (each appends its token at the end of the pattern), the counter width
// and the date style. The date styles are titled with today's date in each style.

#include <QWidget>

#include "app/workspace/persistence/AppSettingsTypes.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quessel {

class ExportItemsSheetState;
class ExportSegmentRow;

class ExportSheetNamingControls : public QWidget {
    Q_OBJECT

public:
    explicit ExportSheetNamingControls(ExportItemsSheetState& state, QWidget* parent = nullptr);

    void refresh();
    void setTextSize(TextSizeStep step);

    QLineEdit& patternField() const { return *pattern_; }
    QPushButton& nameToken() const { return *name_; }
    QPushButton& counterToken() const { return *counter_; }
    QPushButton& dateToken() const { return *date_; }
    ExportSegmentRow& counterWidthRow() const { return *counterWidth_; }
    ExportSegmentRow& dateStyleRow() const { return *dateStyle_; }

private:
    ExportItemsSheetState& state_;
    QLabel* label_;
    QLineEdit* pattern_;
    QPushButton* name_;
    QPushButton* counter_;
    QPushButton* date_;
    ExportSegmentRow* counterWidth_;
    ExportSegmentRow* dateStyle_;
};

}  // namespace quessel
