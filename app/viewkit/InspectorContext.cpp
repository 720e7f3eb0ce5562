/*
 * Holds the state that the inspector's sections share. Each setter compares, stores and then
 * signals, so a slot that reads the getter already sees the new value.
 */
#include "app/viewkit/InspectorContext.h"

#include <utility>

namespace quessel {

InspectorContext::InspectorContext(QObject* parent)
    : QObject(parent)
{
}

void InspectorContext::setDetailSessionCollapse(bool collapse)
{
    if (collapse == detailSessionCollapse_)
        return;
    detailSessionCollapse_ = collapse;
    Q_EMIT detailSessionCollapseChanged();
}

void InspectorContext::setSessionOpenSectionKey(std::optional<std::string> key)
{
    if (key == sessionOpenSectionKey_)
        return;
    sessionOpenSectionKey_ = std::move(key);
    Q_EMIT sessionOpenSectionKeyChanged();
}

void InspectorContext::setValueBoxScope(std::optional<SliderValueBoxScope> scope)
{
    // Compared before the move replaces the old scope. The new one is stored even when equal,
    // since its closures may differ.
    const bool changed = scope != valueBoxScope_;
    valueBoxScope_ = std::move(scope);
    if (changed)
        Q_EMIT valueBoxScopeChanged();
}

void InspectorContext::setMLModelLoadFailed(bool failed)
{
    if (failed == mlModelLoadFailed_)
        return;
    mlModelLoadFailed_ = failed;
    Q_EMIT mlModelLoadFailedChanged();
}

}  // namespace quessel
