#pragma once

#include "Brisane/platform/Uuid.h"

#include <QString>

#include <optional>

namespace quessel {

// An order to the article page to scroll. Every request has a fresh token, so asking twice for
// the same place still makes two different requests.
struct HelpScrollRequest {
    QString topicId;
    std::optional<QString> anchor;  // the scroll target; none asks for no scrolling
    brisane::Uuid token;

    bool operator==(const HelpScrollRequest&) const = default;
};

}  // namespace quessel
