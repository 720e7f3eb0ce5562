#pragma once

// The actions of a mask-kind menu: one per kind the model offers now, in menu order, for the
// tool row's Masking menu, the masking panel's add menu and the combine menus of a layer row
// and of the component list.

#include <functional>

#include <QString>

#include "app/viewkit/MaskKindMenu.h"

class QMenu;
class QObject;

namespace quessel {

struct MaskKindMenuFill {
    // Each action is named this followed by the kind's stored identifier; empty: not named.
    QString objectNamePrefix;
    std::function<QString(const MaskKindMenuEntry&)> toolTip;
    // Runs, in `context`, when the kind's action is triggered.
    std::function<void(brisane::MaskKind)> chosen;
};

// Appends the actions to `menu`; a title's "&" shows as itself, not as a shortcut mark.
void fillMaskKindMenu(QMenu& menu, const WorkspaceModel& model, QObject* context, const MaskKindMenuFill& fill);

}  // namespace quessel
