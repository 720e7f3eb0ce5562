#pragma once

// How a scene analysis went as far as the model is concerned. Two `unavailable` statuses are
// equal when their messages are equal.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace quessel {

class RVSceneModelStatus {
public:
    enum class Case {
        unavailable,  // the analysis could not run or the full-frame prediction failed (message says why)
        available,    // the full-frame prediction exists: a real analysis
        cancelled,    // the run was cancelled; every class map is all -1
    };

    static RVSceneModelStatus unavailable(std::string message) { return {Case::unavailable, std::move(message)}; }
    static RVSceneModelStatus available() { return {Case::available, {}}; }
    static RVSceneModelStatus cancelled() { return {Case::cancelled, {}}; }

    Case statusCase() const { return case_; }
    bool isAvailable() const { return case_ == Case::available; }
    // The message of an unavailable status; empty for the other cases.
    const std::string& message() const { return message_; }

    friend bool operator==(const RVSceneModelStatus&, const RVSceneModelStatus&) = default;

private:
    RVSceneModelStatus(Case statusCase, std::string message) : case_(statusCase), message_(std::move(message)) {}
    Case case_;
    std::string message_;
};

}  // namespace quessel

template <>
struct std::hash<quessel::RVSceneModelStatus> {
    std::size_t operator()(const quessel::RVSceneModelStatus& status) const noexcept
    {
        return std::hash<std::string>{}(status.message()) * 31 + static_cast<std::size_t>(status.statusCase());
    }
};
