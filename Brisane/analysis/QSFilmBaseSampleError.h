#pragma once

#include <exception>
#include <string>

namespace brisane {

// Why a film-base patch could not be measured or a stored sample used; what() is the sentence
// shown to the user.
class QSFilmBaseSampleError : public std::exception {
public:
    enum class Case { rectangleTooSmall, clipped, uneven, tooDense, invalidStoredSample };

    explicit QSFilmBaseSampleError(Case errorCase) : case_(errorCase) {}

    Case errorCase() const { return case_; }
    const char* what() const noexcept override { return errorDescription(case_); }
    static const char* errorDescription(Case errorCase) noexcept;

    friend bool operator==(const QSFilmBaseSampleError& a, const QSFilmBaseSampleError& b)
    {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

}  // namespace brisane
