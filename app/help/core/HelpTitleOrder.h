#pragma once

#include <QCollator>

namespace quessel {

// How Help topic titles are ordered wherever topics are listed: as the user's locale orders
// them, letter case ignored.
QCollator helpTitleCollator();

}  // namespace quessel
