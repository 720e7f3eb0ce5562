#pragma once

#include <QString>

#include <optional>

namespace quessel {

// One entry of the Help history: a topic and, optionally, a place in its article (a scroll
// target: "id@top", "id#anchor" or "id@index").
struct HelpLocation {
    QString topicId;
    std::optional<QString> anchor;

    bool operator==(const HelpLocation&) const = default;
};

}  // namespace quessel
