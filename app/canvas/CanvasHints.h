#pragma once

// What the canvas's hint bar says while an on-image tool is active: the content of each tool's
// row, decided from the model. Qt-free, so the rows are tested as tables.
//
// Adding a tool's row: write `<tool>Hints(model)` in a file of its own (FilmBaseHints.cpp is
// one), declare it below and return it from its case in canvasHints() (CanvasHints.cpp).

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quessel {

class WorkspaceModel;

// One text of the bar.
struct CanvasHint {
    enum class Tone {
        hint,     // the hint colour
        caution,  // a failed measurement
        error,    // the system red
    };
    std::string text;
    Tone tone = Tone::hint;
    bool monospacedDigits = false;
    std::string help;  // tooltip; empty for none
    bool preparationMeter = false;  // the heal model's preparation meter in place of a text
    friend bool operator==(const CanvasHint&, const CanvasHint&) = default;

    // A text in the body font without help.
    static CanvasHint plain(std::string text, Tone tone = Tone::hint)
    {
        CanvasHint hint;
        hint.text = std::move(text);
        hint.tone = tone;
        return hint;
    }
    // The heal model's preparation meter.
    static CanvasHint healPreparationMeter()
    {
        CanvasHint hint;
        hint.preparationMeter = true;
        return hint;
    }
};

// The bar: absent without an active tool; otherwise its texts, left to right (none for a tool
// with nothing to say: an empty band).
std::optional<std::vector<CanvasHint>> canvasHints(const WorkspaceModel& model);

// The line of a tool that samples where the picture is clicked, while the canvas shows 1:1: its
// layer lies over the fitted frame only, so the clicks wait for Fit.
CanvasHint samplingNeedsFitHint();

// The rows of each tool. While the canvas shows 1:1 (showsFittedView is false) a tool that works
// on the picture says that it works in Fit instead of what it expects there; what is being
// measured still shows.
std::vector<CanvasHint> filmBaseHints(const WorkspaceModel& model);
std::vector<CanvasHint> cropHints(const WorkspaceModel& model);
std::vector<CanvasHint> whiteBalanceHints(const WorkspaceModel& model);
std::vector<CanvasHint> detailHints(const WorkspaceModel& model);
std::vector<CanvasHint> healHints(const WorkspaceModel& model);
std::vector<CanvasHint> maskHints(const WorkspaceModel& model);

}  // namespace quessel
