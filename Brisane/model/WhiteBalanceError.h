#pragma once

#include <exception>

namespace brisane {

// Errors of white-balance measurement and the automatic white balance; what() is the
// user-facing sentence. Errors compare by case.
class WhiteBalanceError : public std::exception {
public:
    enum class Case {
        insufficientSupport,
        tooDark,
        clipped,
        tooSaturated,
        nonFinite,
        nonConvergent,
        noReliableAutomaticEvidence,
    };

    explicit WhiteBalanceError(Case errorCase) : case_(errorCase) {}

    Case errorCase() const { return case_; }
    const char* what() const noexcept override { return description(case_); }

    static const char* description(Case errorCase) noexcept;

    friend bool operator==(const WhiteBalanceError& a, const WhiteBalanceError& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

}  // namespace brisane
