#include "ui/look/Palette.h"
#include "ui/main/MainComponent.h"
#include "ui/main/WindowScale.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;

namespace
{
// The page as it was first drawn: the background, then each line of water stroked over the whole
// picture. Kept as the picture the cheaper drawing must still make.
juce::Image firstPage (float w, float h, float scale, juce::Colour page, juce::Colour water, bool withWater)
{
    juce::Image picture (juce::Image::RGB, juce::jmax (1, juce::roundToInt (w * scale)),
                         juce::jmax (1, juce::roundToInt (h * scale)), false);
    juce::Graphics g (picture);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setGradientFill (
        juce::ColourGradient::vertical (page.brighter (0.06f), 0.0f, page.withMultipliedBrightness (0.8f), h));
    g.fillAll();
    for (int i = 1; i <= 25 && withWater; ++i)
    {
        const auto y = (float) i * h / 26.0f;
        const auto k = ((float) (i % 4) - 1.5f) * 0.018f * h;
        juce::Path wave;
        wave.startNewSubPath (0.0f, y);
        wave.cubicTo (0.3f * w, y + k, 0.62f * w, y - k, w, y + 0.4f * k);
        g.setColour (water.withAlpha (0.012f + 0.009f * (float) (i % 3)));
        g.strokePath (wave, juce::PathStrokeType (0.7f));
    }
    return picture;
}

// How two pictures of one size differ: the largest difference of a channel, and the sum of all.
struct Difference
{
    int most = 0;
    juce::int64 total = 0;
};

Difference difference (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    const juce::Image::BitmapData one (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData two (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = one.getPixelColour (x, y), q = two.getPixelColour (x, y);
            for (const auto c : { std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()) })
            {
                d.most = std::max (d.most, c);
                d.total += c;
            }
        }
    return d;
}

// The water lines are faint (a few levels of a channel at most), so a line lost or cut short
// shows as a share of what all the water adds to the background, not as a large difference of a
// pixel: the picture may differ from the first one by one level here and there (anti-aliasing
// rounded another way), and by no more than a hundredth of the water in all.
TEST (PagePictureTest, IsThePictureItWasInBothSkinsAtEachScale)
{
    for (const auto skin : { 0, 1 })
        for (const auto scale : { 0.5f, 1.0f, 1.75f })
        {
            const juce::ScopedValueSetter<int> chosen (currentSkin, skin);
            const auto page = palette().colours[Palette::page], water = palette().colours[Palette::water];
            const auto w = (float) designWidth, h = (float) designHeight;
            const auto before = firstPage (w, h, scale, page, water, true);
            const auto now = MainComponent::Content::pagePicture (w, h, scale, page, water);
            ASSERT_EQ (now.getBounds(), before.getBounds()) << "skin " << skin << ", scale " << scale;

            const auto waterAdds = difference (before, firstPage (w, h, scale, page, water, false)).total;
            const auto changed = difference (now, before);
            EXPECT_GT (waterAdds, 0) << "skin " << skin << ", scale " << scale;
            EXPECT_LE (changed.most, 1) << "skin " << skin << ", scale " << scale;
            EXPECT_LE (changed.total * 100, waterAdds) << "skin " << skin << ", scale " << scale;
        }
}
} // namespace
