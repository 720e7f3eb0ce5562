#pragma once

#include <filesystem>

namespace quessel::test {

// The grey-wedge negative of SyntheticNegativeFile.h with a speck of dust: a disc of radius
// `syntheticSpeckRadius` pixels at (syntheticSpeckX, syntheticSpeckY), inside the fourth patch of
// the wedge, that let no light through (dark on the scan, a white speck on the positive).
inline constexpr int syntheticSpeckX = 140;
inline constexpr int syntheticSpeckY = 80;
inline constexpr int syntheticSpeckRadius = 3;
void writeSyntheticNegativeWithSpeck(const std::filesystem::path& path);

}  // namespace quessel::test
