#pragma once

#include <QString>

namespace quessel {

// `text` as the title of a menu, a menu item or a button shows it: every "&" doubled, so that
// a name such as "B&W · R&D" or a label such as "Black & White" never loses its "&" to a
// keyboard mnemonic (and never grabs one). Every such title that comes from the user's data or
// from a table of labels goes through here. Combo-box items need none: Qt shows them as written.
QString literalTitle(const QString& text);

}  // namespace quessel
