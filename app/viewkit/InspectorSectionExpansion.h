#pragma once

#include <string_view>

namespace quessel {

class PreferencesStore;

// A collapsible inspector section keeps its open state under this prefix followed by its key
// ("inspectorSectionExpanded_conversion") while the program runs.
inline constexpr std::string_view inspectorSectionExpansionKeyPrefix = "inspectorSectionExpanded_";

// Removes every stored open state (every key that begins with the prefix, case-sensitive), so
// each launch starts with every section in its default state. Called once at launch, by the
// copy that claimed the workspace, before the model and the main window are made.
void resetInspectorSectionExpansion(PreferencesStore& defaults);

}  // namespace quessel
