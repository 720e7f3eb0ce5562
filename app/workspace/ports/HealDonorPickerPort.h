#pragma once

#include <memory>
#include <optional>

#include "Brisane/platform/Image.h"
#include "Brisane/retouch/HealDonorPicker.h"

namespace quessel {

// The donor analysis of heal repairs: where a spot could copy its texture from, and whether that
// donor is good enough to use. The program uses the library's picker; tests put a fake in its
// place for their run (ScopedHealDonorPicker) and complete it by hand. Called on the heal donor
// queues, never on the main thread; positions and sizes in HealSpot units.
class HealDonorPickerPort {
public:
    using Assessment = brisane::HealDonorPicker::DonorAssessment;
    using Choice = brisane::HealDonorPicker::Choice;
    using Direction = brisane::HealDonorPicker::StrokeDirection;

    virtual ~HealDonorPickerPort() = default;

    virtual Assessment assessDonor(const brisane::Image& source, double spotX, double spotY, double radiusFraction,
                                   std::optional<Direction> direction, int quantizationWidth,
                                   int quantizationHeight) = 0;
    virtual Choice chooseOffset(const brisane::Image& source, double spotX, double spotY, double radiusFraction,
                                std::optional<Direction> direction) = 0;
};

// The picker heal strokes use, taken on the main thread when a stroke is handed over: the one a
// ScopedHealDonorPicker put in place, else the library's.
std::shared_ptr<HealDonorPickerPort> healDonorPicker();

// Puts `picker` in place of the library's while it lives (main thread; one at a time).
class ScopedHealDonorPicker {
public:
    explicit ScopedHealDonorPicker(std::shared_ptr<HealDonorPickerPort> picker);
    ~ScopedHealDonorPicker();
    ScopedHealDonorPicker(const ScopedHealDonorPicker&) = delete;
    ScopedHealDonorPicker& operator=(const ScopedHealDonorPicker&) = delete;
};

}  // namespace quessel
