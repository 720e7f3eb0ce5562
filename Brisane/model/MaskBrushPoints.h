#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Brisane/model/MaskBrushPoint.h"

namespace brisane {

// The path of one brush stroke, shared between copies until one of them changes it.
//
// A frame can hold millions of brush points, and every edit copies and compares whole recipes
// (undo snapshots, change checks, render keys). Copies of these points share one immutable list;
// the first change made through a copy gives that copy a list of its own. Two lists that share
// storage compare equal without looking at the points.
//
// Reads look like a std::vector's. Not safe to change one object from two threads at once (like
// a vector); copies may be read and changed on different threads.
class MaskBrushPoints {
public:
    using value_type = MaskBrushPoint;
    using const_iterator = std::vector<MaskBrushPoint>::const_iterator;
    using iterator = const_iterator;

    MaskBrushPoints() = default;
    MaskBrushPoints(std::vector<MaskBrushPoint> points);  // NOLINT(google-explicit-constructor)
    MaskBrushPoints(std::initializer_list<MaskBrushPoint> points);

    const std::vector<MaskBrushPoint>& vector() const;

    std::size_t size() const { return vector().size(); }
    bool empty() const { return vector().empty(); }
    const_iterator begin() const { return vector().begin(); }
    const_iterator end() const { return vector().end(); }
    const MaskBrushPoint& operator[](std::size_t index) const { return vector()[index]; }
    const MaskBrushPoint& front() const { return vector().front(); }
    const MaskBrushPoint& back() const { return vector().back(); }

    void push_back(const MaskBrushPoint& point);
    void reserve(std::size_t count);
    void clear();

    friend bool operator==(const MaskBrushPoints& a, const MaskBrushPoints& b);
    friend bool operator==(const MaskBrushPoints& a, const std::vector<MaskBrushPoint>& b) { return a.vector() == b; }

private:
    std::vector<MaskBrushPoint>& ownVector();

    std::shared_ptr<std::vector<MaskBrushPoint>> points_;  // null while empty and never changed
};

}  // namespace brisane
