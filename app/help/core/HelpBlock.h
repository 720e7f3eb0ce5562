#pragma once

#include "app/help/core/HelpAttributedText.h"

#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace quessel {

// The display blocks of a Help article body, one level deep. Consumers identify a block by its
// position in the list.
struct HelpHeading {
    int level = 1;  // 1 to 6
    HelpAttributedText text;
    QString anchor;  // the target of Help link fragments and of the page outline
    bool operator==(const HelpHeading&) const = default;
};

struct HelpParagraph {
    HelpAttributedText text;  // its source lines joined with single spaces
    bool operator==(const HelpParagraph&) const = default;
};

struct HelpImage {
    QString alt;        // as written, not parsed
    QString reference;  // resolved by helpImageURL; the key of HelpTopic::imageAspectRatios
    std::optional<HelpAttributedText> caption;
    bool operator==(const HelpImage&) const = default;
};

struct HelpCodeBlock {
    QString code;  // the verbatim lines between the fences, joined with line feeds
    bool operator==(const HelpCodeBlock&) const = default;
};

struct HelpBlockquote {
    HelpAttributedText text;
    bool operator==(const HelpBlockquote&) const = default;
};

struct HelpUnorderedList {
    std::vector<HelpAttributedText> items;
    bool operator==(const HelpUnorderedList&) const = default;
};

struct HelpOrderedList {
    std::vector<HelpAttributedText> items;  // the numbers of the source are not kept
    bool operator==(const HelpOrderedList&) const = default;
};

struct HelpTable {
    std::vector<HelpAttributedText> headers;
    std::vector<std::vector<HelpAttributedText>> rows;  // as many cells as written, padded or cut by no one
    bool operator==(const HelpTable&) const = default;
};

struct HelpRule {
    bool operator==(const HelpRule&) const = default;
};

using HelpBlock = std::variant<HelpHeading, HelpParagraph, HelpImage, HelpCodeBlock, HelpBlockquote,
                               HelpUnorderedList, HelpOrderedList, HelpTable, HelpRule>;

}  // namespace quessel
