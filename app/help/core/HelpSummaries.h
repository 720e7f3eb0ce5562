#pragma once

#include <QString>

#include <optional>

namespace quessel {

// The fallbacks of a topic file without a title or a summary in its front matter.

// The text of the first line that starts with "# " (code fences are not skipped), inline
// Markdown left as written.
std::optional<QString> firstHelpHeadingTitle(const QString& body);

// The first non-blank line that starts with none of "#", "<!--", ">" and "![", trimmed: one
// line, which may be a list item or a table row.
std::optional<QString> firstHelpSummaryLine(const QString& body);

// The characters of the text without its inline Markdown: emphasis markers and code backticks
// gone, a link reduced to its text.
QString plainHelpSummary(const QString& text);

}  // namespace quessel
