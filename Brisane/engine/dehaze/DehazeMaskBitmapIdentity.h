#pragma once

#include <map>
#include <vector>

#include "Brisane/platform/Image.h"
#include "Brisane/platform/Uuid.h"

namespace brisane {

// One component-mask bitmap a render was given: the component and a witness of its bitmap.
struct DehazeMaskBitmapIdentity {
    Uuid componentID;
    ImageWitness imageIdentity;

    friend bool operator==(const DehazeMaskBitmapIdentity&, const DehazeMaskBitmapIdentity&) = default;
};

// The identities of a render's component-mask bitmaps in ascending order of the components'
// upper-case UUID text.
std::vector<DehazeMaskBitmapIdentity> sortedMaskBitmapIdentities(const std::map<Uuid, Image>& componentMasks);

}  // namespace brisane
