/*
 * Looks a slider label up in a fixed table of sentences and builds a generic sentence when the
 * label is not there. The table holds views of string literals and is built at compile time, while
 * the caller gets a string of its own.
 */
#include "app/viewkit/SliderHelpText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace quessel {

namespace {

using HelpEntry = std::pair<std::string_view, std::string_view>;

// The size must match the number of rows. Too many rows would not compile, while too few would
// leave empty pairs at the end, and an empty label would then match one of those and get an empty
// sentence.
constexpr std::array<HelpEntry, 26> helpSentences{{
    {"Exposure", "Brighten or darken the selected image area."},
    {"Black point", "Set where the darkest tones become black."},
    {"White point", "Set where the brightest tones become white."},
    {"Midpoint", "Shift middle-tone brightness without moving the endpoints."},
    {"Shadows", "Adjust detail in the darkest tonal region."},
    {"Darks", "Adjust tones between the shadows and midtones."},
    {"Lights", "Adjust tones between the midtones and highlights."},
    {"Highlights", "Adjust detail in the brightest tonal region."},
    {"Contrast", "Increase or decrease separation between dark and light tones."},
    {"Temperature", "Shift color balance between cooler blue and warmer amber."},
    {"Tint", "Shift color balance between green and magenta."},
    {"Red", "Adjust the red color balance."},
    {"Green", "Adjust the green color balance."},
    {"Blue", "Adjust the blue color balance."},
    {"Saturation", "Increase or decrease overall color intensity."},
    {"Vibrance", "Adjust weaker colors while protecting already strong colors."},
    {"Texture", "Adjust fine surface detail while limiting broad contrast changes."},
    {"Clarity", "Adjust medium-scale local contrast and definition."},
    {"Dehaze", "Reduce or add atmospheric haze."},
    {"Denoise", "Set the strength of noise reduction."},
    {"Lower", "Set the darkest luminance included in this mask."},
    {"Upper", "Set the brightest luminance included in this mask."},
    {"Low Feather", "Soften the mask transition below the lower luminance boundary."},
    {"High Feather", "Soften the mask transition above the upper luminance boundary."},
    {"Tolerance", "Set how far colors may differ from the samples and remain selected."},
    {"Feather", "Soften the boundary of this selection."},
}};

}  // namespace

std::string sliderHelpText(std::string_view label)
{
    // Compares whole labels, so the order of the table does not matter: "Feather" does not match
    // "Low Feather", and "exposure" misses "Exposure" and gets the generic sentence.
    for (const auto& [key, sentence] : helpSentences)
        if (key == label)
            return std::string(sentence);
    std::string lowered(label);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char may hold.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "Grain Size" would become "Adjust grain size."
    return "Adjust " + lowered + ".";
}

}  // namespace quessel
