/*
 * Counts render requests by listening to the model's property changes, from construction until the
 * counter is destroyed.
 */
#include "support/workspace/RenderRequestCounter.h"

#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/rendering/PreviewValueTypes.h"

namespace quessel::test {

RenderRequestCounter::RenderRequestCounter(WorkspaceModel& model)
    : connection_(QObject::connect(&model.notifier(), &WorkspaceModelNotifier::propertyChanged,
                                   [this, &model](WorkspaceProperty property) {
                                       // A pending request counts when it is set, not when it is
                                       // cleared: setting and then clearing one adds 1. A change
                                       // of the cycle token always counts.
                                       if (property == WorkspaceProperty::renderCycleToken
                                           || (property == WorkspaceProperty::pendingRenderRequest
                                               && model.pendingRenderRequest()))
                                           ++count_;
                                   }))
{
}

RenderRequestCounter::~RenderRequestCounter()
{
    QObject::disconnect(connection_);
}

}  // namespace quessel::test
