// The library's donor picker behind the heal code's port: stateless, so one instance serves
// every caller; a test may put its own in place for a while.

#include "app/workspace/ports/HealDonorPickerPort.h"

namespace quessel {

namespace {

class LibraryHealDonorPicker final : public HealDonorPickerPort {
public:
    Assessment assessDonor(const brisane::Image& source, double spotX, double spotY, double radiusFraction,
                           std::optional<Direction> direction, int quantizationWidth, int quantizationHeight) override
    {
        return brisane::HealDonorPicker::assessDonor(source, spotX, spotY, radiusFraction, direction,
                                                     quantizationWidth, quantizationHeight);
    }

    Choice chooseOffset(const brisane::Image& source, double spotX, double spotY, double radiusFraction,
                        std::optional<Direction> direction) override
    {
        return brisane::HealDonorPicker::chooseOffset(source, spotX, spotY, radiusFraction, direction);
    }
};

std::shared_ptr<HealDonorPickerPort>& pickerInPlace()
{
    static std::shared_ptr<HealDonorPickerPort> picker;
    return picker;
}

}  // namespace

std::shared_ptr<HealDonorPickerPort> healDonorPicker()
{
    static const std::shared_ptr<HealDonorPickerPort> library = std::make_shared<LibraryHealDonorPicker>();
    return pickerInPlace() ? pickerInPlace() : library;
}

ScopedHealDonorPicker::ScopedHealDonorPicker(std::shared_ptr<HealDonorPickerPort> picker)
{
    pickerInPlace() = std::move(picker);
}

ScopedHealDonorPicker::~ScopedHealDonorPicker()
{
    pickerInPlace().reset();
}

}  // namespace quessel
