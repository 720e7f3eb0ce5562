#pragma once

#include <functional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/viewkit/MeterFraction.h"

class QLabel;

namespace quessel {

class EstimatedProgressBar;
class InspectorContext;

// The expected length of a model's one-time preparation: the bar reaches 90 % after it.
inline constexpr int modelPreparationEstimateSeconds = 33;

// The texts of the row for a model's short name ("denoise").
QString modelPreparingText(const QString& name);
QString modelPreparingHelp(const QString& name);
QString modelFailedText(const QString& name);
QString modelFailedHelp(const QString& name);
// The name with the first letter of each word in capitals ("Denoise").
QString capitalisedWords(const QString& name);

// Shown in place of the controls that need a machine-learning model while the model is not
// ready yet. Preparing: an estimated bar that fills to 90 % over about 33 seconds from the first
// time the program saw this model preparing (modelPreparationStartDate, so a row made again
// continues the bar), with a line that explains the wait. When the context says the model
// failed to load: an amber warning and a line that asks to reopen the program. The form follows
// the context on every change; the bar's timer runs only while the bar shows.
class MLPreparingRow : public QWidget {
    Q_OBJECT

public:
    MLPreparingRow(QString name, const InspectorContext* context, QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    bool showsFailure() const { return failed_; }
    EstimatedProgressBar& bar() const { return *bar_; }
    // The line of the form shown now.
    QLabel& line() const;
    // Tests give a clock of their own.
    void setClock(std::function<MeterClock::time_point()> clock);

private:
    void refresh();
    void startBar();

    QString name_;
    QPointer<const InspectorContext> context_;
    bool failed_ = false;
    QWidget* preparing_;
    EstimatedProgressBar* bar_;
    QLabel* preparingLine_;
    QWidget* failure_;
    QLabel* failureLine_;
};

}  // namespace quessel
