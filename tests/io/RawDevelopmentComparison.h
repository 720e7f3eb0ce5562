#pragma once

// Comparing the library's banded RAW development with LibRaw's own, and expecting a damaged
// file to fail whichever way it is developed, for the RAW tests.

#include <filesystem>
#include <string>

#include <opencv2/core.hpp>

namespace brisane::test {

// The first sample (row, column, channel) where two 16-bit RGBA developments differ, "none"
// when they are equal, or why they cannot be compared.
std::string firstDifference(const cv::Mat& a, const cv::Mat& b);

// Whether LibRaw unpacks the file as a mosaic the banded development takes.
bool unpacksAsPlainBayerMosaic(const std::filesystem::path& path);

// Develops the file in bands and by LibRaw and expects both developed, value for value equal.
void expectTheSameDevelopment(const std::filesystem::path& path);

// Expects the file to fail to develop whichever development is asked for: in bands or by
// LibRaw, at full or half size, and through developRaw.
void expectEveryDevelopmentFails(const std::filesystem::path& path);

}  // namespace brisane::test
