#pragma once

#include "app/help/core/HelpAttributedText.h"
#include "app/help/core/HelpBlock.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>

class QWidget;

namespace quessel {

class HelpTextView;
class TaskRuntime;
enum class HelpArticleTextUse;

// What the article page hands to each of its blocks.
struct HelpBlockContext {
    double scale = 1.3;                                      // the Help text scale
    const std::map<QString, double>* aspectRatios = nullptr;  // the topic's image ratios
    QString contentRoot;                                     // where the images are found
    TaskRuntime* runtime = nullptr;                          // images load on it; none: no loading
    std::function<void(const QString& link)> openArticleLink;
    std::function<void(const QString& imageFile, const QString& alt, const std::optional<HelpAttributedText>& caption)>
        openImagePreview;
};

// The widget that draws one block of an article: headings (plain text, never linked), paragraphs,
// quotes with their bar, lists with their markers, code that scrolls sideways, tables, rules,
// images and the box of an image that is not there.
QWidget* makeHelpArticleBlock(const HelpBlock& block, const HelpBlockContext& context);

// A block's running text: linked text when it has a link (its clicks go to the page's link
// policy), a plain text view otherwise.
HelpTextView* makeHelpArticleText(const HelpAttributedText& text, HelpArticleTextUse use,
                                  const HelpBlockContext& context);

// The object names the tests find the parts of blocks by.
inline constexpr const char* helpMissingImageName = "help-missing-image";
inline constexpr const char* helpImagePlaceholderName = "help-image";
inline constexpr const char* helpListMarkerName = "help-list-marker";
inline constexpr const char* helpTableCellName = "help-table-cell";
inline constexpr const char* helpTableLineName = "help-table-line";
inline constexpr const char* helpHeadingLineName = "help-heading-line";
inline constexpr const char* helpCodeBlockName = "help-code-block";

}  // namespace quessel
