#pragma once

#include <map>
#include <vector>

#include <QObject>

#include "app/workspace/WorkspaceModel.h"

namespace quessel::test {

// Counts the model's change signals, per property and in order.
class PropertyChangeRecorder {
public:
    explicit PropertyChangeRecorder(WorkspaceModel& model);
    ~PropertyChangeRecorder();

    int count(WorkspaceProperty property) const;
    const std::vector<WorkspaceProperty>& changes() const { return changes_; }
    void clear() { changes_.clear(); }

private:
    QMetaObject::Connection connection_;
    std::vector<WorkspaceProperty> changes_;
};

}  // namespace quessel::test
