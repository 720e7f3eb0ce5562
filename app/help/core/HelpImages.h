#pragma once

#include "app/help/core/HelpContentSource.h"

#include <QString>

#include <map>
#include <optional>

namespace quessel {

// The file of a Help image reference, found by its last path component (the folders written in
// the reference are ignored) at the top of the root, then in "Help/Images", "Images" and "Help".
// A name without a base name or an extension names no image.
std::optional<QString> helpImageURL(const QString& root, const QString& reference);

// Width over height of every image that a line of the body starting with "![" shows (code
// fences included), keyed by its reference; images not found, unreadable or without a positive
// size are left out. Sizes come from the image headers only.
std::map<QString, double> helpImageAspectRatios(const HelpContentSource& source, const QString& body);

}  // namespace quessel
