#pragma once

#include <QHash>
#include <QString>

namespace quessel {

// A topic file cut in two: the values of its leading comment lines ("<!-- title: Curves -->")
// by lower-cased key, and the Markdown body below them.
struct HelpFrontMatter {
    QHash<QString, QString> values;
    QString body;
};

// The front matter is the leading run of lines that are blank or one whole comment once
// horizontal white space is trimmed; the first other line starts the body. A comment without a
// colon or with an empty key is skipped; a later key replaces an earlier one; a value keeps its
// colons and its letter case.
HelpFrontMatter splitHelpFrontMatter(const QString& fileText);

}  // namespace quessel
