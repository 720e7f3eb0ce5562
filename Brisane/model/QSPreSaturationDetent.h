#pragma once

#include <optional>
#include <string_view>

#include "Brisane/platform/RawValueEnum.h"

namespace brisane {

// The named steps of the pre-saturation factor (the density colour separation applied before
// the positive response). Recipes store the factor itself; a detent only names it. Not stored.
enum class QSPreSaturationDetent {
    low,       // 0.6
    gentle,    // 0.8
    standard,  // 1.0, no change
    strong,    // 1.2
    maximum,   // 1.4
};

constexpr std::string_view toString(QSPreSaturationDetent detent)
{
    switch (detent) {
    case QSPreSaturationDetent::low: return "low";
    case QSPreSaturationDetent::gentle: return "gentle";
    case QSPreSaturationDetent::standard: return "standard";
    case QSPreSaturationDetent::strong: return "strong";
    case QSPreSaturationDetent::maximum: return "maximum";
    }
    return {};
}

constexpr std::string_view displayName(QSPreSaturationDetent detent)
{
    switch (detent) {
    case QSPreSaturationDetent::low: return "Low";
    case QSPreSaturationDetent::gentle: return "Gentle";
    case QSPreSaturationDetent::standard: return "Standard";
    case QSPreSaturationDetent::strong: return "Strong";
    case QSPreSaturationDetent::maximum: return "Maximum";
    }
    return {};
}

constexpr double factor(QSPreSaturationDetent detent)
{
    switch (detent) {
    case QSPreSaturationDetent::low: return 0.6;
    case QSPreSaturationDetent::gentle: return 0.8;
    case QSPreSaturationDetent::standard: return 1.0;
    case QSPreSaturationDetent::strong: return 1.2;
    case QSPreSaturationDetent::maximum: return 1.4;
    }
    return 1.0;
}

template <>
struct RawValueCases<QSPreSaturationDetent> {
    static constexpr std::array all{QSPreSaturationDetent::low, QSPreSaturationDetent::gentle,
                                    QSPreSaturationDetent::standard, QSPreSaturationDetent::strong,
                                    QSPreSaturationDetent::maximum};
};

namespace preSaturationDetent {

// The first detent (in case order) whose factor lies strictly within 1e-9 of `factor`, else
// nothing (NaN matches none).
std::optional<QSPreSaturationDetent> matching(double factor);

// The factor the conversion may use: clamped to the detents' range 0.6 … 1.4; 1.0 for a value
// that is not finite.
double clampedFactor(double factor);

}  // namespace preSaturationDetent

}  // namespace brisane
