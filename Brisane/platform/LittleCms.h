#pragma once

// Little CMS handles that close themselves, and the ICC profiles of the named colour spaces.
// Include only from .cpp files: it brings in lcms2.h.

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Brisane/platform/ColorSpace.h"

namespace brisane::lcms {

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
struct ToneCurveDeleter {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};

using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;
using ToneCurve = std::unique_ptr<cmsToneCurve, ToneCurveDeleter>;

// Opens profile bytes; null when they are not a profile Little CMS can read.
Profile openProfile(const std::vector<std::uint8_t>& bytes);

// The sRGB curve of IEC 61966-2-1 (ICC parametric type 4), and a pure gamma curve.
ToneCurve srgbToneCurve();
ToneCurve gammaToneCurve(double gamma);

// A profile of a named space: D65 white, the space's primaries (Rec. 709 or Display P3) and its
// curve (sRGB, linear, gamma 2.2 for gray). Null only when Little CMS runs out of memory.
Profile namedProfile(NamedColorSpace space);

// A float transform between an RGB or gray ICC profile and linear sRGB (the engine's working
// space), in either direction. Made without Little CMS's cache, so threads may share it.
// Nothing when the bytes are no usable RGB or gray profile.
struct LinearSRGBTransform {
    Transform transform;
    bool gray = false;  // the profile's side has one channel
};
std::optional<LinearSRGBTransform> linearSRGBTransform(const std::vector<std::uint8_t>& profile, bool intoLinearSRGB);

}  // namespace brisane::lcms
