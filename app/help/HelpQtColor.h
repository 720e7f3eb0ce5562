#pragma once

#include "app/help/core/HelpPalette.h"

#include <QColor>

namespace quessel {

inline QColor toQColor(HelpColor color)
{
    return QColor(color.red, color.green, color.blue);
}

// The two greys of the Help sidebar: row titles, and headers, summaries and messages.
inline constexpr HelpColor helpSidebarTitleGrey{224, 224, 224};
inline constexpr HelpColor helpSidebarSecondaryGrey{172, 172, 172};

}  // namespace quessel
