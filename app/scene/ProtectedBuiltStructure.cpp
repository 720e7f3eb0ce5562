/*
 * Turns three class maps and the image features into a mask of structure pixels by judging whole
 * connected regions instead of single pixels. protectBuiltStructure checks the sizes, derives the
 * candidate and interior-core masks and hands both to a StructureSearch. A pass splits the
 * unprotected candidates into components, measures them, looks for core pixels of like colour
 * through the CoreMatcher and applies a shape test. An accepted component enters the protected
 * mask and the interior core, so components judged after it can match against it. The growth step
 * has to come last, because it starts from the finished mask.
 */
#include "app/scene/ProtectedBuiltStructure.h"

#include <algorithm>
#include <cmath>

#include "app/scene/ComponentGrowth.h"
#include "app/scene/FeatureChecks.h"

namespace quessel::RVSceneFamilyRefinement {

namespace {

constexpr float candidateSaturationLimit = 0.18f;

// Chroma distance and logLuma difference of two pixels, in single precision.
float chromaDistance(const RVSceneImageFeatures& f, std::size_t a, std::size_t b)
{
    const float dr = f.chromaR[a] - f.chromaR[b], dg = f.chromaG[a] - f.chromaG[b], db = f.chromaB[a] - f.chromaB[b];
    return std::sqrt(dr * dr + dg * dg + db * db);
}

float logLumaDifference(const RVSceneImageFeatures& f, std::size_t a, std::size_t b)
{
    return std::fabs(f.logLuma[a] - f.logLuma[b]);
}

// Neighbours of one structure: close colour, neither on a strong edge.
bool coloursCohere(const RVSceneImageFeatures& f, std::int64_t a, std::int64_t b)
{
    const auto i = std::size_t(a), j = std::size_t(b);
    // The test is symmetric but compares neighbours only, so colour may drift along a component:
    // ten steps of 0.05 in chroma can put its ends 0.5 apart.
    return chromaDistance(f, i, j) <= 0.1f && logLumaDifference(f, i, j) <= 0.35f
           && f.gradientMagnitude[i] <= 0.3f && f.gradientMagnitude[j] <= 0.3f;
}

double meanChromaDistance(double r, double g, double b, const RegionStatistics& s)
{
    return std::sqrt((r - s.meanChromaR) * (r - s.meanChromaR) + (g - s.meanChromaG) * (g - s.meanChromaG)
                     + (b - s.meanChromaB) * (b - s.meanChromaB));
}

// Finds the matching core pixels of components one after another with one frame-sized array of
// marks: each interior-core pixel a window reaches is judged once a component.
class CoreMatcher {
public:
    // Keeps a reference to the features, which must outlive the matcher.
    CoreMatcher(std::int64_t width, std::int64_t height, const RVSceneImageFeatures& features)
        : width_(width), height_(height), features_(features), marks_(std::size_t(width * height), unjudged)
    {
    }

    std::vector<std::int64_t> matches(std::span<const std::int64_t> indices, const RegionStatistics& statistics,
                                      std::int64_t radius, const std::vector<bool>& interiorCore)
    {
        // Relies on all marks being unjudged on entry, which the reset loop below restores after
        // each call.
        judged_.clear();
        std::vector<std::int64_t> close;
        // A radius of 2 gives a reach of 4, so the window is 9 × 9 pixels before it is clipped to
        // the frame.
        const std::int64_t reach = 2 * radius;
        for (std::int64_t p : indices) {
            const std::int64_t row = p / width_, column = p % width_;
            const std::int64_t top = std::max<std::int64_t>(row - reach, 0), bottom = std::min(row + reach, height_ - 1);
            const std::int64_t left = std::max<std::int64_t>(column - reach, 0), right = std::min(column + reach, width_ - 1);
            for (std::int64_t y = top; y <= bottom; ++y) {
                for (std::int64_t x = left; x <= right; ++x) {
                    const std::int64_t q = y * width_ + x;
                    const auto i = std::size_t(q);
                    // Windows of nearby component pixels overlap. The mark keeps a core pixel from
                    // entering `close` twice, which would give it extra weight in setAgrees.
                    if (marks_[i] != unjudged || !interiorCore[i])
                        continue;
                    // Rejected pixels are recorded too; otherwise their marks would survive the
                    // reset and hide them from the next component, whose means differ.
                    judged_.push_back(q);
                    marks_[i] = isCloseToMeans(i, statistics) ? matching : notMatching;
                    if (marks_[i] == matching)
                        close.push_back(q);
                }
            }
        }
        // Clears only the marks that were set, so the cost follows the pixels judged and not the
        // frame size.
        for (std::int64_t q : judged_)
            marks_[std::size_t(q)] = unjudged;
        // Pixels were found in the order of the component's windows, so the ascending order has to
        // be made here.
        std::sort(close.begin(), close.end());
        return setAgrees(close, statistics) ? close : std::vector<std::int64_t>{};
    }

private:
    static constexpr std::uint8_t unjudged = 0, matching = 1, notMatching = 2;

    bool isCloseToMeans(std::size_t i, const RegionStatistics& s) const
    {
        const RVSceneImageFeatures& f = features_;
        return meanChromaDistance(f.chromaR[i], f.chromaG[i], f.chromaB[i], s) <= 0.12
               && std::fabs(double(f.logLuma[i]) - s.meanLogLuma) <= 0.45;
    }

    // The matches' own means lie near the component's.
    bool setAgrees(const std::vector<std::int64_t>& set, const RegionStatistics& s) const
    {
        // An empty set would otherwise divide zero by zero below.
        if (set.empty())
            return false;
        double r = 0, g = 0, b = 0, l = 0;
        for (std::int64_t q : set) {
            const auto i = std::size_t(q);
            r += features_.chromaR[i];
            g += features_.chromaG[i];
            b += features_.chromaB[i];
            l += features_.logLuma[i];
        }
        const double count = double(set.size());
        // Stricter than the test of single pixels: matches that all lie 0.4 above the component's
        // logLuma pass one by one (0.45) but fail together (0.3).
        return meanChromaDistance(r / count, g / count, b / count, s) <= 0.08 && std::fabs(l / count - s.meanLogLuma) <= 0.3;
    }

    std::int64_t width_, height_;
    const RVSceneImageFeatures& features_;
    std::vector<std::uint8_t> marks_;
    std::vector<std::int64_t> judged_;
};

// Starts inverted, so the first value added sets both ends.
struct Extent {
    std::int64_t lowest = INT64_MAX, highest = INT64_MIN;
    void add(std::int64_t v)
    {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    // The comparison comes first because subtracting the untouched start values would overflow.
    // Values 3 and 7 give a length of 5.
    std::int64_t length() const { return highest < lowest ? 0 : highest - lowest + 1; }
};

struct MatchExtents {
    std::int64_t rows = 0, columns = 0;
};

// Measures from the outermost match to the other, gaps included: matches in columns 10 and 40
// alone give 31 columns.
MatchExtents extentsOf(const std::vector<std::int64_t>& matches, std::int64_t width)
{
    Extent rows, columns;
    for (std::int64_t q : matches) {
        rows.add(q / width);
        columns.add(q % width);
    }
    return {rows.length(), columns.length()};
}

bool isTextured(const RegionStatistics& s) { return s.meanGradient >= 0.012 || s.meanTexture >= 0.014; }

// At least 12, or a third of `length` from a length of 36 on.
bool reachesAcross(std::int64_t matched, std::int64_t length)
{
    // Both rules ask for 12 at a length of 36, so the limit has no jump there; a length of 40
    // needs 13 by integer division.
    return length < 36 ? matched >= 12 : matched >= length / 3;
}

// A wide structure (low and long, with matches along a good part of it) or a large one (bigger
// than the span both ways, not too solid, with matches across a good part of it).
bool isWideOrLarge(std::int64_t count, const RegionStatistics& s, MatchExtents matched, std::int64_t span)
{
    const std::int64_t height = s.rowExtent(), width = s.columnExtent();
    // With a span of 4, a region of 4 rows by 12 columns needs matches spread over 12 columns, and
    // one of 4 by 45 needs 15.
    const bool wide = height <= span && width >= 12 && width >= 3 * height && reachesAcross(matched.columns, width);
    // The larger match extent is held against the longer side, whichever axes they lie on: 30 rows
    // by 60 columns needs 20, met by rows or by columns.
    const bool large = count >= 8 && height >= span && width >= span && s.fill <= 0.6
                       && reachesAcross(std::max(matched.rows, matched.columns), std::max(height, width));
    return wide || large;
}

// A tall structure: no wider than the span, tall for its width, with matches along half its height.
bool isTall(const RegionStatistics& s, MatchExtents matched, std::int64_t span)
{
    const std::int64_t height = s.rowExtent(), width = s.columnExtent();
    // Widths up to 3 need a height of 8, wider ones twice their width: a width of 4 needs 8 and a
    // width of 6 needs 12.
    const bool tallEnough = 2 * width < 8 ? height >= 8 : height >= 2 * width;
    return width <= span && tallEnough && matched.rows >= height / 2;
}

// Holds the masks that carry over between passes. The candidates stay as given, while the
// protected mask and the interior core only gain pixels.
class StructureSearch {
public:
    StructureSearch(const RVSceneImageFeatures& features, std::vector<bool> candidate, std::vector<bool> interiorCore)
        : features_(features), width_(features.width), height_(features.height), candidate_(std::move(candidate)),
          interiorCore_(std::move(interiorCore)), protected_(candidate_.size(), false),
          matcher_(width_, height_, features)
    {
        // Integer division with a floor of 2: a shorter side of 200 gives 2, 448 gives 3 and 1024
        // gives 8.
        radius_ = std::max<std::int64_t>(256, std::min(width_, height_)) / 128;
    }

    // One pass: the components of the unprotected candidates, each accepted by `accepts`
    // (statistics, matches, span) joins the protected mask and the interior core.
    template <typename Accepts>
    void pass(Accepts accepts)
    {
        // The list is complete before the loop starts, so writing to the protected mask inside the
        // loop does not disturb it.
        const auto components = colourCoherentComponents(protected_, std::int64_t(candidate_.size()), candidate_,
                                                         width_, height_, features_);
        for (const std::vector<std::int64_t>& component : components) {
            const RegionStatistics statistics = regionStatistics(component, height_, width_, features_);
            // Drops flat regions before the window search, the costlier step.
            if (!isTextured(statistics))
                continue;
            const std::vector<std::int64_t> matches = matcher_.matches(component, statistics, radius_, interiorCore_);
            if (matches.empty())
                continue;
            if (!accepts(std::int64_t(component.size()), statistics, extentsOf(matches, width_), 2 * radius_))
                continue;
            for (std::int64_t p : component) {
                protected_[std::size_t(p)] = true;
                // Lets acceptance chain from one component to the next, away from the original
                // core. The outcome therefore depends on the order in which components are
                // visited.
                interiorCore_[std::size_t(p)] = true;
            }
        }
    }

    // Candidates beside the structure, of close colour, join it; the mask is read as it stood
    // before, so the growth is one pixel wide.
    std::vector<bool> grownByOnePixel() const
    {
        // Writing to a copy matters: in the mask itself, a pixel added by this scan would pull in
        // its right and lower neighbours in turn.
        std::vector<bool> grown = protected_;
        for (std::int64_t p = 0; p < std::int64_t(grown.size()); ++p) {
            const auto i = std::size_t(p);
            if (protected_[i] || !candidate_[i])
                continue;
            for (std::int64_t q : fourNeighbours(p, width_, height_)) {
                const auto j = std::size_t(q);
                // Unlike coloursCohere this ignores the gradient, so candidates on a strong edge,
                // which cannot be linked into a component, can still join here.
                if (protected_[j] && chromaDistance(features_, i, j) <= 0.1f && logLumaDifference(features_, i, j) <= 0.35f) {
                    grown[i] = true;
                    break;
                }
            }
        }
        return grown;
    }

private:
    const RVSceneImageFeatures& features_;
    std::int64_t width_, height_, radius_ = 2;
    // Declaration order counts, since members are initialised in it: protected_ takes its size
    // from candidate_, and matcher_ reads width_ and height_.
    std::vector<bool> candidate_, interiorCore_, protected_;
    CoreMatcher matcher_;
};

}  // namespace

// Expects indices inside the frame, each listed once; a repeated pixel would count twice in the
// means and the fill.
RegionStatistics regionStatistics(std::span<const std::int64_t> indices, std::int64_t height, std::int64_t width,
                                  const RVSceneImageFeatures& f)
{
    RegionStatistics s;
    s.minimumRow = height;
    s.minimumColumn = width;
    // Leaves before the divisions by width and by count. The minima then still hold the frame
    // size, so the extents of an empty list are not positive.
    if (indices.empty() || width < 1)
        return s;
    double gradient = 0, texture = 0, r = 0, g = 0, b = 0, logLuma = 0;
    for (std::int64_t p : indices) {
        const auto i = std::size_t(p);
        s.minimumRow = std::min(s.minimumRow, p / width);
        s.maximumRow = std::max(s.maximumRow, p / width);
        s.minimumColumn = std::min(s.minimumColumn, p % width);
        s.maximumColumn = std::max(s.maximumColumn, p % width);
        gradient += f.gradientMagnitude[i];
        texture += f.localTexture[i];
        r += f.chromaR[i];
        g += f.chromaG[i];
        b += f.chromaB[i];
        logLuma += f.logLuma[i];
    }
    const double count = double(indices.size());
    s.meanGradient = gradient / count;
    s.meanTexture = texture / count;
    s.meanChromaR = r / count;
    s.meanChromaG = g / count;
    s.meanChromaB = b / count;
    s.meanLogLuma = logLuma / count;
    // Twelve pixels within 4 rows by 5 columns give a fill of 0.6.
    s.fill = count / double(std::max<std::int64_t>(1, s.rowExtent() * s.columnExtent()));
    return s;
}

std::vector<std::vector<std::int64_t>> colourCoherentComponents(const std::vector<bool>& blocked,
                                                                std::int64_t pixelCount,
                                                                const std::vector<bool>& candidate,
                                                                std::int64_t width, std::int64_t height,
                                                                const RVSceneImageFeatures& features)
{
    std::vector<std::vector<std::int64_t>> components;
    // Both masks are indexed with the same pixel number below, so sizes that disagree yield no
    // components.
    if (width < 1 || height < 1 || pixelCount != width * height || blocked.size() != std::size_t(pixelCount)
        || candidate.size() != std::size_t(pixelCount))
        return components;
    const auto joins = [&](std::int64_t q) { return candidate[std::size_t(q)] && !blocked[std::size_t(q)]; };
    std::vector<bool> visited(std::size_t(pixelCount), false);
    std::vector<std::int64_t> component;
    for (std::int64_t p = 0; p < pixelCount; ++p) {
        if (visited[std::size_t(p)] || !joins(p))
            continue;
        // Only `to` is checked against the masks, because the seed passed `joins` above and later
        // pixels passed it when they were reached.
        growComponent(p, visited, width, height, component, [&](std::int64_t from, std::int64_t to) {
            return joins(to) && coloursCohere(features, from, to);
        });
        // Stores a copy, as the same buffer is handed to growComponent for the next seed.
        components.push_back(component);
    }
    return components;
}

// Allocates frame-sized marks for this one call, whereas StructureSearch keeps a single matcher
// for all its components.
std::vector<std::int64_t> matchingCorePixels(std::span<const std::int64_t> indices, const RegionStatistics& statistics,
                                             std::int64_t radius, std::int64_t width, std::int64_t height,
                                             const std::vector<bool>& interiorCore, const RVSceneImageFeatures& features)
{
    if (width < 1 || height < 1 || interiorCore.size() != std::size_t(width * height))
        return {};
    CoreMatcher matcher(width, height, features);
    return matcher.matches(indices, statistics, radius, interiorCore);
}

std::vector<bool> protectBuiltStructure(const RVSceneImageFeatures& features, std::span<const SceneClassID> a,
                                        std::span<const SceneClassID> b, std::span<const SceneClassID> c)
{
    const std::size_t n = a.size();
    const std::int64_t width = features.width, height = features.height;
    // An empty map also ends here, since a positive width and height never multiply to 0.
    if (b.size() != n || c.size() != n || width < 1 || height < 1 || std::size_t(width * height) != n
        || !featuresAreValid(features, std::int64_t(n)))
        return std::vector<bool>(n, false);

    std::vector<bool> buildingCore(n), candidate(n), interiorCore(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        buildingCore[i] = a[i] == sceneClass::building && b[i] == sceneClass::building && c[i] == sceneClass::building;
        // Map b has no say here. A building-core pixel is never a candidate, because c would have
        // to hold two classes at once.
        candidate[i] = (c[i] == sceneClass::mountain || c[i] == sceneClass::sea)
                       && (a[i] == sceneClass::mountain || a[i] == sceneClass::building)
                       && features.saturation[i] <= candidateSaturationLimit;
    }
    for (std::int64_t p = 0; p < std::int64_t(n); ++p) {
        const std::int64_t row = p / width, column = p % width;
        // The position tests must stay ahead of the lookups: they keep the indices inside the
        // frame, and at column 0 `p - 1` would be the last pixel of the row above.
        interiorCore[std::size_t(p)] = buildingCore[std::size_t(p)] && row > 0 && row + 1 < height && column > 0
                                       && column + 1 < width && buildingCore[std::size_t(p - 1)]
                                       && buildingCore[std::size_t(p + 1)] && buildingCore[std::size_t(p - width)]
                                       && buildingCore[std::size_t(p + width)];
    }

    StructureSearch search(features, std::move(candidate), std::move(interiorCore));
    const auto wideOrLarge = [](std::int64_t count, const RegionStatistics& s, MatchExtents m, std::int64_t span) {
        return isWideOrLarge(count, s, m, span);
    };
    search.pass(wideOrLarge);
    search.pass([](std::int64_t, const RegionStatistics& s, MatchExtents m, std::int64_t span) { return isTall(s, m, span); });
    // Repeats the first test because the core has grown since: a wide region without enough
    // matches in the first pass may now find them in a tall part just accepted.
    search.pass(wideOrLarge);
    return search.grownByOnePixel();
}

}  // namespace quessel::RVSceneFamilyRefinement
