#include "Brisane/model/MaskCompound.h"

#include "Brisane/platform/Hashing.h"

std::size_t std::hash<brisane::MaskCompound>::operator()(const brisane::MaskCompound& compound) const noexcept
{
    return brisane::hashValues(compound.id, compound.formatVersion, compound.name, compound.memberLayerIDs,
                               compound.enabledMemberLayerIDsBeforeHide);
}
