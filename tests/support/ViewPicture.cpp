/*
 * Paints a view, or an area of a component, into an image at a scale, and saves the image as a PNG
 * when ZUNO_SNAPSHOTS names a folder; samePicture and pixelsNear then read such images pixel by
 * pixel.
 */
#include "support/ViewPicture.h"

#include "ui/look/Palette.h"

namespace zuno::brenola::test
{
namespace
{
    void keep (const juce::Image& image, float scale, const juce::String& name)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("ZUNO_SNAPSHOTS", {});
        if (folder.isEmpty())
            return;
        // The name carries the skin and the scale, so pictures of the same view at other skins or
        // scales don't overwrite one another.
        const auto file = juce::File (folder).getChildFile (name + "-skin" + juce::String (currentSkin) + "-"
                                                            + juce::String (scale) + ".png");
        file.deleteFile(); // an output stream would add to what is there
        if (auto out = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (image, *out);
    }
} // namespace

juce::Image viewPicture (juce::Component& view, float scale, const juce::String& name)
{
    // The fixed 1128 by 592 size is scaled: at 1.5 the image is 1692 by 888, filled with the panel
    // colour before the transform so every pixel is set.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1128.0f * scale), juce::roundToInt (592.0f * scale), true);
    {
        juce::Graphics g (image);
        g.fillAll (palette().colours[Palette::panel]);
        g.addTransform (juce::AffineTransform::scale (scale));
        view.paintEntireComponent (g, true);
    }
    keep (image, scale, name);
    return image;
}

juce::Image areaPicture (juce::Component& component, juce::Rectangle<int> area, float scale, const juce::String& name)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) area.getWidth() * scale),
                       juce::roundToInt ((float) area.getHeight() * scale), true);
    {
        juce::Graphics g (image);
        // The area's top-left is moved to the origin before scaling, and with no fill any pixel
        // left unpainted stays clear.
        g.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
        component.paintEntireComponent (g, true);
    }
    keep (image, scale, name);
    return image;
}

bool samePicture (const juce::Image& a, const juce::Image& b)
{
    // Two invalid images are not the same, and neither are two of different size.
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData one (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData two (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (one.getPixelColour (x, y) != two.getPixelColour (x, y))
                return false;
    return true;
}

int pixelsNear (const juce::Image& image, juce::Colour colour, int tolerance, juce::Rectangle<int> area)
{
    const auto inside = area.isEmpty() ? image.getBounds() : area.getIntersection (image.getBounds());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // Alpha is not compared; each of red, green and blue may differ by up to the tolerance, so at
    // 8 a red of 106 is near 100.
    const auto near = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };
    int count = 0;
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            if (near (c.getRed(), colour.getRed()) && near (c.getGreen(), colour.getGreen())
                && near (c.getBlue(), colour.getBlue()))
                ++count;
        }
    return count;
}
} // namespace zuno::brenola::test
