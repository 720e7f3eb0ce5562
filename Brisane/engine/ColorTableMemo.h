#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "Brisane/engine/filters/ColorTable.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionRecipe.h"

namespace brisane {

// What a folded run of colour stages computes: which run of the chain it is and every value its
// stages read. Runs of the frame hold the recipe without its layers, runs of a layer the layer
// without its mask components; the grading runs hold the grading wheels alone, and the runs
// before presence everything but the wheels (which they do not read). Equal keys mean equal
// functions, so a re-render after a change elsewhere in the recipe finds its tables again.
struct ColorTableKey {
    enum class Run : std::uint8_t {
        frameTone,     // the frame's colour stages from calibration to the tone curve
        frameGrading,  // the frame's colour grading
        layerTone,     // a layer's colour stages from levels to the tone curve
        layerGrading,  // a layer's colour grading
        layerWhole,    // a layer without presence and dehaze: all its stages in one run
    };
    Run run = Run::frameTone;
    bool colour = true;          // the colour stages run (not black-and-white film)
    bool identityStage = false;  // a layer's highlight band of the identity conversion
    std::optional<NegativeConversionRecipe> recipe;  // runs of the frame
    std::optional<MaskLayer> layer;                  // runs of a layer

    static ColorTableKey ofFrame(Run run, const NegativeConversionRecipe& recipe, bool colour);
    static ColorTableKey ofLayer(Run run, const MaskLayer& layer, bool colour, bool identityStage);

    friend bool operator==(const ColorTableKey&, const ColorTableKey&) = default;
};

// The engine's memo of colour tables, at most `capacity` of them, the least recently used
// dropped first. Thread-safe: each operation holds the memo's lock; tables are built by the
// callers between a failed lookup and the store, without it.
class ColorTableMemo {
public:
    static constexpr std::size_t capacity = 12;  // two runs of the frame and two of five layers

    ColorTableMemo() = default;
    ColorTableMemo(const ColorTableMemo&) = delete;
    ColorTableMemo& operator=(const ColorTableMemo&) = delete;

    std::optional<ColorTable> cachedTable(const ColorTableKey& key);
    void storeTable(const ColorTableKey& key, const ColorTable& table);
    std::size_t entryCount() const;
    void clear();

private:
    struct Entry {
        ColorTableKey key;
        ColorTable table;
        std::uint64_t lastUse = 0;
    };

    mutable std::mutex lock_;
    std::vector<Entry> entries_;
    std::uint64_t clock_ = 0;
};

}  // namespace brisane
