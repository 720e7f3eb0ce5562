#include "app/help/core/HelpTitleOrder.h"

namespace quessel {

QCollator helpTitleCollator()
{
    QCollator collator;  // the user's locale
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

}  // namespace quessel
