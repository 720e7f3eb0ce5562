/*
 * Checks a stored dehaze version by exact text and replaces the legacy identifier with the current
 * one, passing other values through.
 */
#include "Brisane/model/DehazeSemantics.h"

namespace brisane::DehazeSemantics {

bool supports(const std::optional<std::string>& stored)
{
    return stored && (*stored == version || *stored == restampedLegacyVersion);
}

std::optional<std::string> restamped(const std::optional<std::string>& stored)
{
    if (stored && *stored == restampedLegacyVersion)
        return std::string(version);
    return stored;
}

}  // namespace brisane::DehazeSemantics
