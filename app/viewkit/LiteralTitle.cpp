/*
 * Doubles each ampersand in a copy, so the caller's string stays as it was.
 */
#include "app/viewkit/LiteralTitle.h"

namespace quessel {

QString literalTitle(const QString& text)
{
    QString doubled = text;
    return doubled.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace quessel
