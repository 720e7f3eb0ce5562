#pragma once

// For a test that changes the application style's text size: gives the style back the size it
// had when the guard was made.
//
//   StyleTextSizeKept kept;
//   ASSERT_NE(kept.style(), nullptr);
//   kept.style()->setTextSize(TextSizeStep::extraLarge);

#include "app/viewkit/QuesselStyle.h"

namespace quessel::test {

class StyleTextSizeKept {
public:
    StyleTextSizeKept()
        : style_(QuesselStyle::ofApplication())
        , step_(style_ ? style_->textSize() : TextSizeStep::small)
    {
    }
    ~StyleTextSizeKept()
    {
        if (style_)
            style_->setTextSize(step_);
    }
    StyleTextSizeKept(const StyleTextSizeKept&) = delete;
    StyleTextSizeKept& operator=(const StyleTextSizeKept&) = delete;

    QuesselStyle* style() const { return style_; }

private:
    QuesselStyle* style_;
    TextSizeStep step_;
};

}  // namespace quessel::test
