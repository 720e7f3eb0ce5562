#pragma once

#include <clocale>
#include <cstdlib>
#include <locale>
#include <string>

#include "support/TestPaths.h"

namespace quessel::test {

// Puts a process locale with a decimal comma in place for the lifetime of the object, in the
// C library and in the C++ global locale. When no such C locale is installed, one is compiled
// into a temporary folder with localedef (half a second) and found through LOCPATH.
class CommaLocale {
public:
    CommaLocale()
    {
        previousC_ = std::setlocale(LC_ALL, nullptr);
        for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (std::setlocale(LC_ALL, candidate)) {
                cLocaleSet_ = true;
                break;
            }
        if (!cLocaleSet_) {
            std::string command = "localedef -i de_DE -f ISO-8859-1 '" + (folder_.path() / "de_DE").string() +
                                  "' >/dev/null 2>&1";
            if (std::system(command.c_str()) == 0) {
                ::setenv("LOCPATH", folder_.path().c_str(), 1);
                cLocaleSet_ = std::setlocale(LC_ALL, "de_DE") != nullptr;
                setLocPath_ = true;
            }
        }
        previousCpp_ = std::locale::global(std::locale(std::locale::classic(), new Comma));
    }
    ~CommaLocale()
    {
        std::locale::global(previousCpp_);
        std::setlocale(LC_ALL, previousC_.c_str());
        if (setLocPath_)
            ::unsetenv("LOCPATH");
    }
    bool cLocaleSet() const { return cLocaleSet_; }

private:
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    quessel::test::TemporaryDirectory folder_;
    std::string previousC_;
    std::locale previousCpp_;
    bool cLocaleSet_ = false;
    bool setLocPath_ = false;
};


}  // namespace quessel::test
