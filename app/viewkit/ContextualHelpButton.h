#pragma once

#include <QPushButton>
#include <QString>

#include "app/workspace/persistence/AppSettingsTypes.h"

namespace quessel {

// The point size of the contextual help button's question mark for the text size.
double contextualHelpIconSize(TextSizeStep step);

// The question-mark button of a section header: it opens Help at the topic that explains the
// section (through ContextualHelpOpening.h). Drawn by the style in the shared icon-button look
// (resting grey 181); the symbol's size follows the application's text size. Tooltip and
// accessible name are the label as given.
class ContextualHelpButton : public QPushButton {
    Q_OBJECT

public:
    ContextualHelpButton(QString topicId, const QString& label, QWidget* parent = nullptr);

    const QString& topicId() const { return topicId_; }
    // The symbol's side in points for the text size in force.
    double symbolSize() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void followTextSize();

    QString topicId_;
};

}  // namespace quessel
