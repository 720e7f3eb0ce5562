#pragma once

#include <optional>
#include <string_view>

#include "Brisane/platform/Image.h"

namespace brisane {

// Finds where a heal spot should copy its texture from, and judges whether a proposed donor is
// good enough to offer. Stateless; callable from any thread.
//
// The search looks around the spot (centre c, r = max(2, radius · W) pixels) in 20 directions at
// 3, 3.8, 4.8 and 6 r, on an 8-bit sRGB drawing of the neighbourhood (at most 384 pixels on its
// long side): each candidate's rings of 16 samples at 1.25 r and 8 at 2.1 r are compared with the
// spot's, its centre with its own ring (a donor that is itself a blemish scores badly), and a
// small distance term prefers nearer donors. A stroke direction keeps the search to directions
// crossing the stroke at more than about 40°. Ring statistics are on encoded values 0…1; gains
// are ratios of trimmed ring levels in linear light.
class HealDonorPicker {
public:
    HealDonorPicker() = delete;

    struct Choice {
        double dx = 0, dy = 0;                      // donor centre − spot centre, in image widths
        double gainR = 1, gainG = 1, gainB = 1;     // spot ring level / donor ring level, 0.6…1.7
        double ringMismatch = 0;     // RMS difference of the two inner rings, each about its mean
        double ringSpread = 0;       // RMS spread of the spot's inner ring about its mean
        double donorRingSpread = 0;  // the same for the donor's inner ring
        double levelDelta = 0;       // largest per-channel difference of the inner rings' means
        double centerDeviation = 0;  // |donor centre luma − its inner ring's luma|
        bool foundCandidate = false;

        Choice() = default;
        Choice(double dx, double dy, double gainR, double gainG, double gainB)
            : dx(dx), dy(dy), gainR(gainR), gainG(gainG), gainB(gainB)
        {
        }
    };

    // In the order the judgement tests them.
    enum class DonorRejection {
        noCandidate,
        ringMismatch,
        ringTexture,
        ringStructure,
        strongStructure,
        levelDelta,
        donorSelfConsistency,
        offsetUnusable,
    };
    static std::string_view rawValue(DonorRejection rejection);  // the case's name
    static std::optional<DonorRejection> rejectionFromRawValue(std::string_view rawValue);

    struct DonorAssessment {
        Choice choice;
        bool accepted = false;
        std::optional<DonorRejection> rejection;  // none exactly when accepted
        double dx = 0, dy = 0;  // the accepted offset in whole quantisation pixels / width; 0 when rejected
        double ringCorrelation = 1;  // −1…1
    };

    // The direction a stroke runs at the spot, any length.
    struct StrokeDirection {
        double dx = 0, dy = 0;
    };

    // The best donor around the spot (x, y fractions of width and height, radius a fraction of the
    // width), or the default Choice (no candidate): a source under 9 pixels on a side, a spot whose
    // rings leave the image, no candidate that fits, numbers that are not finite.
    static Choice chooseOffset(const Image& source, double spotX, double spotY, double radiusFraction,
                               std::optional<StrokeDirection> strokeDirection);

    // `chooseOffset`, then `evaluateDonor` on a quantisation size (the source's own where not positive).
    static DonorAssessment assessDonor(const Image& source, double spotX, double spotY, double radiusFraction,
                                       std::optional<StrokeDirection> strokeDirection, int quantizationWidth,
                                       int quantizationHeight);

    // Accepts a choice whose rings agree in texture and structure, whose levels are close, whose
    // donor centre looks like its ring and whose offset needs no clamping to stay in the image
    // (one that would is rejected, never moved).
    static DonorAssessment evaluateDonor(const Choice& choice, double spotX, double spotY, double radiusFraction,
                                         int imageWidth, int imageHeight);
};

}  // namespace brisane
