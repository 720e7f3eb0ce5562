// The accessors of WorkspaceModel's properties, made from the property list: getters, the
// storage for in-place changes, and the setters, which compare, store, announce and then run
// the side effect (PropertyComparison.h, WorkspaceModel.h).

#include "app/workspace/PropertyComparison.h"
#include "app/workspace/WorkspaceModelState.h"

#include <utility>

namespace quessel {

// Token pasting picks one of the macros below from the observation and effect columns: an entry
// with observed and sideEffect expands QUESSEL_WORKSPACE_DEFINE_observed_sideEffect. A pair that
// has no macro here fails to compile, so a new kind of property needs its own definition.
#define QUESSEL_WORKSPACE_PROPERTY(index, name, Name, Type, initial, observation, effect) \
    QUESSEL_WORKSPACE_DEFINE_##observation##_##effect(name, Name, Type)

#define QUESSEL_WORKSPACE_DEFINE_GETTER(name, Type) \
    auto WorkspaceModel::name() const -> const Type& { return state_->name; }
// Writing through this reference skips the comparison, notifyChanged and the DidSet hook, so code
// that changes a value in place must announce it itself if views are to hear of it.
#define QUESSEL_WORKSPACE_DEFINE_STORAGE(name, Type) \
    auto WorkspaceModel::name##Storage() -> Type& { return state_->name; }

// The comparison has to come before the move, which empties value into the state. An equal value
// is still stored; only the announcement is skipped.
#define QUESSEL_WORKSPACE_DEFINE_observed_plain(name, Name, Type)          \
    QUESSEL_WORKSPACE_DEFINE_GETTER(name, Type)                            \
    QUESSEL_WORKSPACE_DEFINE_STORAGE(name, Type)                           \
    void WorkspaceModel::set##Name(Type value)                             \
    {                                                                      \
        const bool changed = !isSamePropertyValue(state_->name, value);    \
        state_->name = std::move(value);                                   \
        if (changed)                                                       \
            notifyChanged(WorkspaceProperty::name);                        \
    }
// The exchange keeps the old value for the DidSet hook. The hook runs on every set, even an equal
// one, so it must look at changed; listeners have been notified by then.
#define QUESSEL_WORKSPACE_DEFINE_observed_sideEffect(name, Name, Type)     \
    QUESSEL_WORKSPACE_DEFINE_GETTER(name, Type)                            \
    QUESSEL_WORKSPACE_DEFINE_STORAGE(name, Type)                           \
    void WorkspaceModel::set##Name(Type value)                             \
    {                                                                      \
        const bool changed = !isSamePropertyValue(state_->name, value);    \
        Type previous = std::exchange(state_->name, std::move(value));     \
        if (changed)                                                       \
            notifyChanged(WorkspaceProperty::name);                        \
        name##DidSet(previous, changed);                                   \
    }
// Nothing is compared or announced, so views do not learn of a new value from this setter.
#define QUESSEL_WORKSPACE_DEFINE_unobserved_plain(name, Name, Type) \
    QUESSEL_WORKSPACE_DEFINE_GETTER(name, Type)                     \
    QUESSEL_WORKSPACE_DEFINE_STORAGE(name, Type)                    \
    void WorkspaceModel::set##Name(Type value) { state_->name = std::move(value); }
// No setter is generated here; the value changes through its storage accessor or through state_.
#define QUESSEL_WORKSPACE_DEFINE_setByOperation_plain(name, Name, Type) \
    QUESSEL_WORKSPACE_DEFINE_GETTER(name, Type)                         \
    QUESSEL_WORKSPACE_DEFINE_STORAGE(name, Type)
#define QUESSEL_WORKSPACE_DEFINE_constant_plain(name, Name, Type) QUESSEL_WORKSPACE_DEFINE_GETTER(name, Type)

#include "app/workspace/WorkspaceModelProperties.inc"
#undef QUESSEL_WORKSPACE_PROPERTY

}  // namespace quessel
