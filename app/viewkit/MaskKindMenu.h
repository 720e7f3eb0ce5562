#pragma once

// The mask kinds the masking menus offer, shared by the tool row's Masking menu, the masking
// panel's add menu and the layer menu's combine submenus: their order, titles and tooltips.

#include <string>
#include <vector>

#include "Brisane/model/MaskKind.h"

namespace quessel {

class WorkspaceModel;

// Every kind in menu order: the scene kinds, then brush, the gradients and the ranges.
const std::vector<brisane::MaskKind>& maskKindMenuOrder();
// The kinds of the menu order that `available` allows (the model's maskKindAvailable: a
// colour range only for a frame converting as colour negative).
std::vector<brisane::MaskKind> availableMaskKinds(const WorkspaceModel& model);

struct MaskKindMenuEntry {
    brisane::MaskKind kind = brisane::MaskKind::subject;
    // The kind's display name, except "Select People…" and "Select Object…" for the two kinds
    // that open a selection.
    std::string title;
    // "Create a new <title> mask layer".
    std::string help;
    friend bool operator==(const MaskKindMenuEntry&, const MaskKindMenuEntry&) = default;
};

MaskKindMenuEntry maskKindMenuEntry(brisane::MaskKind kind);
std::vector<MaskKindMenuEntry> maskKindMenuEntries(const std::vector<brisane::MaskKind>& kinds);

}  // namespace quessel
