/*
 * Holds the fixed calibrations for texture and clarity, picks the one in use for each, and checks
 * stored version text. The tables are built on first use and shared afterwards, so the returned
 * references stay valid while the program runs.
 */
#include "Brisane/model/PresenceSemantics.h"

#include "Brisane/platform/Hashing.h"

namespace brisane::PresenceSemantics {

const std::vector<TextureCalibration>& textureCandidates()
{
    static const std::vector<TextureCalibration> candidates = {
        {"texture-a", 1.25, 0.7, 0.08},
        {"texture-b", 2.0, 0.95, 0.1},
        {"texture-c", 3.0, 1.15, 0.12},
    };
    return candidates;
}

const std::vector<ClarityCalibration>& clarityCandidates()
{
    static const std::vector<ClarityCalibration> candidates = {
        {"clarity-a", 1.5, 16.0, 0.45, 0.14, 0.03, 0.2, 0.8, 0.97},
        {"clarity-b", 2.5, 30.0, 0.6, 0.18, 0.03, 0.2, 0.8, 0.97},
        {"clarity-c", 4.0, 48.0, 0.75, 0.22, 0.03, 0.2, 0.8, 0.97},
    };
    return candidates;
}

const TextureCalibration& selectedTexture()
{
    // Repeats the numbers of the second candidate instead of reading them, so a change to either
    // place must be made in both to keep them equal.
    static const TextureCalibration selected{"texture-b", 2.0, 0.95, 0.1};
    return selected;
}

const ClarityCalibration& selectedClarity()
{
    // Chosen by position, so reordering the clarity candidates or inserting one before the second
    // changes what is rendered.
    static const ClarityCalibration selected = clarityCandidates()[1];
    return selected;
}

bool supports(const std::optional<std::string>& stored)
{
    return stored && *stored == version;
}

}  // namespace brisane::PresenceSemantics

std::size_t std::hash<brisane::PresenceSemantics::TextureCalibration>::operator()(
    const brisane::PresenceSemantics::TextureCalibration& calibration) const noexcept
{
    return brisane::hashValues(calibration.id, calibration.radius, calibration.maximumGain, calibration.detailLimit);
}

std::size_t std::hash<brisane::PresenceSemantics::ClarityCalibration>::operator()(
    const brisane::PresenceSemantics::ClarityCalibration& calibration) const noexcept
{
    // Covers the same nine fields as equality; a field added to the struct should be added here
    // too.
    return brisane::hashValues(calibration.id, calibration.fineSuppressionRadius, calibration.radius,
                               calibration.maximumGain, calibration.detailLimit, calibration.shadowFadeStart,
                               calibration.shadowFadeEnd, calibration.highlightFadeStart, calibration.highlightFadeEnd);
}
