/*
 * Rebuilds a crushed channel in place from a donor channel of the same pixel, and stores the plan
 * for doing so as JSON. The blend works on linear values, so samples are decoded from the sRGB
 * curve and encoded again afterwards. A search for the first code past the fade lets brighter
 * pixels be skipped by an integer comparison.
 */
#include "Brisane/analysis/ClippedChannelReconstruction.h"

#include <algorithm>
#include <cmath>

#include "Brisane/platform/Json.h"

namespace brisane {

namespace {

double linearOfCode(std::uint16_t code)
{
    double v = code / 65535.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

std::uint16_t codeOfLinear(double linear)
{
    // A donor value times the ratio may exceed 1 and is clamped. A NaN passes through the clamp
    // and is caught by the negated test below, which returns 0 before the integer conversion.
    double v = std::clamp(linear, 0.0, 1.0);
    double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    if (!(encoded > 0.0))
        return 0;
    encoded = std::min(encoded, 1.0);
    return static_cast<std::uint16_t>(std::round(encoded * 65535.0));
}

// The smallest code whose linear value reaches `level`, or 65536 when none does. The sRGB
// decoding is monotonic, so a binary search over the codes finds it.
std::uint32_t firstCodeReaching(double level)
{
    std::uint32_t low = 0;
    // The upper end is exclusive and needs 32 bits, as 65536 does not fit a sample; middle stays
    // below it, so the narrowing loses nothing.
    std::uint32_t high = 65536;
    while (low < high) {
        std::uint32_t middle = (low + high) / 2;
        if (linearOfCode(static_cast<std::uint16_t>(middle)) >= level)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

}  // namespace

void ClippedChannelReconstruction::reconstructRGB16Pixels(std::uint16_t* samples, std::size_t sampleCount,
                                                          const ClippedChannelReconstruction& plan)
{
    const double threshold = plan.threshold;
    const double ratio = plan.ratio;
    // For threshold 0.0004 the limit is 0.0008 and the first code reaching it is 678. A threshold
    // of 0 gives code 0, so every pixel is skipped and the division by threshold below is not
    // reached.
    const std::uint32_t start = firstCodeReaching(2.0 * threshold);
    if (sampleCount < 4)
        return;
    const int c = channelIndex(plan.channel);
    const int d = channelIndex(plan.donor);
    for (std::size_t offset = 0; offset + 3 < sampleCount; offset += 4) {
        std::uint16_t* pixel = samples + offset;
        if (pixel[c] >= start)
            continue;
        double h = linearOfCode(pixel[c]);
        double m = ratio * linearOfCode(pixel[d]);
        double rebuilt = h;
        if (h <= threshold) {
            rebuilt = m;
        } else if (h < 2.0 * threshold) {
            // t runs from 1 at the threshold to 0 at twice the threshold, so both ends join
            // without a step. With threshold 0.0004, h = 0.0005 gives t = 0.75 and s = 0.84375,
            // mostly the donor's value.
            double t = (2.0 * threshold - h) / threshold;
            double s = t * t * (3.0 - 2.0 * t);
            rebuilt = h * (1.0 - s) + m * s;
        }
        pixel[c] = codeOfLinear(rebuilt);
    }
}

ClippedChannelReconstruction ClippedChannelReconstruction::fromJson(const JsonReader& reader)
{
    reader.requireObject();
    ClippedChannelReconstruction plan;
    plan.channel = reader.enumeration("channel", fromString<QSColorChannel>);
    plan.donor = reader.enumeration("donor", fromString<QSColorChannel>);
    plan.threshold = reader.number("threshold");
    plan.ratio = reader.number("ratio");
    plan.redClipFraction = reader.number("redClipFraction");
    plan.greenClipFraction = reader.number("greenClipFraction");
    plan.blueClipFraction = reader.number("blueClipFraction");
    return plan;
}

// Writes the same seven keys that fromJson requires; a member added to one has to be added to the
// other.
JsonValue ClippedChannelReconstruction::toJson() const
{
    JsonValue object = JsonValue::object();
    object.set("channel", toString(channel));
    object.set("donor", toString(donor));
    object.set("threshold", threshold);
    object.set("ratio", ratio);
    object.set("redClipFraction", redClipFraction);
    object.set("greenClipFraction", greenClipFraction);
    object.set("blueClipFraction", blueClipFraction);
    return object;
}

}  // namespace brisane
