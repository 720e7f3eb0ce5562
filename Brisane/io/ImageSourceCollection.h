#pragma once

#include <filesystem>
#include <vector>

#include "Brisane/io/SourcePair.h"

namespace brisane {

// What a walk over dropped or chosen files and folders found: the frames to add, and the
// image files the program cannot import (reported to the user), both in file-name order.
struct ImageSourceCollection {
    std::vector<SourcePair> sources;
    std::vector<std::filesystem::path> unsupportedImageFiles;

    friend bool operator==(const ImageSourceCollection&, const ImageSourceCollection&) = default;
};

}  // namespace brisane
