#pragma once

namespace quessel::inspectorKeys {

// The keys of the inspector's collapsible sections: the suffix of their stored open state.
inline constexpr const char* histogram = "histogram";
inline constexpr const char* conversion = "conversion";
inline constexpr const char* tone = "tone";
inline constexpr const char* toneCurve = "toneCurve";
inline constexpr const char* color = "color";
inline constexpr const char* presence = "presence";
inline constexpr const char* colorGrading = "colorGrading";
inline constexpr const char* exportSection = "export";

}  // namespace quessel::inspectorKeys
