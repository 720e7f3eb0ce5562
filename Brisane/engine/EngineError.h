#pragma once

#include <exception>
#include <string>

namespace brisane {

// The conversion render engine's errors; what() is the sentence shown to the user.
class EngineError : public std::exception {
public:
    enum class Case {
        unknownProfileVersion,     // payload: the stored profile version
        renderFailed,
        analysisFailed,
        filmTypeAnalysisRequired,
        exportRenderFailed,
    };

    explicit EngineError(Case errorCase);
    static EngineError unknownProfileVersion(std::string version);

    Case errorCase() const { return case_; }
    // The stored version of `unknownProfileVersion`; empty for the other cases.
    const std::string& profileVersion() const { return version_; }
    const char* what() const noexcept override { return description_.c_str(); }
    const std::string& errorDescription() const { return description_; }

    friend bool operator==(const EngineError& a, const EngineError& b)
    {
        return a.case_ == b.case_ && a.version_ == b.version_;
    }

private:
    EngineError(Case errorCase, std::string version);
    Case case_;
    std::string version_;
    std::string description_;
};

}  // namespace brisane
