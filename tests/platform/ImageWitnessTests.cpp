#include <gtest/gtest.h>

#include <unordered_set>

#include "Brisane/platform/Image.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane {
namespace {

Image grey(int width, int height)
{
    return makeImage(cv::Mat(height, width, CV_8UC1, cv::Scalar(128)), ColorSpace::sRGB());
}

// A witness names its bitmap without keeping it: copies of the image share a witness's
// identity, another bitmap (even with the same pixels, or the same pixels under another colour
// space) has its own, and once the bitmap is gone its witness vouches for nothing.
TEST(ImageWitness, NamesOneBitmapWithoutKeepingIt)
{
    ImageWitness witness;
    EXPECT_FALSE(witness.isAlive());
    Image copyOfPixels;
    {
        const Image image = grey(3, 2);
        const Image copy = image;
        witness = image.witness();
        EXPECT_TRUE(witness.isAlive());
        EXPECT_EQ(copy.witness(), witness);
        EXPECT_TRUE(copy.witness().vouchesForSameImage(witness));
        const Image twin = grey(3, 2);
        EXPECT_NE(twin.witness(), witness);
        EXPECT_FALSE(twin.witness().vouchesForSameImage(witness));
        copyOfPixels = image.withColorSpace(ColorSpace::linearSRGB());
        EXPECT_NE(copyOfPixels.witness(), witness);
        std::unordered_set<ImageWitness> set{witness, copy.witness(), twin.witness()};
        EXPECT_EQ(set.size(), 2u);
    }
    EXPECT_FALSE(witness.isAlive());
    EXPECT_FALSE(witness.vouchesForSameImage(witness));
    EXPECT_FALSE(ImageWitness().vouchesForSameImage(ImageWitness()));
}

}  // namespace
}  // namespace brisane
