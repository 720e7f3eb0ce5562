/*
 * Chooses the ICC bytes for an export. The image overload checks that the colour model fits the
 * channels, then the space overload returns the space's own profile or one built for its name,
 * kept in a cache that threads share. A profile that cannot be built gives an empty vector.
 */
#include "Brisane/io/ExportColorProfile.h"

#include "Brisane/platform/LittleCms.h"

#include <memory>
#include <mutex>
#include <string>

namespace brisane {

namespace {

bool setText(cmsHPROFILE profile, cmsTagSignature tag, const std::string& text)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    bool ok = mlu && cmsMLUsetASCII(mlu, "en", "US", text.c_str()) && cmsWriteTag(profile, tag, mlu);
    // Freed after success too, since cmsWriteTag stores its own copy.
    if (mlu)
        cmsMLUfree(mlu);
    return ok;
}

std::vector<std::uint8_t> profileBytes(NamedColorSpace name, const std::string& description)
{
    lcms::Profile profile = lcms::namedProfile(name);
    if (!profile)
        return {};
    cmsSetProfileVersion(profile.get(), 4.3);
    if (!setText(profile.get(), cmsSigProfileDescriptionTag, description)
        || !setText(profile.get(), cmsSigCopyrightTag, "No copyright, use freely"))
        return {};
    // The ID is a digest of the profile's content, so it is computed after the tags are set.
    cmsMD5computeID(profile.get());
    cmsUInt32Number size = 0;
    // With no buffer this call only reports the size needed; the second one fills the bytes.
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0)
        return {};
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
        return {};
    bytes.resize(size);
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> exportColorProfile(const ColorSpace& space)
{
    if (const std::vector<std::uint8_t>* own = space.iccProfile())
        return *own;
    if (!space.name())
        return {};
    // Built once per named space; the bytes never change afterwards.
    static std::mutex mutex;
    // Indexed by the enum's value, so both arrays need a slot for every named space.
    static std::vector<std::uint8_t> cache[6];
    static bool built[6] = {};
    std::size_t index = static_cast<std::size_t>(*space.name());
    std::lock_guard lock(mutex);
    if (!built[index]) {
        cache[index] = profileBytes(*space.name(), space.description());
        // Set even when the result is empty, so a failed build is not tried again.
        built[index] = true;
    }
    return cache[index];
}

std::vector<std::uint8_t> exportColorProfile(const Image& image)
{
    const ColorSpace::Model model = image.colorSpace().model();
    const bool fits = image.channels() <= 2 ? model == ColorSpace::Model::gray : model == ColorSpace::Model::rgb;
    return fits ? exportColorProfile(image.colorSpace()) : std::vector<std::uint8_t>();
}

}  // namespace brisane
