/*
 * Appends each property the model's notifier announces to a list, which the counts are then taken
 * from.
 */
#include "support/workspace/PropertyChangeRecorder.h"

#include <algorithm>

#include "app/workspace/WorkspaceModelNotifier.h"

namespace quessel::test {

PropertyChangeRecorder::PropertyChangeRecorder(WorkspaceModel& model)
    : connection_(QObject::connect(&model.notifier(), &WorkspaceModelNotifier::propertyChanged,
                                   [this](WorkspaceProperty property) { changes_.push_back(property); }))
{
}

PropertyChangeRecorder::~PropertyChangeRecorder()
{
    // The slot captures this recorder, so it must not be called once the recorder is gone.
    QObject::disconnect(connection_);
}

int PropertyChangeRecorder::count(WorkspaceProperty property) const
{
    return static_cast<int>(std::count(changes_.begin(), changes_.end(), property));
}

}  // namespace quessel::test
