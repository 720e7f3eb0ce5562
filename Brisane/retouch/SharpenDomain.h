#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <vector>

#include "Brisane/io/CancellationToken.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/platform/Image.h"
#include "Brisane/retouch/DenoisePass.h"

namespace brisane {

class SerialQueue;
struct NegativeAutoAnalysis;

// The bridge between the negative the system keeps as its source and the ordinary positive a
// sharpening model expects. The automatic positive depends only on the negative's analysis (its
// per-channel density points), never on the recipe's creative settings; a change made to that
// positive travels back into the negative as a difference in the negative's own terms.
//
// Sharpening a frame, as its callers run it:
//   P = autoPositive(negative);  S = the sharpening pass over P;
//   B = DenoisePass::blended(P, S, amount, mode);  negative' = composited(negative, B, P).
// `sharpenedNegative` is the chain's tail in one call, with no full-size P or B: the sharpen run
// needs P only as the model's input, and a change of amount or mode maps the negative again.
// The encoded tables also give the heal compositor its positive domain, and
// `encodedAutoPositive` the segmentation features a positive to look at.
//
// Per channel, with points (tWhite, tBase, γ = gammaOverride or 0.6), range
// R = log10(tBase / max(tWhite, 1e-5)) taken as at least 0.05:
//   forward  transmission t → h = clamp01(log10(tBase / max(t, 1e-5)) / R),
//            v = (h^γ − 0.12) / 0.88, code 0 when v ≤ 0 else round(min(v, 1) · 65535)
//   inverse  code c → g = clamp01((c / 65535 · 0.88 + 0.12)^e), t = clamp01(tBase · 10^(−R g))
// Black-and-white film uses the luminance points for all three channels, any other film type
// the red, green and blue points. Double precision; round = to nearest, halves away from zero.
//
// Every image function is a synchronous call that runs as one work item on the process-wide
// serial queue "com.orvel.Quessel.sharpendomain" (never call it from there) and watches its
// `CancellationToken`: cancelled, it throws CancellationError and returns no image.
class SharpenDomain {
public:
    class DomainError;
    // For each of red, green and blue, 65,536 entries indexed by a 16-bit sample.
    using ChannelTable = std::vector<std::uint16_t>;
    using ChannelTables = std::array<ChannelTable, 3>;

    static constexpr const char* queueLabel = "com.orvel.Quessel.sharpendomain";
    static constexpr int chunkPixels = 1'048'576;  // pixels between cancellation checks

    SharpenDomain() = delete;

    // The automatic positive, same size, in the negative's own RGB space (sRGB when it has none):
    // every sample through `linearForwardLUTs`; alpha untouched.
    static Image autoPositive(const Image& negative, const NegativeAutoAnalysis& analysis, FilmType filmType,
                              const CancellationToken& cancellation = CancellationToken());
    // The automatic positive read and written in Display P3 through `encodedForwardLUTs`, the
    // clipped channel rebuilt first for a colour negative whose analysis has a plan for it.
    static Image encodedAutoPositive(const Image& negative, const NegativeAutoAnalysis& analysis, FilmType filmType,
                                     const CancellationToken& cancellation = CancellationToken());
    // The negative with the change from `originalPositive` to `blendedPositive` carried over:
    // per sample, with m and o the two positives through `linearInverseLUTs`, the negative's
    // sample becomes clamp(negative + m − o, 0, 65535) where m ≠ o and stays exactly as it was
    // elsewhere. Result in the negative's RGB space (sRGB when it has none). Throws DomainError
    // for images of different sizes.
    static Image composited(const Image& original, const Image& blendedPositive, const Image& originalPositive,
                            const NegativeAutoAnalysis& analysis, FilmType filmType,
                            const CancellationToken& cancellation = CancellationToken());

    // composited(negative, DenoisePass::blended(P, sharpened, amount, mode), P) with
    // P = autoPositive(negative), sample for sample, made a band of rows at a time: the positive
    // and its blend never exist as whole images. Throws what that chain throws: DomainError when
    // the negative cannot be drawn (a null one included), DenoisePass::PassError
    // contextCreationFailed for a sharpened image of another size (or a null one),
    // CancellationError.
    static Image sharpenedNegative(const Image& negative, const Image& sharpened, double amount,
                                   DenoisePass::BlendMode mode, const NegativeAutoAnalysis& analysis,
                                   FilmType filmType, const CancellationToken& cancellation = CancellationToken());

    // Sample c taken as sRGB-encoded, decoded, through the forward mapping.
    static ChannelTables encodedForwardLUTs(const NegativeAutoAnalysis& analysis, FilmType filmType);
    // Positive code through the inverse mapping with e = 1 / γ, the transmission sRGB-encoded.
    static ChannelTables encodedInverseLUTs(const NegativeAutoAnalysis& analysis, FilmType filmType);
    // Sample c / 65535 taken as the transmission, through the forward mapping.
    static ChannelTables linearForwardLUTs(const NegativeAutoAnalysis& analysis, FilmType filmType);
    // Positive code through the inverse mapping with e = 1 / 0.6 whatever the channel's
    // gammaOverride (kept so on purpose: the stored behaviour), the transmission as the code.
    static ChannelTables linearInverseLUTs(const NegativeAutoAnalysis& analysis, FilmType filmType);

    // The process-wide queue (made at first use).
    static SerialQueue& queue();
};

class SharpenDomain::DomainError : public std::exception {
public:
    enum class Case { contextCreationFailed };
    explicit DomainError(Case errorCase = Case::contextCreationFailed) : case_(errorCase) {}
    Case errorCase() const { return case_; }
    const char* what() const noexcept override { return "Sharpen domain buffers could not be created"; }

private:
    Case case_;
};

}  // namespace brisane
