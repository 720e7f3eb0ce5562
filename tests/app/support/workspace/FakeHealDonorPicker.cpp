/*
 * Stands in for the search for a heal donor without looking at the image. Both kinds of request go
 * through record(), which stores the arguments and then waits at the gate if there is one; only
 * afterwards is the scripted assessment or pick read. The mutex guards the list of calls alone, so
 * the scripted members must be set while no call is reading them.
 */
#include "support/workspace/FakeHealDonorPicker.h"

namespace quessel::test {

// The offset goes in twice, in the choice and in the assessment's own dx and dy, so code reading
// either sees the same donor.
FakeHealDonorPicker::Assessment FakeHealDonorPicker::acceptedAt(double dx, double dy)
{
    Assessment accepted;
    accepted.choice = Choice(dx, dy, 1.2, 1.0, 0.8);
    accepted.choice.foundCandidate = true;
    accepted.accepted = true;
    accepted.dx = dx;
    accepted.dy = dy;
    return accepted;
}

// Only the choice gets the offset; the assessment's own dx and dy keep their defaults, as does its
// accepted flag. The one gain fills all three channels.
FakeHealDonorPicker::Assessment FakeHealDonorPicker::rejectedWith(double dx, double dy, double gain)
{
    Assessment rejected;
    rejected.choice = Choice(dx, dy, gain, gain, gain);
    rejected.choice.foundCandidate = true;
    rejected.rejection = brisane::HealDonorPicker::DonorRejection::ringMismatch;
    return rejected;
}

std::vector<FakeHealDonorPicker::Call> FakeHealDonorPicker::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeHealDonorPicker::record(const Call& call)
{
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }
    // Outside the lock, so calls() can show the held call before the test opens the gate.
    if (gate)
        gate->wait();
}

FakeHealDonorPicker::Assessment FakeHealDonorPicker::assessDonor(const brisane::Image&, double spotX, double spotY,
                                                                 double radiusFraction,
                                                                 std::optional<Direction> direction,
                                                                 int quantizationWidth, int quantizationHeight)
{
    const Call call{spotX, spotY, radiusFraction, direction, quantizationWidth, quantizationHeight, false};
    record(call);
    return assessment(call);
}

FakeHealDonorPicker::Choice FakeHealDonorPicker::chooseOffset(const brisane::Image&, double spotX, double spotY,
                                                              double radiusFraction, std::optional<Direction> direction)
{
    // The zero sizes and the true flag mark this as a pick, as it shares the list with the
    // assessments.
    record({spotX, spotY, radiusFraction, direction, 0, 0, true});
    return pick;
}

}  // namespace quessel::test
