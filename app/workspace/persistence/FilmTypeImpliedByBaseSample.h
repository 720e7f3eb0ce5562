#pragma once

#include <optional>

#include "Brisane/model/FilmBaseSample.h"
#include "Brisane/model/FilmType.h"

namespace quessel {

// What a film-base sample alone says about the film: a base of (nearly) equal channels is
// black-and-white film, a clearly tinted one colour-negative film, and a ratio in between
// decides nothing. Never automatic.
std::optional<brisane::FilmType> filmTypeImpliedByBaseSample(const brisane::FilmBaseSample& sample);

}  // namespace quessel
