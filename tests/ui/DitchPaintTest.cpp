#include "ui/DitchFixture.h"
#include "ui/DitchRigs.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// Two cards side by side, RUMA feeding SIVO: the gate between them runs straight across.
class DitchPaint : public DitchFixture
{
protected:
    DitchPaint()
    {
        ruma = addField ("ZUNO RUMA", instrumentKind);
        sivo = addField ("ZUNO SIVO", effectKind);
        link = addGate (audioKind, "field:" + ruma, "field:" + sivo);
        addGate (audioKind, "field:" + sivo, mainOut);
    }

    static juce::Colour colour (Palette::Role role) { return palette().colours[(size_t) role]; }

    static juce::Colour pixel (const juce::Image& image, juce::Point<float> p)
    {
        return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
    }

    static bool near (juce::Colour a, juce::Colour b, int tolerance = 8)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    // How far each pixel of a column, from y0 to y1, has gone from one colour towards another,
    // summed: the width of a stroke of the second colour drawn across the first.
    static float coverage (const juce::Image& image, int x, int y0, int y1, juce::Colour from, juce::Colour to)
    {
        const float d[] { (float) to.getRed() - (float) from.getRed(), (float) to.getGreen() - (float) from.getGreen(),
                          (float) to.getBlue() - (float) from.getBlue() };
        const auto dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        float sum = 0.0f;
        for (int y = y0; y <= y1; ++y)
        {
            const auto c = image.getPixelAt (x, y);
            const auto dot = ((float) c.getRed() - (float) from.getRed()) * d[0]
                             + ((float) c.getGreen() - (float) from.getGreen()) * d[1]
                             + ((float) c.getBlue() - (float) from.getBlue()) * d[2];
            sum += juce::jlimit (0.0f, 1.0f, dot / dd);
        }
        return sum;
    }

    // How many pixels of a column show water over the bed.
    static int waterIn (const juce::Image& image, int x, int y0, int y1)
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            n += near (image.getPixelAt (x, y), waterOverBed(), 12) ? 1 : 0;
        return n;
    }

    // The summed opacity of a column: the width of whatever is drawn across it.
    static float opacity (const juce::Image& image, int x, int y0, int y1)
    {
        float sum = 0.0f;
        for (int y = y0; y <= y1; ++y)
            sum += image.getPixelAt (x, y).getFloatAlpha();
        return sum;
    }

    // How many pixels around a point are close to a colour.
    static int around (const juce::Image& image, juce::Point<float> p, int radius, juce::Colour c, int tolerance = 8)
    {
        int n = 0;
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
            {
                const auto q = image.getPixelAt (juce::roundToInt (p.x) + dx, juce::roundToInt (p.y) + dy);
                n += q.getAlpha() > 0x40 && near (q, c, tolerance) ? 1 : 0;
            }
        return n;
    }

    // The water of an open gate as it shows over its bed.
    static juce::Colour waterOverBed (Palette::Role role = Palette::water, juce::uint8 alpha = 0xb2)
    {
        return colour (Palette::well).interpolatedWith (colour (role), (float) alpha / 255.0f);
    }

    // A point a little past the start of the gate between the cards, where it still runs level.
    juce::Point<float> level (const juce::String& gateUid) { return along (gateUid, 0.25f); }

    juce::String ruma, sivo, link;
};
} // namespace

TEST_F (DitchPaint, TheWaterIsAsWideAsTheAmountOnASevenPixelBed)
{
    for (const auto skin : { 1, 0 })
    {
        currentSkin = skin;
        struct Case
        {
            double amount;
            float water;
        };
        for (const auto& c : { Case { 1.0, 5.2f }, Case { 0.5, 3.2f }, Case { 0.0, 0.0f } })
        {
            SCOPED_TRACE (juce::String (skin) + ": amount " + juce::String (c.amount));
            gate (link).setProperty (keys::amount, c.amount, nullptr);
            showDitch();
            const auto image = picture();
            const auto p = level (link);
            ASSERT_NEAR (p.y, along (link, 0.75f).y, 0.01f) << "the cards stand level";
            const auto x = juce::roundToInt (p.x), y = juce::roundToInt (p.y);
            if (c.water > 0.0f)
            {
                EXPECT_NEAR (coverage (image, x, y - 8, y + 8, colour (Palette::well), waterOverBed()), c.water, 0.5f);
            }
            else
            {
                EXPECT_EQ (waterIn (image, x, y - 8, y + 8), 0);
            }
            EXPECT_NEAR (opacity (image, x, y - 8, y + 8), 7.0f, 0.5f);

            // The knob halfway: filled with water up to the amount.
            const auto m = along (link, 0.5f);
            EXPECT_TRUE (near (pixel (image, m.translated (0.0f, 3.0f)),
                               c.amount > 0.0 ? colour (Palette::water) : colour (Palette::well), 3));
            EXPECT_TRUE (near (pixel (image, m.translated (0.0f, -6.0f)), colour (Palette::water), 40));
        }
    }
}

TEST_F (DitchPaint, AClosedGateIsADryLineWithAnEmptyKnob)
{
    gate (link).setProperty (keys::on, false, nullptr);
    gate (link).setProperty (keys::amount, 0.35, nullptr);
    showDitch();
    const auto image = picture();
    const auto p = level (link);
    const auto x = juce::roundToInt (p.x), y = juce::roundToInt (p.y);
    EXPECT_EQ (waterIn (image, x, y - 8, y + 8), 0);
    EXPECT_NEAR (opacity (image, x, y - 8, y + 8), 7.0f, 0.5f); // the bed stays

    // Along it, the dashes of a dry line (5 on, 5 off) in the secondary text colour.
    int dashes = 0, gaps = 0;
    for (int dx = 0; dx < 10; ++dx)
    {
        int lightest = 0;
        for (int dy = -3; dy <= 3; ++dy)
        {
            const auto c = image.getPixelAt (x + dx, y + dy);
            lightest = juce::jmax (lightest, c.getRed() - colour (Palette::well).getRed());
        }
        dashes += lightest > 25 ? 1 : 0;
        gaps += lightest < 5 ? 1 : 0;
    }
    EXPECT_GE (dashes, 3);
    EXPECT_GE (gaps, 3);

    const auto m = along (link, 0.5f);
    EXPECT_TRUE (near (pixel (image, m), colour (Palette::well), 3));
    EXPECT_TRUE (near (pixel (image, m.translated (0.0f, -6.0f)), colour (Palette::secondaryText), 40));
}

TEST_F (DitchPaint, MidiGatesAreGoldDashesWithoutABedAndFaintWhenClosed)
{
    const auto midi = addGate (midiKind, everyMidiIn, "field:" + ruma);
    showDitch();
    auto countGold = [&] (const juce::Image& image, int& strongest) {
        int gold = 0;
        strongest = 0;
        for (float share = 0.1f; share < 0.9f; share += 0.01f)
        {
            const auto c = pixel (image, along (midi, share));
            if (c.getAlpha() > 0 && near (c, colour (Palette::gold), 30))
            {
                ++gold;
                strongest = juce::jmax (strongest, (int) c.getAlpha());
            }
        }
        return gold;
    };
    int strongest = 0;
    EXPECT_GE (countGold (picture(), strongest), 10);
    EXPECT_GE (strongest, 0xc0);

    gate (midi).setProperty (keys::on, false, nullptr);
    EXPECT_GE (countGold (picture(), strongest), 10);
    EXPECT_LE (strongest, 0x4c + 2);
}

TEST_F (DitchPaint, AGateWithAProblemIsInTheAlarmColourAndNeverFlows)
{
    // The interface has two outputs: a gate to outputs 5-6 cannot run.
    const auto lost = addGate (audioKind, "field:" + sivo, "out:3");
    showDitch();
    tick();
    ASSERT_TRUE (engine->gateStatus (lost).isNotEmpty());

    engine->clock.playing = true;
    ditch->flowPhase = 0.0f;
    const auto before = picture();
    ditch->flowPhase = 0.25f;
    const auto after = picture();
    engine->clock.playing = false;

    int alarm = 0, moved = 0, healthyMoved = 0;
    for (float share = 0.3f; share < 0.95f; share += 0.02f)
    {
        const auto p = along (lost, share);
        alarm += around (before, p, 1, waterOverBed (Palette::alarm), 10) > 0 ? 1 : 0;
        moved += pixel (before, p) != pixel (after, p) ? 1 : 0;
    }
    for (float share = 0.1f; share < 0.9f; share += 0.02f)
        healthyMoved += pixel (before, along (link, share)) != pixel (after, along (link, share)) ? 1 : 0;
    EXPECT_GE (alarm, 10);
    EXPECT_EQ (moved, 0);
    EXPECT_GE (healthyMoved, 5); // the healthy gate flows
}

TEST_F (DitchPaint, TheWaterFlowsOnlyWhileTheTransportPlays)
{
    showDitch();
    auto changes = [&] {
        ditch->flowPhase = 0.0f;
        const auto a = picture();
        ditch->flowPhase = 0.2f;
        const auto b = picture();
        int n = 0;
        for (float share = 0.05f; share < 0.95f; share += 0.01f)
            n += pixel (a, along (link, share)) != pixel (b, along (link, share)) ? 1 : 0;
        return n;
    };
    EXPECT_EQ (changes(), 0);
    engine->clock.playing = true;
    EXPECT_GE (changes(), 10);

    // The timer moves the water a thirtieth a tick, only while playing.
    ditch->flowPhase = 0.0f;
    ditch->timerCallback();
    EXPECT_FLOAT_EQ (ditch->flowPhase, 1.0f / 30.0f);
    engine->clock.playing = false;
    ditch->timerCallback();
    EXPECT_FLOAT_EQ (ditch->flowPhase, 1.0f / 30.0f);
}

TEST_F (DitchPaint, AGateUnderThePointerIsLabelledWithWhatItDoes)
{
    showDitch();
    const auto lost = addGate (audioKind, "field:" + sivo, "out:3");
    const auto midi = addGate (midiKind, everyMidiIn, "field:" + ruma);
    tick();

    struct Case
    {
        juce::String gate;
        std::vector<std::pair<juce::Identifier, juce::var>> set;
        const char* label;
    };
    const Case cases[] {
        { link, {}, "100 %" },
        { link, { { keys::amount, 0.35 }, { keys::on, false } }, "35 %  CLOSED" },
        { link, { { keys::amount, 0.0 }, { keys::on, true } }, "0 %  |  AMOUNT AT ZERO" },
        { link, { { keys::amount, 0.4 }, { keys::loop, true } }, "40 %  LOOP (BACK UPHILL, ONE BLOCK LATE)" },
        { lost, {}, "100 %  |  THE INTERFACE HAS NO OUTPUTS 5-6" },
        { lost, { { keys::on, false } }, "100 %  CLOSED" },
        { midi, {}, "MIDI" },
        { midi,
          { { keys::channel, 10 }, { keys::lowest, 60 }, { keys::transpose, -12 } },
          "MIDI  ONLY CH 10  C3..G8  -12" },
        { midi,
          { { keys::channel, 0 },
            { keys::lowest, 0 },
            { keys::highest, 59 },
            { keys::velLow, 20 },
            { keys::velHigh, 100 },
            { keys::transpose, 5 },
            { keys::octDown, true },
            { keys::octUp, true },
            { keys::velFixed, 90 },
            { keys::channelOut, 3 } },
          "MIDI  C-2..B2  VEL 20..100  +5  OCT BELOW  OCT ABOVE  FIXED 90  TO CH 3" },
        { midi,
          { { keys::on, false } },
          "MIDI  C-2..B2  VEL 20..100  +5  OCT BELOW  OCT ABOVE  FIXED 90  TO CH 3  CLOSED" },
    };
    for (const auto& c : cases)
    {
        auto g = gate (c.gate);
        for (const auto& [key, value] : c.set)
            g.setProperty (key, value, nullptr);
        EXPECT_EQ (ditch->gateLabel (g), c.label);
    }

    // Only the gate under the pointer shows its label, in the main text colour above its knob.
    gate (link).setProperty (keys::loop, false, nullptr);
    const auto m = along (link, 0.5f);
    const auto box = juce::Rectangle<float> (m.x - 60.0f, m.y - 24.0f, 120.0f, 13.0f);
    auto labelled = [&] (const juce::Image& image) {
        int n = 0;
        for (auto y = (int) box.getY(); y < (int) box.getBottom(); ++y)
            for (auto x = (int) box.getX(); x < (int) box.getRight(); ++x)
                n += near (image.getPixelAt (x, y), colour (Palette::mainText), 40) ? 1 : 0;
        return n;
    };
    EXPECT_EQ (labelled (picture()), 0);
    ditch->hoverGate = link;
    EXPECT_GT (labelled (picture()), 10);
}

TEST_F (DitchPaint, EveryDrawnGateCanBeHitTwelvePixelsWide)
{
    const auto nowhere = addGate (midiKind, "field:" + ruma, "midiout:Gone"); // no such port: no stone
    showDitch();
    EXPECT_EQ (ditch->gateHits.size(), 2u);
    EXPECT_EQ (ditch->gateHits.count (nowhere), 0u);

    const auto p = level (link);
    EXPECT_EQ (ditch->gateAt (p.translated (0.0f, -5.0f)), link);
    EXPECT_EQ (ditch->gateAt (p.translated (0.0f, 5.0f)), link);
    EXPECT_EQ (ditch->gateAt (p.translated (0.0f, -7.0f)), "");
}

TEST_F (DitchPaint, CardsShowWhetherTheyPlayAndTheDigInProgress)
{
    showDitch();
    auto titleHas = [&] (const juce::String& uid, juce::Colour c) {
        const auto image = picture();
        const auto b = card (uid).getBounds();
        int n = 0;
        for (int y = b.getY() + 6; y < b.getY() + 24; ++y)
            for (int x = b.getX() + 26; x < b.getRight() - 7; ++x)
                n += near (image.getPixelAt (x, y), c, 10) ? 1 : 0;
        return n;
    };
    EXPECT_GT (titleHas (ruma, colour (Palette::mainText)), 5);
    engine->setFieldOn (ruma, false);
    tick(); // the ditch here is not on show: it catches up at its tick
    EXPECT_EQ (titleHas (ruma, colour (Palette::mainText)), 0);
    EXPECT_GT (titleHas (ruma, contrastText()), 5);

    field (sivo).setProperty (keys::product, "ZUNO NADA", nullptr);
    tick();
    EXPECT_GT (titleHas (sivo, colour (Palette::alarm)), 5);

    // A dig under way is a dashed curve over the cards, to the pointer.
    ditch->digging = true;
    ditch->digKind = audioKind;
    ditch->digFrom = middleOf (ruma);
    ditch->digTo = middleOf (sivo);
    const auto image = picture();
    int water = 0;
    for (float x = ditch->digFrom.x; x < ditch->digTo.x; x += 1.0f)
        water += near (image.getPixelAt ((int) x, (int) ditch->digFrom.y), colour (Palette::water), 12) ? 1 : 0;
    EXPECT_GT (water, 20);
}

TEST_F (DitchPaint, AnEmptyDitchSaysHowToFillIt)
{
    engine->loadRig (makeRig ("EMPTY"), "EMPTY");
    showDitch();
    const auto image = picture();
    int text = 0;
    for (int y = 290; y < 320; ++y)
        for (int x = 180; x < 964; ++x)
            text += near (image.getPixelAt (x, y), contrastText(), 10) ? 1 : 0;
    EXPECT_GT (text, 50);
    EXPECT_EQ (ditch->stones.size(), 3u);
}

// The ditch switched live, to the other skin or another scale at each step, paints as a ditch
// made in that skin paints at that scale: its cards' faces and its stones, drawn once and kept,
// are drawn again for the skin and the scale. Every skin at every scale. With ZUNO_SNAPSHOT_DIR
// naming a folder, the pictures are also kept there, to look at.
TEST_F (DitchPaint, SwitchedLiveItPaintsAsAFreshDitchInBothSkinsAtThreeScales)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("ZUNO_SNAPSHOT_DIR", {});
    auto keep = [&folder] (const juce::Image& image, const juce::String& name) {
        if (folder.isEmpty())
            return;
        const auto file = juce::File (folder).getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        // The view is drawn on the page colour, as the main component shows it.
        juce::Image framed (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
        juce::Graphics g (framed);
        g.fillAll (colour (Palette::page));
        g.drawImageAt (image, 0, 0);
        juce::PNGImageFormat().writeImageToStream (framed, out);
    };

    const auto feva = addField ("ZUNO FEVA", midiProductKind);
    const auto box = addField ("DESK BOX", hardwareKind);
    addGate (midiKind, everyMidiIn, "field:" + feva);
    addGate (midiKind, "field:" + feva, "field:" + ruma);
    gate (addGate (midiKind, "field:" + feva, "field:" + box)).setProperty (keys::channel, 10, nullptr);
    addGate (audioKind, "field:" + box, mainOut, 0.5);
    gate (addGate (audioKind, "field:" + sivo, "field:" + ruma, 0.4)).setProperty (keys::loop, true, nullptr);
    gate (addGate (audioKind, "in:1", "field:" + sivo, 0.7)).setProperty (keys::on, false, nullptr);
    addGate (audioKind, "field:" + ruma, "out:3");
    addField ("ZUNO NADA", effectKind); // not installed: its title in alarm, its problem on it
    engine->clock.playing = true;
    settle();

    // A ditch as the tests look at it: flowing, a gate under the pointer, made in the skin now.
    auto made = [this] {
        auto view = std::make_unique<ui::DitchView> (*engine, ui::Say {}, ui::OpenProduct {});
        view->setSize (1144, 608);
        view->timerCallback();
        view->flowPhase = 0.3f;
        view->hoverGate = link;
        return view;
    };
    // How many pixels of two pictures of one size differ by more than anti-aliasing would.
    auto unlike = [] (const juce::Image& a, const juce::Image& b) {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                n += std::abs (p.getAlpha() - q.getAlpha()) > 8 || ! near (p, q, 8) ? 1 : 0;
            }
        return n;
    };

    currentSkin = 1;
    look.applySkin();
    auto live = made();
    live->createComponentSnapshot (live->getLocalBounds(), true, 1.0f); // its faces and stones made

    // Each step switches the skin or the scale, and every skin meets every scale.
    const std::pair<int, float> steps[] { { 0, 1.0f }, { 0, 1.75f }, { 1, 1.75f }, { 1, 0.5f },
                                          { 0, 0.5f }, { 0, 1.0f },  { 1, 1.0f } };
    for (const auto& [skin, scale] : steps)
    {
        const auto name = "ditch-skin" + juce::String (skin) + "-" + juce::String (juce::roundToInt (scale * 100));
        SCOPED_TRACE (name);
        if (skin != currentSkin)
        {
            // As the main component does when the skin changes; a new scale only paints.
            currentSkin = skin;
            look.applySkin();
            live->sendLookAndFeelChange();
        }
        const auto switched = live->createComponentSnapshot (live->getLocalBounds(), true, scale);
        const auto fresh = made()->createComponentSnapshot ({ 0, 0, 1144, 608 }, true, scale);
        ASSERT_EQ (switched.getBounds(), fresh.getBounds());
        EXPECT_EQ (unlike (switched, fresh), 0);
        // In the skin's own colours: a card's panel between its furrows.
        const auto b = live->cardFor (ruma)->getBounds().toFloat();
        EXPECT_TRUE (near (pixel (fresh, (b.getPosition() + juce::Point<float> (30.0f, 58.0f)) * scale),
                           colour (Palette::panel), 4));
        keep (switched, name);
    }
    live.reset();
    engine->clock.playing = false;

    // The 32-field rig, at the largest size.
    auto rig = makeRig ("32");
    addThirtyTwoFields (rig, maker);
    engine->loadRig (rig, "32");
    currentSkin = 1;
    look.applySkin();
    showDitch();
    tick();
    EXPECT_EQ (ditch->cards.size(), 32u);
    keep (picture (1.75f), "ditch-32-fields-175");
}
