#pragma once

#include "app/help/core/HelpContentSource.h"
#include "app/help/core/HelpTopic.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quessel {

// The topic files under a root: the ".md" files at its top level, then in "Help/Topics",
// "Topics" and "Help" (each folder by itself, its files sorted by name); a file name taken from
// an earlier folder is skipped, so the first file of a name wins.
QStringList helpTopicFileURLs(const QString& root);

// One topic file read and parsed; nothing when it cannot be read or is not valid UTF-8.
std::optional<HelpTopic> parseHelpTopic(const QString& filePath, const HelpContentSource& source);

// Every topic of the source with its search index, sorted by order, then by title compared
// case-insensitively in the user's locale; ties keep the order the files were found in. Runs
// on the calling thread.
std::vector<HelpTopic> loadHelpTopics(const HelpContentSource& source);

}  // namespace quessel
