#pragma once

#include <QObject>

namespace quessel {

// The process-wide announcement that every slider value box with a typed value must commit it
// now: the ordered shutdown sends it before the workspace is saved. Main thread only.
class ValueBoxEditEnding : public QObject {
    Q_OBJECT

public:
    static ValueBoxEditEnding& instance();

Q_SIGNALS:
    void endEditingForTermination();
};

// What the ordered shutdown calls: every pending typed value is committed into its frame.
void endSliderValueBoxEditingForTermination();

}  // namespace quessel
