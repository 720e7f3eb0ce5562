/*
 * Matches text against a fixed pattern without checking that the numbers form a real date.
 */
#include "Brisane/io/ExifDateTime.h"

namespace brisane {

bool isExifDateTime(std::string_view text)
{
    static constexpr std::string_view shape = "dddd:dd:dd dd:dd:dd";
    // The loop indexes text by the pattern's length, so the lengths must agree.
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // Ranges are not checked: 0000:99:99 99:99:99 passes.
        if (shape[i] == 'd' ? !digit : text[i] != shape[i])
            return false;
    }
    return true;
}

}  // namespace brisane
