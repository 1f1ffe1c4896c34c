/*
 * Checks the program's LookAndFeel by its pixels and by the framework colours it sets. Each test
 * starts with the look as the framework default and ends with currentSkin back at 1. Drawings are
 * made at four times their size by paintZoomed, then read back with at, strongest and near. near
 * allows 2 in each channel, which absorbs small blending and rounding differences. Expected
 * colours are built from palette roles, often laid over the page or the well at a given alpha, so
 * they follow the palette rather than fixed values. Where a colour depends on the skin, the case
 * table is looped over both skins.
 */
#include "ui/look/LookAndFeel.h"
#include "ui/look/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace zuno::brenola;

namespace
{
// The look as the program uses it: the framework's default, for the test's components too.
class LookTest : public ::testing::Test
{
protected:
    // SetUp runs before each test, so components a test builds pick up this look without setting
    // it themselves.
    void SetUp() override { look.makeDefault(); }
    // Several tests switch currentSkin in a loop and end on skin 1, but one that fails partway
    // could leave skin 0; resetting here keeps each test's colours and display face independent.
    void TearDown() override { currentSkin = 1; }

    LookAndFeel look;
};

// At 4x, a 1-pixel stroke covers 4 image pixels, so a sample at an unzoomed point lands inside the
// stroke rather than on an antialiased edge.
constexpr float zoom = 4.0f;

// Paints at four times the size over a background (transparent when none is given), so that
// thin strokes and letters cover whole pixels.
juce::Image paintZoomed (int w, int h, juce::Colour background, const std::function<void (juce::Graphics&)>& paint)
{
    // Sizes are scaled and truncated: 80 by 24 becomes 320 by 96. The final true clears the image
    // to transparent first.
    juce::Image image (juce::Image::ARGB, (int) ((float) w * zoom), (int) ((float) h * zoom), true);
    juce::Graphics g (image);
    // With transparentBlack this leaves the cleared image as it is, so anything the paint does not
    // touch reads alpha 0.
    g.fillAll (background);
    // The scale is added after the fill, so the fill covers every zoomed pixel while the paint
    // works in unzoomed coordinates.
    g.addTransform (juce::AffineTransform::scale (zoom));
    paint (g);
    return image;
}

// The colour at a point given in unzoomed pixels.
juce::Colour at (const juce::Image& image, float x, float y)
{
    // Truncates rather than rounds: (40, 10.75) reads image pixel (160, 43).
    return image.getPixelAt ((int) (x * zoom), (int) (y * zoom));
}

// The pixel that differs most from the background: where a letter covers it fully, the text colour.
juce::Colour strongest (const juce::Image& image, juce::Colour background)
{
    // Starts at the background with most at -1, so an image equal to the background everywhere
    // still returns a colour, its first pixel.
    juce::Colour best = background;
    int most = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Alpha is left out of the score; only red, green and blue differences add up.
            const auto difference = std::abs (c.getRed() - background.getRed())
                                    + std::abs (c.getGreen() - background.getGreen())
                                    + std::abs (c.getBlue() - background.getBlue());
            // Strictly greater, so among equal scores the first pixel in row order wins.
            if (difference > most)
                most = difference, best = c;
        }
    return best;
}

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected)
{
    // Any channel, alpha included, more than 2 away fails; the message prints both colours with
    // their alpha.
    const auto off = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) > 2; };
    if (off (actual.getAlpha(), expected.getAlpha()) || off (actual.getRed(), expected.getRed())
        || off (actual.getGreen(), expected.getGreen()) || off (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionFailure()
               << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
    return ::testing::AssertionSuccess();
}

// Reads palette() at each call, so a call made after currentSkin changes gets whatever palette()
// returns then.
juce::Colour role (Palette::Role r) { return palette().colours[(size_t) r]; }

TEST_F (LookTest, TheLookMakesSairaTheDefaultFaceAndTheNightSkinTitlesSyncopate)
{
    const auto faceOf = [] (const juce::Font& font) { return font.getTypefacePtr()->getName(); };

    // Let go of the look after a font was looked up: the system face is found again.
    look.releaseDefault();
    // After releaseDefault, a plain font no longer resolves to Saira Condensed, even though a font
    // was looked up while the look was default.
    EXPECT_NE (faceOf (juce::Font (14.0f)), "Saira Condensed");

    // Made default again, the cached system face is forgotten.
    look.makeDefault();
    // A font with no face set resolves through the default look, so this checks the face the
    // framework actually picks.
    EXPECT_EQ (faceOf (juce::Font (14.0f)), "Saira Condensed");
    EXPECT_EQ (faceOf (sansFont (14.0f)), "Saira Condensed");
    // sansFont also carries an extra kerning factor of 0.06.
    EXPECT_FLOAT_EQ (sansFont (14.0f).getExtraKerningFactor(), 0.06f);
    EXPECT_EQ (faceOf (monoFont (10.0f, 0.04f)), "DejaVu Sans Mono");

    // displayFont reads currentSkin when called: skin 0 gives the sans face, skin 1 Syncopate.
    currentSkin = 0;
    EXPECT_EQ (faceOf (displayFont (12.0f)), "Saira Condensed");
    currentSkin = 1;
    EXPECT_EQ (faceOf (displayFont (12.0f)), "Syncopate");
}

TEST_F (LookTest, ApplySkinCopiesTheCurrentPaletteIntoTheFrameworkColours)
{
    // A framework colour id, the palette role expected for it, and the alpha paletteColour applies
    // to that role.
    struct Case
    {
        int id;
        Palette::Role role;
        juce::uint8 alpha;
    };
    // Most entries are opaque; the popup highlight takes mainText at 0xd9, and the scroll bar
    // thumb takes secondaryText at 0x99.
    const Case cases[] = {
        { juce::ResizableWindow::backgroundColourId, Palette::page, 0xff },
        { juce::PopupMenu::backgroundColourId, Palette::well, 0xff },
        { juce::PopupMenu::textColourId, Palette::mainText, 0xff },
        { juce::PopupMenu::headerTextColourId, Palette::secondaryText, 0xff },
        { juce::PopupMenu::highlightedBackgroundColourId, Palette::mainText, 0xd9 },
        { juce::PopupMenu::highlightedTextColourId, Palette::well, 0xff },
        { juce::TooltipWindow::backgroundColourId, Palette::well, 0xff },
        { juce::TooltipWindow::textColourId, Palette::mainText, 0xff },
        { juce::AlertWindow::backgroundColourId, Palette::panel, 0xff },
        { juce::AlertWindow::textColourId, Palette::mainText, 0xff },
        { juce::TextEditor::backgroundColourId, Palette::well, 0xff },
        { juce::TextEditor::textColourId, Palette::mainText, 0xff },
        { juce::TextEditor::outlineColourId, Palette::edge, 0xff },
        { juce::TextEditor::focusedOutlineColourId, Palette::mainText, 0xff },
        { juce::TextButton::buttonColourId, Palette::keyFace, 0xff },
        { juce::TextButton::textColourOffId, Palette::mainText, 0xff },
        { juce::BubbleComponent::backgroundColourId, Palette::well, 0xff },
        { juce::BubbleComponent::outlineColourId, Palette::rule, 0xff },
        { juce::ScrollBar::thumbColourId, Palette::secondaryText, 0x99 },
    };
    for (const int skin : { 0, 1 })
    {
        currentSkin = skin;
        // applySkin must follow each change of currentSkin, since findColour returns the colours
        // applySkin set.
        look.applySkin();
        for (const auto& c : cases)
            EXPECT_EQ (look.findColour (c.id), paletteColour (c.role, c.alpha))
                << "skin " << skin << ", id 0x" << juce::String::toHexString (c.id);
    }
}

TEST_F (LookTest, AKeyIsLitWhileToggledOnAndItsTextFollowsThePointerAndTheEnabledState)
{
    // The key sits in a parent so that disabling the parent disables the key while the key's own
    // flag is never touched.
    juce::Component parent;
    juce::TextButton key ("IIII");
    parent.setBounds (0, 0, 80, 24);
    key.setBounds (0, 0, 80, 24);
    parent.addAndMakeVisible (key);

    enum Fill
    {
        litFill,
        hoverFill,
        plainFill
    };
    enum Text
    {
        wellText,
        mainText,
        secondaryText,
        disabledText
    };
    struct Case
    {
        bool on, over, down, enabled;
        Fill fill;
        Text text;
    };
    // Each case is: toggled on, pointer over, pressed, parent enabled, then the expected fill and
    // text.
    const Case cases[] = {
        { true, false, false, true, litFill, wellText },         // lit whether or not the pointer is over it
        { true, true, true, true, litFill, wellText },           //
        { false, true, false, true, hoverFill, mainText },       // the pointer lights an unlit key
        { false, false, false, true, plainFill, secondaryText }, //
        { false, false, true, true, plainFill, secondaryText },  // pressing alone changes nothing
        { false, false, false, false, plainFill, disabledText }, // the parent is disabled
    };
    for (const int skin : { 0, 1 })
    {
        currentSkin = skin;
        look.applySkin();
        const auto page = role (Palette::page), panel = role (Palette::panel);
        // Disabled text is expected to be secondaryText blended 35% toward the panel, raised to a
        // 3:1 contrast on the panel when the blend falls short.
        auto faint = role (Palette::secondaryText).interpolatedWith (panel, 0.35f);
        if (contrastRatio (faint, panel) < 3.0f)
            faint = ensureContrast (faint, panel, 3.0f);
        ASSERT_GE (contrastRatio (faint, panel), 3.0f);

        for (const auto& c : cases)
        {
            key.setToggleState (c.on, juce::dontSendNotification);
            parent.setEnabled (c.enabled);
            // Lit is mainText at 0xd9 over the page, matching a background painted over the page.
            // Hover is keyFace brightened by 0.06; anything else is the well.
            const auto fill = c.fill == litFill     ? page.overlaidWith (paletteColour (Palette::mainText, 0xd9))
                              : c.fill == hoverFill ? role (Palette::keyFace).brighter (0.06f)
                                                    : role (Palette::well);
            // Plain unlit text is expected to be contrastText(), not the secondaryText role
            // itself.
            const auto text = c.text == wellText        ? role (Palette::well)
                              : c.text == mainText      ? role (Palette::mainText)
                              : c.text == secondaryText ? contrastText()
                                                        : faint;

            const auto box = paintZoomed (
                80, 24, page, [&] (juce::Graphics& g) { look.drawButtonBackground (g, key, {}, c.over, c.down); });
            // (8, 12) lies at the key's left end, clear of its text.
            EXPECT_TRUE (near (at (box, 8, 12), fill)) << "skin " << skin << ", case " << (&c - cases);

            // The letters are painted over the expected fill, so strongest finds the text colour
            // where a letter covers a whole pixel.
            const auto letters =
                paintZoomed (80, 24, fill, [&] (juce::Graphics& g) { look.drawButtonText (g, key, c.over, c.down); });
            EXPECT_TRUE (near (strongest (letters, fill), text)) << "skin " << skin << ", case " << (&c - cases);
        }
    }

    // "pill", the only style, is what a missing style means.
    parent.setEnabled (true);
    // The parent is enabled again first, so both snapshots show the same state. Without the
    // property and with "pill", they must match pixel for pixel.
    const auto plain = key.createComponentSnapshot (key.getLocalBounds());
    key.getProperties().set ("style", "pill");
    const auto pill = key.createComponentSnapshot (key.getLocalBounds());
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ (plain.getPixelAt (x, y), pill.getPixelAt (x, y)) << x << ", " << y;
}

TEST_F (LookTest, AFaderFillsWaterFromItsThumbDownToTheBottomOfItsTrack)
{
    juce::Component parent;
    juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    parent.setBounds (0, 0, 40, 200);
    fader.setBounds (0, 0, 40, 200);
    fader.setRange (0.0, 1.0);
    parent.addAndMakeVisible (fader);

    // The track runs from 12 to 188 (the thumb's indent); the groove's middle is x = 20.
    const auto well = role (Palette::well);
    // Water is the water role at 0xbf over the well; the thumb is mainText at 0xd9 over the well.
    const auto water = well.overlaidWith (paletteColour (Palette::water, 0xbf));
    const auto thumb = well.overlaidWith (paletteColour (Palette::mainText, 0xd9));
    struct Case
    {
        double value;
        bool enabled;
        int y;
        juce::Colour expected;
    };
    // At value 0 the thumb sits at the track's bottom (188), so y 186 is inside it. At value 0.5,
    // y 150 lies below the thumb and y 60 above it.
    const Case cases[] = {
        { 0.0, true, 186, thumb }, // the thumb at the bottom
        { 0.0, true, 180, well },  // and no water above it: the level has height 0
        { 0.0, true, 100, well },  //
        { 0.5, true, 150, water }, // water below the thumb
        { 0.5, true, 60, well },   // none above it
        { 1.0, true, 180, water }, //
        { 0.5, false, 150, well.overlaidWith (paletteColour (Palette::secondaryText, 0x66)) }, // disabled parent
    };
    for (const auto& c : cases)
    {
        fader.setValue (c.value, juce::dontSendNotification);
        parent.setEnabled (c.enabled);
        // A snapshot paints the fader as the screen would, so the parent's enabled state reaches
        // the look.
        const auto image = fader.createComponentSnapshot (fader.getLocalBounds());
        // x 20 is the groove's middle.
        EXPECT_TRUE (near (image.getPixelAt (20, c.y), c.expected)) << c.value << " at y " << c.y;
    }
}

TEST_F (LookTest, AHorizontalSliderFillsFromTheMiddleOnlyWhenItsRangeStartsBelowZero)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    // The bar is mainText at 0xcc.
    const auto bar = paletteColour (Palette::mainText, 0xcc);
    const auto draw = [&] (float position) {
        return paintZoomed (200, 24, juce::Colours::transparentBlack, [&] (juce::Graphics& g) {
            // The position is a pixel x across the 200-pixel width; the min and max positions are
            // unused here and passed as 0.
            look.drawLinearSlider (g, 0, 0, 200, 24, position, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
        });
    };

    // The bar is 3 pixels high around the middle (y 12), the track 1: at y 10.75 only the bar shows.
    slider.setRange (0.0, 1.0);
    // With a range starting at 0, the bar runs from the left edge to the position, 100, so x 40 is
    // covered.
    EXPECT_TRUE (near (at (draw (100.0f), 40.0f, 10.75f), bar));

    slider.setRange (-1.0, 1.0);
    // With a range starting below zero, the bar runs from the middle, 100, to 150. Left of the
    // middle nothing shows at y 10.75, because the 1-pixel track around y 12 does not reach it.
    auto image = draw (150.0f);
    EXPECT_EQ (at (image, 40.0f, 10.75f).getAlpha(), 0);
    EXPECT_TRUE (near (at (image, 120.0f, 10.75f), bar));

    image = draw (100.0f); // the middle: a bar of width 0
    EXPECT_EQ (at (image, 60.0f, 10.75f).getAlpha(), 0);
    EXPECT_EQ (at (image, 140.0f, 10.75f).getAlpha(), 0);
}

// How many separate marks a circle of a radius crosses.
int marksOnCircle (const juce::Image& image, juce::Point<float> centre, float radius)
{
    // 7200 samples, each a twentieth of a degree, are fine enough to catch thin ticks at these
    // radii.
    constexpr int steps = 7200;
    const auto covered = [&] (int i) {
        const auto angle = juce::MathConstants<float>::twoPi * (float) i / (float) steps;
        // Angle 0 is straight up, and angles grow clockwise because screen y runs down. The point
        // is scaled to zoomed pixels and rounded.
        const auto x = (centre.x + radius * std::sin (angle)) * zoom, y = (centre.y - radius * std::cos (angle)) * zoom;
        return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y)).getAlpha() > 0x80;
    };
    int marks = 0;
    // A mark starts where a covered sample follows an uncovered one. The wrap from the last sample
    // to the first counts a mark across angle 0 once; a fully covered circle counts 0.
    for (int i = 0; i < steps; ++i)
        if (covered (i) && ! covered ((i + steps - 1) % steps))
            ++marks;
    return marks;
}

TEST_F (LookTest, AKnobIsRingedWithTicksLitUpToItsValue)
{
    juce::Component parent;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    parent.addAndMakeVisible (knob);

    // Every tick reaches from 1 to 3.5 pixels inside the ring, a lit one on to 6 pixels.
    struct Case
    {
        int size;
        float position;
        bool enabled;
        int ticks, lit;
    };
    // Size 49 leaves 45 across after the 2-pixel margins and gives 28 ticks; 48 leaves 44 and
    // gives 20. Position 0.5 of 20 ticks lights 10. A disabled parent still draws every tick but
    // lights none.
    const Case cases[] = {
        { 49, 0.0f, true, 28, 0 }, // 45 across after the margins: 28 ticks, none lit at the start
        { 49, 1.0f, true, 28, 28 }, { 48, 0.0f, true, 20, 0 },                              // 44 across: 20 ticks
        { 48, 0.5f, true, 20, 10 }, { 48, 1.0f, true, 20, 20 }, { 49, 1.0f, false, 28, 0 }, // disabled: nothing lit
    };
    for (const auto& c : cases)
    {
        parent.setEnabled (c.enabled);
        const auto image = paintZoomed (c.size, c.size, juce::Colours::transparentBlack, [&] (juce::Graphics& g) {
            look.drawRotarySlider (g, 0, 0, c.size, c.size, c.position, -2.4f, 2.4f, knob);
        });
        const auto centre = juce::Point<float> ((float) c.size / 2.0f, (float) c.size / 2.0f);
        // 49 gives an outer radius of 22.5.
        const auto outer = ((float) c.size - 4.0f) / 2.0f;
        // outer - 2.25 lies inside the 1 to 3.5 pixel band every tick covers, so it counts all
        // ticks. outer - 5 lies only where lit ticks reach.
        EXPECT_EQ (marksOnCircle (image, centre, outer - 2.25f), c.ticks) << c.size << " at " << c.position;
        EXPECT_EQ (marksOnCircle (image, centre, outer - 5.0f), c.lit) << c.size << " at " << c.position;
    }
}

TEST_F (LookTest, AComboBoxShowsItsTextLeftAlignedInTheMainTextOfTheSkin)
{
    juce::ComboBox box;
    box.setBounds (0, 0, 120, 24);
    for (const int skin : { 0, 1 })
    {
        currentSkin = skin;
        look.applySkin();
        box.sendLookAndFeelChange(); // the box makes a new label and places it
        auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        // The label is inset 4 pixels at the left and ends at 108, 12 short of the box's right
        // edge.
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (4, 0, 104, 24));
        EXPECT_EQ (label->findColour (juce::Label::textColourId), role (Palette::mainText)) << "skin " << skin;
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centredLeft);
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 14.0f);
    }
}

TEST_F (LookTest, ATooltipOpensTowardsTheMiddleOfTheAreaAndStaysInsideIt)
{
    const juce::String shortTip = "PLAY",
                       longTip = "RANDOM ROLLS EVERY CONTROL THAT IS NOT LOCKED, WITHIN ITS RANGE; ORIGINAL BRINGS THE "
                                 "RIG BACK AS IT WAS BEFORE THE FIRST ROLL";
    struct Case
    {
        juce::String tip;
        juce::Rectangle<int> area;
        juce::Point<int> pointer;
        bool left, above; // where the box opens from the pointer, unless the area's edge stops it
    };
    // A pointer at or before the area's middle opens the box to the right (x + 16) and below (y +
    // 20); past the middle it opens to the left (right edge at x - 12) and above (bottom at y -
    // 8). In { 200, 100, 400, 300 } the middle is (400, 250): (400, 250) opens right and below,
    // while (401, 251) opens left and above.
    const Case cases[] = {
        { shortTip, { 0, 0, 1000, 600 }, { 100, 100 }, false, false },
        { shortTip, { 0, 0, 1000, 600 }, { 500, 300 }, false, false }, // the middle itself: right and below
        { shortTip, { 0, 0, 1000, 600 }, { 900, 500 }, true, true },
        { shortTip, { 0, 0, 1000, 600 }, { 999, 599 }, true, true },    // in the corner
        { longTip, { 0, 0, 1000, 600 }, { 995, 20 }, true, false },     // at the right edge
        { longTip, { 0, 0, 1000, 600 }, { 20, 595 }, false, true },     // at the bottom edge
        { shortTip, { 200, 100, 400, 300 }, { 401, 251 }, true, true }, // right of and below (200 + 200, 100 + 150)
        { shortTip, { 200, 100, 400, 300 }, { 400, 250 }, false, false },
    };
    for (const auto& c : cases)
    {
        const auto box = look.getTooltipBounds (c.tip, c.pointer, c.area);
        const auto where = c.tip.substring (0, 6) + " at " + c.pointer.toString() + " in " + c.area.toString();
        // Every box must stay inside the area, which moves a long tip away from the edge the
        // pointer is near.
        EXPECT_TRUE (c.area.contains (box)) << where << ": " << box.toString();
        // The box is at most 322 wide, 300 plus 22, so a long tip has to wrap.
        EXPECT_LE (box.getWidth(), 300 + 22) << where;
        if (c.left)
            EXPECT_EQ (box.getRight(), c.pointer.x - 12) << where << ": " << box.toString();
        else
            EXPECT_EQ (box.getX(), c.pointer.x + 16) << where << ": " << box.toString();
        if (c.above)
            EXPECT_EQ (box.getBottom(), c.pointer.y - 8) << where << ": " << box.toString();
        else
            EXPECT_EQ (box.getY(), c.pointer.y + 20) << where << ": " << box.toString();
    }

    // An area smaller than the tip cuts it to the area's size.
    const juce::Rectangle<int> small { 10, 10, 120, 30 };
    // When the tip does not fit, the box becomes the whole small area.
    EXPECT_EQ (look.getTooltipBounds (longTip, { 100, 30 }, small), small);
}
} // namespace
