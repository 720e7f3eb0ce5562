#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quessel {

// Where a "help:" link leads: a topic id and the fragment after its first "#", if it has one.
struct HelpLinkTarget {
    QString topicId;               // may be empty
    std::optional<QString> fragment;  // present, possibly empty, when the link has a "#"

    bool operator==(const HelpLinkTarget&) const = default;
};

// The target of a link whose scheme is "help" in any letter case, read from the link's own text
// (not re-encoded by a URL round trip): the text after "help:" is percent-decoded (kept as it
// is when that fails) and split at its first "#". None for a link of another scheme or of none.
std::optional<HelpLinkTarget> parseHelpLink(QStringView link);

}  // namespace quessel
