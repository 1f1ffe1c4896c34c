#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zuno::brenola
{
// The program's one look: Saira Condensed SemiBold as the default sans-serif face, the current
// skin's palette in the framework's colour ids, and the framework's widgets redrawn in the
// program's manner (keys, faders with a water level, knobs ringed with ticks, combo boxes as keys,
// popup menus and tooltips in the well colour). Every drawing function reads the palette when it
// runs, so a skin change needs only applySkin() and a repaint. Message thread only.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

    // Copies the current skin's palette into the framework's colour ids.
    void applySkin();

    // Makes this look the framework's default, for every component, menu, alert window and
    // tooltip, and forgets the typefaces already found so that the default sans-serif face is
    // looked up again (the framework keeps its cache when the default look changes).
    void makeDefault();

    // Undoes makeDefault() when this look is the default; the destructor calls it too.
    void releaseDefault();

    // Every button is a key: a toggled-on key is filled with the main text colour, any other is
    // drawKey's box, lit while the pointer is over it. Whether the button is pressed plays no
    // part. The button's "style" property needs no reading: "pill", the only style, is also what
    // a missing property means.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    int getPopupMenuBorderSize() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Vertical styles are faders (a groove, a water level below the thumb, a thumb); every
    // other linear style is a thin line with a value bar from its origin.
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // The tip opens beside the pointer on the side towards the middle of the area, and stays
    // inside the area.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

private:
    juce::Typeface::Ptr saira;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace zuno::brenola
