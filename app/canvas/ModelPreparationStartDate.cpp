/*
 * Remembers the first time given for each name; try_emplace leaves an existing entry alone,
 * ignoring later times.
 */
#include "app/canvas/ModelPreparationStartDate.h"

#include <map>

namespace quessel {

MeterClock::time_point modelPreparationStartDate(const std::string& name, MeterClock::time_point now)
{
    static std::map<std::string, MeterClock::time_point, std::less<>> firstSeen;
    return firstSeen.try_emplace(name, now).first->second;
}

}  // namespace quessel
