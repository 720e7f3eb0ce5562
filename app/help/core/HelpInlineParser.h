#pragma once

#include "app/help/core/HelpAttributedText.h"

#include <QStringView>

namespace quessel {

// Inline Markdown of one block, cell, item or caption: backslash escapes, code spans, links
// with optional titles, autolinks, emphasis and strong emphasis with "*" and "_", and
// strikethrough with "~" or "~~". White space and line breaks stay as written; there is no
// block structure and no reference link. It never fails: what is not syntax stays text. The
// runs carry no styling.
HelpAttributedText parseHelpInlineMarkdown(QStringView text);

// The inline parse with the Help styling: links in the accent colour; code spans in the
// monospaced font at 13 points times the text scale, in the inline-code colours (also when
// the code is a link).
HelpAttributedText parseHelpInline(QStringView text, double scale);

}  // namespace quessel
