/*
 * Clears the sections' stored open states by going through the keys and removing those with the
 * shared prefix.
 */
#include "app/viewkit/InspectorSectionExpansion.h"

#include "app/workspace/persistence/PreferencesStore.h"

namespace quessel {

void resetInspectorSectionExpansion(PreferencesStore& defaults)
{
    for (const std::string& key : defaults.keys())
        if (key.starts_with(inspectorSectionExpansionKeyPrefix))
            defaults.remove(key);
}

}  // namespace quessel
