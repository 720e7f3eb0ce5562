/*
 * Compares the whole typed lists, so an edit that leaves them equal keeps the unreadable groups;
 * only `edited` is written.
 */
#include "app/workspace/masks/MaskCompoundEdits.h"

#include "Brisane/model/NegativeConversionRecipe.h"

namespace quessel {

void forgetUnreadableMaskCompoundsOnceEdited(const brisane::NegativeConversionRecipe& before,
                                             brisane::NegativeConversionRecipe& edited)
{
    if (edited.maskCompounds != before.maskCompounds)
        edited.unreadableMaskCompounds.reset();
}

}  // namespace quessel
