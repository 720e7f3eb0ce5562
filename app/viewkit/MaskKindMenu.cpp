/*
 * Builds the content of the mask menus in two independent steps: a fixed order is filtered by what
 * the model offers, then each remaining kind is turned into a title and a help text.
 */
#include "app/viewkit/MaskKindMenu.h"

#include "app/workspace/WorkspaceModel.h"

namespace quessel {

using brisane::MaskKind;

const std::vector<MaskKind>& maskKindMenuOrder()
{
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const std::vector<MaskKind> order{
        MaskKind::subject,   MaskKind::background, MaskKind::sky,           MaskKind::person,
        MaskKind::object,    MaskKind::land,       MaskKind::water,         MaskKind::vegetation,
        MaskKind::buildings, MaskKind::brush,      MaskKind::linearGradient, MaskKind::radialGradient,
        MaskKind::luminanceRange, MaskKind::colorRange,
    };
    return order;
}

std::vector<MaskKind> availableMaskKinds(const WorkspaceModel& model)
{
    std::vector<MaskKind> kinds;
    // Walking the fixed order keeps the result in menu order whatever the model allows.
    for (MaskKind kind : maskKindMenuOrder())
        if (model.maskKindAvailable(kind))
            kinds.push_back(kind);
    return kinds;
}

MaskKindMenuEntry maskKindMenuEntry(MaskKind kind)
{
    std::string title;
    switch (kind) {
    case MaskKind::person: title = "Select People…"; break;
    case MaskKind::object: title = "Select Object…"; break;
    default: title = std::string(brisane::displayName(kind)); break;
    }
    // The help is made from the title, so a person gives "Create a new Select People… mask layer".
    return {kind, title, "Create a new " + title + " mask layer"};
}

std::vector<MaskKindMenuEntry> maskKindMenuEntries(const std::vector<MaskKind>& kinds)
{
    std::vector<MaskKindMenuEntry> entries;
    entries.reserve(kinds.size());
    for (MaskKind kind : kinds)
        entries.push_back(maskKindMenuEntry(kind));
    return entries;
}

}  // namespace quessel
