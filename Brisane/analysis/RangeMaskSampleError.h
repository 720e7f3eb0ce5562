#pragma once

#include <exception>

namespace brisane {

// Why a range-mask sample could not be taken; what() is the sentence shown to the user. Errors
// compare by case.
class RangeMaskSampleError : public std::exception {
public:
    enum class Case { insufficientSupport, clipped, tooDark, nonFinite };

    explicit RangeMaskSampleError(Case errorCase) : case_(errorCase) {}

    Case errorCase() const { return case_; }
    const char* what() const noexcept override { return description(case_); }
    static const char* description(Case errorCase) noexcept;

    friend bool operator==(const RangeMaskSampleError& a, const RangeMaskSampleError& b) { return a.case_ == b.case_; }

private:
    Case case_;
};

}  // namespace brisane
