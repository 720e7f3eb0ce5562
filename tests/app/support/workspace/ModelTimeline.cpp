/*
 * Merges two sources into one ordered list: the notifier's property signals and the model's own
 * trace of calls. The trace sends no signal, so it is read at each property change and again when
 * the events are asked for.
 */
#include "support/workspace/ModelTimeline.h"

#include "app/workspace/WorkspaceModelNotifier.h"

namespace quessel::test {

ModelTimeline::ModelTimeline(WorkspaceModel& model)
    : model_(model)
{
    model_.clearNotYetBuiltCalls();
    connection_ = QObject::connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged,
                                   [this](WorkspaceProperty property) {
                                       // Calls traced before this change go in first, which keeps
                                       // the order true.
                                       takeNewCalls();
                                       events_.push_back("set " + std::string(propertyName(property)));
                                   });
}

ModelTimeline::~ModelTimeline()
{
    QObject::disconnect(connection_);
}

std::vector<std::string> ModelTimeline::events()
{
    takeNewCalls();
    return events_;
}

void ModelTimeline::takeNewCalls()
{
    const std::vector<std::string>& calls = model_.notYetBuiltCalls();
    for (; callsTaken_ < calls.size(); ++callsTaken_)
        events_.push_back(calls[callsTaken_]);
}

}  // namespace quessel::test
