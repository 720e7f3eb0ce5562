#pragma once

#include "app/help/core/HelpCategory.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>

namespace quessel {

struct HelpSearchIndex;

// One Help article, read from one topic file. Immutable once loaded.
struct HelpTopic {
    QString id;      // the name Help links, history and the contextual Help buttons use
    QString title;
    std::int64_t order = 1000;  // smaller first
    HelpCategory category = HelpCategory::reference;
    QString summary;            // one line of plain text
    QStringList keywords;       // extra search terms, in file order, duplicates kept
    QString body;               // the Markdown below the front matter, unparsed
    // Pixel width over height of each image the body shows whose file was found and measured,
    // keyed by the reference as written, so the article can reserve its height before loading.
    std::map<QString, double> imageAspectRatios;

    // The topic's search tokens, made once when it is loaded (off the main thread), since a
    // topic never changes afterwards. A topic made without one is tokenised at every search.
    std::shared_ptr<const HelpSearchIndex> searchIndex;

    // A topic is its id: two files declaring the same id are the same topic to every consumer.
    bool operator==(const HelpTopic& other) const { return id == other.id; }
};

}  // namespace quessel
