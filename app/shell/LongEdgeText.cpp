/*
 * Reads and writes a long-edge number through QLocale; zero and negative numbers parse like the
 * rest, so any range check is the caller's.
 */
#include "app/shell/LongEdgeText.h"

#include <QLocale>
#include <QString>

namespace quessel {

std::optional<std::int64_t> parseLongEdge(const QString& text, const QLocale& locale)
{
    bool ok = false;
    const qlonglong value = locale.toLongLong(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

QString formatLongEdge(std::int64_t pixels, const QLocale& locale)
{
    return locale.toString(static_cast<qlonglong>(pixels));
}

}  // namespace quessel
