/*
 * Composes a one-line, locale-formatted account of a saved film base; the one-argument overload
 * hands a default QLocale to the other, which does the work.
 */
#include "app/workspace/adjustments/SavedFilmBaseProvenance.h"

#include <QDateTime>
#include <QLocale>

#include "app/workspace/persistence/SavedFilmBase.h"

namespace quessel {

std::string provenanceDescription(const SavedFilmBase& base)
{
    return provenanceDescription(base, QLocale());
}

std::string provenanceDescription(const SavedFilmBase& base, const QLocale& locale)
{
    // Anything finer than a millisecond is cut off, since fromMSecsSinceEpoch takes whole
    // milliseconds counted from 1970 in UTC; the local time is derived from that afterwards.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(base.savedDate.time_since_epoch()).count();
    const QDateTime saved = QDateTime::fromMSecsSinceEpoch(qint64(milliseconds)).toLocalTime();
    const QString when = locale.toString(saved.date(), QStringLiteral("d MMM yyyy")) + QLatin1Char(' ')
                         + locale.toString(saved.time(), QLocale::ShortFormat);
    std::string line = base.name + ", a " + std::string(brisane::displayName(base.fenceFilmType)) + " base picked on "
                       + base.donorFrameName + ", saved " + when.toStdString();
    // Equal types add nothing, so the suffix appears only when it tells the reader something new.
    if (base.fenceFilmType != base.donorResolvedFilmType)
        line += " · the donor frame converted as " + std::string(brisane::displayName(base.donorResolvedFilmType));
    return line;
}

}  // namespace quessel
