#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "app/workspace/ports/HealDonorPickerPort.h"
#include "support/Gate.h"

namespace quessel::test {

// The donor picker of the heal tests: answers what the test scripts, records every call and,
// with `gate` set, holds each call until the test opens it (the calls run on the heal donor
// queues). By default every dab is accepted with the offset (0.05, 0) and every pick finds
// (−0.04, 0.02) with gains 1.1, 1, 0.9.
class FakeHealDonorPicker final : public HealDonorPickerPort {
public:
    struct Call {
        double x = 0, y = 0, radius = 0;
        std::optional<Direction> direction;
        int quantizationWidth = 0, quantizationHeight = 0;  // 0 for chooseOffset
        bool undirectedPick = false;                         // chooseOffset rather than assessDonor
    };

    std::function<Assessment(const Call&)> assessment = [](const Call&) { return acceptedAt(0.05, 0); };
    Choice pick{-0.04, 0.02, 1.1, 1.0, 0.9};
    Gate* gate = nullptr;

    static Assessment acceptedAt(double dx, double dy);
    // Rejected, with a found candidate at (dx, dy) and these gains.
    static Assessment rejectedWith(double dx, double dy, double gain);

    std::vector<Call> calls() const;

    Assessment assessDonor(const brisane::Image& source, double spotX, double spotY, double radiusFraction,
                           std::optional<Direction> direction, int quantizationWidth, int quantizationHeight) override;
    Choice chooseOffset(const brisane::Image& source, double spotX, double spotY, double radiusFraction,
                        std::optional<Direction> direction) override;

private:
    void record(const Call& call);

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

}  // namespace quessel::test
