#pragma once

namespace brisane {
struct NegativeConversionRecipe;
}

namespace quessel {

// A recipe read with mask groups this version could not read keeps them (written back as they
// were) only while its typed groups stay untouched: once an edit changes the typed list, the
// user's groups are what the recipe holds, and the unreadable ones are dropped for good, also
// when the new groups are later all removed. Every edit that may change `maskCompounds` passes
// its result through here.
void forgetUnreadableMaskCompoundsOnceEdited(const brisane::NegativeConversionRecipe& before,
                                             brisane::NegativeConversionRecipe& edited);

}  // namespace quessel
