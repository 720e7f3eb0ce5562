#pragma once

#include <string>

#include "Brisane/platform/JsonError.h"
#include "Brisane/platform/JsonValue.h"

namespace brisane {

// The order in which object members are written, at every level of nesting.
enum class JsonKeyOrder {
    // Compared without regard to (ASCII) case, runs of digits compared by value; names equal
    // that way fall back to their exact text. "monochrome" before "monoGreen",
    // "exportedAt" before "exportFileName", "a2" before "a10". Export sidecars.
    caseInsensitiveNumeric,
    // By the bytes of the UTF-8 names (Unicode code point order): "monoGreen" before
    // "monochrome". Workspace and settings files.
    lexicographic,
};

enum class JsonLayout {
    // Two spaces of indentation per level, one member or element per line, " : " between a
    // name and its value, empty containers as {} and [], no newline after the last bracket.
    pretty,
    // No whitespace at all.
    compact,
};

// Writes the exact text of stored files: strings escaped with \" \\ \/ \b \f \n \r \t and
// \u00XX for other control characters (other characters as UTF-8); integers in decimal;
// doubles with the fewest significant digits that read back as the same double, in plain
// form unless the exponent form is shorter, with ".0" added to whole values so that they
// read back as doubles ("1.0", "-0.0", "0.1", "1e+20", "1.8446744073709552e+19").
// Throws JsonError for a number that is not finite, a string that is not valid UTF-8, or
// nesting deeper than maxJsonNestingDepth; nothing is written then.
// Independent of the process locale.
std::string writeJson(const JsonValue& value, JsonKeyOrder order, JsonLayout layout = JsonLayout::pretty);

}  // namespace brisane
