#pragma once

// What Qt draws for the title of a menu item or a button, by Qt's own reading: a lone "&" marks
// the next letter as a keyboard mnemonic and is not drawn, "&&" draws one "&".

#include <QAction>
#include <QKeySequence>
#include <QString>

namespace quessel::test {

struct ShownTitle {
    QString text;
    QKeySequence mnemonic;  // empty when the title grabs none
};

inline ShownTitle shownTitle(const QString& title)
{
    QAction probe(title);
    return {probe.iconText(), QKeySequence::mnemonic(title)};
}

}  // namespace quessel::test
