// Writes the program's desktop entry from its template: "@MIME_TYPES@" becomes the MIME types of
// the loader's table, so that file managers offer the program exactly the files it opens.
//
//   quessel_desktop_entry TEMPLATE OUTPUT

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "Brisane/io/SourceFileTypes.h"

namespace {

constexpr std::string_view mimeTypesField = "@MIME_TYPES@";

// The desktop entry's list form: each type followed by a semicolon.
std::string mimeTypeList()
{
    std::string list;
    for (std::string_view type : brisane::sourceMimeTypes()) {
        list += type;
        list += ';';
    }
    return list;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::cerr << "usage: quessel_desktop_entry TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    std::string entry((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    if (!input.good() && !input.eof()) {
        std::cerr << "quessel_desktop_entry: cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::size_t field = entry.find(mimeTypesField);
    if (field == std::string::npos) {
        std::cerr << "quessel_desktop_entry: " << argv[1] << " has no " << mimeTypesField << "\n";
        return 1;
    }
    entry.replace(field, mimeTypesField.size(), mimeTypeList());
    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    output << entry;
    output.close();
    if (!output) {
        std::cerr << "quessel_desktop_entry: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
