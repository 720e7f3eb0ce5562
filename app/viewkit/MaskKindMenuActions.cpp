/*
 * Turns the kinds available at the moment of the call into menu actions; a later change in the
 * model does not alter a menu already filled.
 */
#include "app/viewkit/MaskKindMenuActions.h"

#include <QAction>
#include <QMenu>

#include "app/viewkit/LiteralTitle.h"

namespace quessel {

void fillMaskKindMenu(QMenu& menu, const WorkspaceModel& model, QObject* context, const MaskKindMenuFill& fill)
{
    for (const MaskKindMenuEntry& entry : maskKindMenuEntries(availableMaskKinds(model))) {
        QAction* action = menu.addAction(literalTitle(QString::fromStdString(entry.title)));
        if (!fill.objectNamePrefix.isEmpty()) {
            const std::string_view identifier = brisane::toString(entry.kind);
            action->setObjectName(fill.objectNamePrefix
                                  + QString::fromUtf8(identifier.data(), qsizetype(identifier.size())));
        }
        action->setToolTip(fill.toolTip(entry));
        // The callback is copied because the action may outlive `fill`. Destroying `context` ends
        // the connection, so the callback does not run after that.
        QObject::connect(action, &QAction::triggered, context, [chosen = fill.chosen, kind = entry.kind] { chosen(kind); });
    }
}

}  // namespace quessel
