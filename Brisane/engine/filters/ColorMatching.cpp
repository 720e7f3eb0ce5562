/*
 * Converts straight colour between a given colour space and the working space. Named spaces run
 * through WorkingSpaceConversion in a lane stage. The ColorSpace overloads go to matchProfile,
 * which sends named spaces down that same path and builds a ProfileMatchingNode for an ICC
 * profile. The node holds one constant ProfileTransform, shared by the threads of a render, and
 * takes each row through unpremultiplying, the transform and premultiplying.
 */
#include "Brisane/engine/filters/ColorMatching.h"

#include "Brisane/engine/filters/WorkingSpaceConversion.h"
#include "Brisane/engine/pipeline/LanePointStage.h"
#include "Brisane/engine/pipeline/PointStage.h"
#include "Brisane/engine/pipeline/SourceImage.h"

#include "Brisane/platform/LittleCms.h"

#include <memory>
#include <vector>

namespace brisane {

RenderImage colorMatchedToWorkingSpace(const RenderImage& input, NamedColorSpace from)
{
    WorkingSpaceConversion space(from);
    // An identity adds no stage to the chain; the same image is handed back.
    if (space.isIdentity())
        return input;
    return space.withFixedKind(
        [&input](auto fixed) { return mapStraightColorLanes(input, [fixed](auto s) { return fixed.toWorking(s); }); });
}

RenderImage colorMatchedFromWorkingSpace(const RenderImage& input, NamedColorSpace to)
{
    WorkingSpaceConversion space(to);
    if (space.isIdentity())
        return input;
    return space.withFixedKind(
        [&input](auto fixed) { return mapStraightColorLanes(input, [fixed](auto s) { return fixed.fromWorking(s); }); });
}

}  // namespace brisane

namespace brisane {

namespace {

// A Little CMS transform between an ICC profile and linear sRGB, made once per stage and shared
// by the threads of a render (made without its cache, which makes it safe to share).
class ProfileTransform {
public:
    ProfileTransform(const std::vector<std::uint8_t>& profile, bool toWorking)
        : toWorking_(toWorking)
    {
        // A profile that yields no transform leaves transform_ null, so isValid has to be checked
        // before apply, as matchProfile does.
        if (auto made = lcms::linearSRGBTransform(profile, toWorking)) {
            transform_ = std::move(made->transform);
            gray_ = made->gray;
        }
    }
    ProfileTransform(const ProfileTransform&) = delete;
    ProfileTransform& operator=(const ProfileTransform&) = delete;

    bool isValid() const { return transform_ != nullptr; }

    // Straight colour of `count` pixels (RGBA floats) in place; alpha untouched.
    void apply(float* pixels, int count) const
    {
        // Scratch buffers per thread, so concurrent calls on the shared transform do not collide.
        // They keep their capacity between rows, which saves an allocation per row.
        thread_local std::vector<float> in, out;
        // A grey profile has one channel on its own side and three on the working side: 1 in and 3
        // out towards the working space, 3 in and 1 out the other way.
        const int inChannels = (gray_ && toWorking_) ? 1 : 3;
        const int outChannels = (gray_ && !toWorking_) ? 1 : 3;
        in.resize(std::size_t(count) * std::size_t(inChannels));
        out.resize(std::size_t(count) * std::size_t(outChannels));
        for (int i = 0; i < count; ++i) {
            const float* p = pixels + 4 * i;
            // For a grey source red alone is read; green and blue are ignored.
            if (inChannels == 1)
                in[std::size_t(i)] = p[0];
            else
                for (int c = 0; c < 3; ++c)
                    in[std::size_t(3 * i + c)] = p[c];
        }
        cmsDoTransform(transform_.get(), in.data(), out.data(), cmsUInt32Number(count));
        for (int i = 0; i < count; ++i) {
            float* p = pixels + 4 * i;
            // The single grey result is spread over all three channels, since the pixels stay
            // RGBA.
            if (outChannels == 1)
                p[0] = p[1] = p[2] = out[std::size_t(i)];
            else
                for (int c = 0; c < 3; ++c)
                    p[c] = out[std::size_t(3 * i + c)];
        }
    }

private:
    lcms::Transform transform_;
    bool gray_ = false;
    bool toWorking_ = true;
};

class ProfileMatchingNode final : public PointNode {
public:
    ProfileMatchingNode(const RenderImage& input, std::shared_ptr<const ProfileTransform> transform)
        : PointNode({input}, input.extent()), transform_(std::move(transform))
    {
    }

    void run(std::span<const ConstBand> inputs, const Band& out) const override
    {
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            const float* in = inputs[0].row(y);
            float* o = out.row(y);
            for (int i = 0; i < out.region.width; ++i) {
                // Each pixel is loaded whole before its result is stored, so a row computed in
                // place comes out right too.
                Rgba p = unpremultiplied(pointstage::load(in + 4 * i));
                pointstage::store(o + 4 * i, p);
            }
            transform_->apply(o, out.region.width);
            // The transform left alpha alone, so colour is multiplied by the alpha kept from the
            // input.
            for (int i = 0; i < out.region.width; ++i)
                pointstage::store(o + 4 * i, premultiplied(pointstage::load(o + 4 * i)));
        }
    }

private:
    std::shared_ptr<const ProfileTransform> transform_;
};

RenderImage matchProfile(const RenderImage& input, const ColorSpace& space, bool toWorking)
{
    if (input.isNull())
        return input;
    // The name is tested first: iccProfile() is dereferenced only for a space without a name,
    // which therefore has to carry a profile.
    if (space.name())
        return toWorking ? colorMatchedToWorkingSpace(input, *space.name()) : colorMatchedFromWorkingSpace(input, *space.name());
    // Made here, when the stage is built, so rendering a band never has to set up a transform.
    auto transform = std::make_shared<const ProfileTransform>(*space.iccProfile(), toWorking);
    if (!transform->isValid())
        return toWorking ? colorMatchedToWorkingSpace(input, NamedColorSpace::sRGB)
                         : colorMatchedFromWorkingSpace(input, NamedColorSpace::sRGB);
    return RenderImage(std::make_shared<ProfileMatchingNode>(input, std::move(transform)));
}

}  // namespace

RenderImage colorMatchedToWorkingSpace(const RenderImage& input, const ColorSpace& from)
{
    return matchProfile(input, from, true);
}

RenderImage colorMatchedFromWorkingSpace(const RenderImage& input, const ColorSpace& to)
{
    return matchProfile(input, to, false);
}

RenderImage workingImageFromBitmap(const Image& bitmap)
{
    return colorMatchedToWorkingSpace(imageFromBitmap(bitmap), bitmap.colorSpace());
}

}  // namespace brisane
