#pragma once

#include <QObject>

#include "app/workspace/WorkspaceProperty.h"

namespace quessel {

// The model's one change signal, apart from the model so that WorkspaceModel.h needs no Qt:
// views include this header and connect to WorkspaceModel::notifier(). Emitted on the main
// thread after the new value is stored.
class WorkspaceModelNotifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void propertyChanged(quessel::WorkspaceProperty property);
};

}  // namespace quessel
