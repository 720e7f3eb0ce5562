#pragma once

#include <string>
#include <string_view>

namespace quessel {

// The help sentence of a slider named `label`: the sentence written for that exact name
// (case-sensitive), else "Adjust " + the name in lower case + ".". It is the row's tooltip and
// the accessibility hint of its slider, value box and name.
std::string sliderHelpText(std::string_view label);

}  // namespace quessel
