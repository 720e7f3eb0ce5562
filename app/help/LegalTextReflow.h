#pragma once

// The legal texts the application carries are plain text, and the licences among them come
// hard-wrapped at 70 to 80 columns. Shown in a column that wraps lines itself, such a text
// breaks twice and reads ragged; reflowed, each paragraph is one line that the view wraps.

#include <QString>

namespace quessel {

// `text` with the line breaks that only wrapped a filled paragraph taken out (the line and the
// next joined by one space). A break stays where the next word would have fitted on the line
// (a short line ends there on purpose), after a line that ends a sentence or a clause (".",
// "!", "?", ":", ";") or an address (">"), where the next line's indentation does not continue
// the paragraph's (a list item's text may hang under its marker), and in paragraphs whose
// lines are all shorter than 60 characters (addresses, titles, lists of names). Blank lines,
// and so the paragraphs, stay as they are.
QString reflowedLegalText(const QString& text);

}  // namespace quessel
