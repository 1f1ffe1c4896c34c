#include "support/ViewPicture.h"

#include "ui/look/Palette.h"

namespace zuno::brenola::test
{
juce::Image viewPicture (juce::Component& view, float scale, const juce::String& name)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1128.0f * scale), juce::roundToInt (592.0f * scale), true);
    {
        juce::Graphics g (image);
        g.fillAll (palette().colours[Palette::panel]);
        g.addTransform (juce::AffineTransform::scale (scale));
        view.paintEntireComponent (g, true);
    }
    const auto folder = juce::SystemStats::getEnvironmentVariable ("ZUNO_SNAPSHOTS", {});
    if (folder.isNotEmpty())
    {
        const auto file = juce::File (folder).getChildFile (name + "-skin" + juce::String (currentSkin) + "-"
                                                            + juce::String (scale) + ".png");
        file.deleteFile(); // an output stream would add to what is there
        if (auto out = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (image, *out);
    }
    return image;
}
} // namespace zuno::brenola::test
