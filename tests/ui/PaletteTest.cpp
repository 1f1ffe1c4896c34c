#include "ui/look/LookAndFeel.h"
#include "ui/look/Painters.h"
#include "ui/look/Palette.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;

namespace
{
class PaletteTest : public ::testing::Test
{
protected:
    void TearDown() override { currentSkin = 1; }
};

TEST_F (PaletteTest, SkinZeroIsTheGreySkinAndEveryOtherIndexTheNightWaterSkin)
{
    const std::array<juce::uint32, 12> zuno { 0xff1a1917, 0xff1f1e1b, 0xff35342f, 0xff131211, 0xff242320, 0xff504f49,
                                              0xff2e2d29, 0xff77756b, 0xffe4e2da, 0xff9fb8bf, 0xffd2b77a, 0xffc9a35a };
    const std::array<juce::uint32, 12> brenola {
        0xff0b100f, 0xff111816, 0xff27332f, 0xff060a09, 0xff17201d, 0xff3f4f49,
        0xff202b28, 0xff76877f, 0xffdfe5e0, 0xff4fb39a, 0xffd9b86a, 0xffc46f4c
    };
    struct Case
    {
        int skin;
        const std::array<juce::uint32, 12>& colours;
        bool displayFont;
    };
    const Case cases[] = { { 0, zuno, false }, { 1, brenola, true }, { 2, brenola, true }, { -1, brenola, true } };
    for (const auto& c : cases)
    {
        currentSkin = c.skin;
        const auto& p = palette();
        for (size_t role = 0; role < 12; ++role)
            EXPECT_EQ (p.colours[role].getARGB(), c.colours[role]) << "skin " << c.skin << ", role " << role;
        EXPECT_EQ (p.displayFont, c.displayFont) << "skin " << c.skin;
        EXPECT_EQ (paletteColour (Palette::water, 0x40), p.colours[Palette::water].withAlpha ((juce::uint8) 0x40));
    }
}

TEST_F (PaletteTest, DisplayFontEnlargesInTheGreySkinAndShrinksToTheWideFaceInTheNightSkin)
{
    struct Case
    {
        int skin;
        float asked, height, kerning;
    };
    const Case cases[] = {
        { 0, 10.0f, 14.0f, 0.06f },    // 13 is below the floor of 14
        { 0, 12.0f, 15.6f, 0.06f },    // 1.3 x 12
        { 0, 16.0f, 16.0f, 0.06f },    // no enlargement from 16 on
        { 0, 24.0f, 24.0f, 0.06f },    //
        { 1, 10.0f, 8.658009f, 0.2f }, // 7.2 is below the floor
        { 1, 12.0f, 8.658009f, 0.2f }, // 8.64 is below it too
        { 1, 16.0f, 11.52f, 0.2f },    //
        { 1, 24.0f, 17.28f, 0.2f },    // 0.72 x 24
    };
    for (const auto& c : cases)
    {
        currentSkin = c.skin;
        const auto font = displayFont (c.asked);
        EXPECT_FLOAT_EQ (font.getHeight(), c.height) << "skin " << c.skin << ", " << c.asked;
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), c.kerning) << "skin " << c.skin << ", " << c.asked;
    }
}

TEST_F (PaletteTest, EnsureContrastKeepsAReadableColourAndWalksOnlyTheLightnessOfAnUnreadableOne)
{
    const juce::Colour black (0xff000000), white (0xffffffff), grey (0xff808080);

    // Readable already: the same colour, made opaque.
    EXPECT_EQ (ensureContrast (juce::Colour (0x40e4e2da), black, 5.0f), juce::Colour (0xffe4e2da));
    EXPECT_EQ (ensureContrast (juce::Colour (0xff202020), white, 5.0f), juce::Colour (0xff202020));

    // A grey on a dark background is lightened, stays grey and is the first step that reads.
    const auto lighter = ensureContrast (juce::Colour (0xff303030), juce::Colour (0xff101010), 5.0f);
    EXPECT_EQ (lighter.getRed(), lighter.getGreen());
    EXPECT_EQ (lighter.getRed(), lighter.getBlue());
    EXPECT_GT (lighter.getRed(), 0x30);
    EXPECT_GE (contrastRatio (lighter, juce::Colour (0xff101010)), 5.0f);
    EXPECT_LT (contrastRatio (lighter.darker (0.1f), juce::Colour (0xff101010)), 5.0f);

    // On a light background it is darkened instead.
    const auto darker = ensureContrast (grey, juce::Colour (0xffd0d0d0), 5.0f);
    EXPECT_LT (darker.getRed(), 0x80);
    EXPECT_EQ (darker.getRed(), darker.getBlue());
    EXPECT_GE (contrastRatio (darker, juce::Colour (0xffd0d0d0)), 5.0f);

    // A ratio that no step reaches ends at white on dark and at black on light.
    EXPECT_EQ (ensureContrast (grey, black, 22.0f), white);
    EXPECT_EQ (ensureContrast (grey, white, 22.0f), black);

    // Only the background's luminance chooses the direction: 0x737373 (luminance 0.171) counts
    // as dark and 0x767676 (0.181) as light, whatever the colour is.
    // At 4:1 either way would do on both.
    EXPECT_GT (ensureContrast (juce::Colour (0xff202020), juce::Colour (0xff737373), 4.0f).getRed(), 0x73);
    EXPECT_LT (ensureContrast (juce::Colour (0xffc0c0c0), juce::Colour (0xff767676), 4.0f).getRed(), 0x30);

    // A coloured text keeps its hue: the night skin's secondary text on its panel.
    currentSkin = 1;
    const auto& p = palette();
    const auto text = contrastText();
    EXPECT_NE (text, p.colours[Palette::secondaryText]); // 4.75:1 on the panel: too faint for text
    EXPECT_NEAR (text.getHue(), p.colours[Palette::secondaryText].getHue(), 0.02f);
    EXPECT_GE (contrastRatio (text, p.colours[Palette::panel]), 5.0f);
    EXPECT_EQ (text.getAlpha(), 0xff);
}

TEST_F (PaletteTest, ContrastAnswersFollowTheSkinAndTheQuestion)
{
    // The answers each skin gives, asked in turns: the skins switching back and forth, the same
    // colour against other backgrounds and ratios, and at other alphas, none takes another's answer.
    struct Case
    {
        Palette::Role colour, background;
        float ratio;
        juce::uint8 alpha;
        juce::uint32 zuno, brenola;
    };
    const Case cases[] = {
        { Palette::secondaryText, Palette::panel, 5.0f, 0xff, 0xff928e7a, 0xff709081 },    // contrastText
        { Palette::secondaryText, Palette::panel, 3.0f, 0xff, 0xff77756b, 0xff76877f },    // readable as it is
        { Palette::secondaryText, Palette::panel, 21.0f, 0xff, 0xffffffff, 0xffffffff },   // out of reach
        { Palette::secondaryText, Palette::mainText, 5.0f, 0xff, 0xff615e4f, 0xff4d6459 }, // darkened
        { Palette::secondaryText, Palette::panel, 5.0f, 0x40, 0xff928e7a, 0xff709081 },    // alpha plays no part
        { Palette::water, Palette::panel, 5.0f, 0xff, 0xff9fb8bf, 0xff4fb39a },
        { Palette::mainText, Palette::panel, 5.0f, 0x80, 0xffe4e2da, 0xffdfe5e0 },
        { Palette::rule, Palette::well, 7.0f, 0xff, 0xffa4a08d, 0xff6ea593 },
    };
    for (int round = 0; round < 3; ++round)
        for (const auto skin : { 0, 1, 0 })
        {
            currentSkin = skin;
            const auto& p = palette();
            EXPECT_EQ (contrastText().getARGB(), skin == 0 ? 0xff928e7au : 0xff709081u) << "skin " << skin;
            for (const auto& c : cases)
                EXPECT_EQ (ensureContrast (p.colours[c.colour].withAlpha (c.alpha), p.colours[c.background], c.ratio)
                               .getARGB(),
                           skin == 0 ? c.zuno : c.brenola)
                    << "skin " << skin << ", " << c.colour << " on " << c.background << " at " << c.ratio;

            // A disabled key's text (the look's), a colour between two roles.
            const auto faint = p.colours[Palette::secondaryText].interpolatedWith (p.colours[Palette::panel], 0.35f);
            EXPECT_EQ (ensureContrast (faint, p.colours[Palette::panel], 3.0f).getARGB(),
                       skin == 0 ? 0xff6d6959u : 0xff4f6a5eu);
        }
}

TEST_F (PaletteTest, GlyphWidthsAreThoseOfTheFaceTheFontComesTo)
{
    const auto measured = [] (const juce::Font& font, const juce::String& text) {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    };

    // The logo's face in both skins, asked in turns: each skin measures its own face.
    float widths[2] {};
    for (const auto skin : { 0, 1, 0, 1 })
    {
        currentSkin = skin;
        const auto font = displayFont (24.0f);
        widths[skin] = glyphWidth (font, "BRENOLA");
        EXPECT_EQ (widths[skin], measured (font, "BRENOLA")) << "skin " << skin;
        EXPECT_EQ (glyphWidth (font, "ZUNO"), measured (font, "ZUNO")) << "skin " << skin;
        EXPECT_EQ (glyphWidth (font.withExtraKerningFactor (0.5f), "ZUNO"),
                   measured (font.withExtraKerningFactor (0.5f), "ZUNO"));
        EXPECT_EQ (glyphWidth (font.withHeight (30.0f), "ZUNO"), measured (font.withHeight (30.0f), "ZUNO"));
    }
    EXPECT_NE (widths[0], widths[1]);

    // The same sans-serif font, before and after the look with its own face becomes the default.
    const auto sans = sansFont (17.0f);
    const auto before = glyphWidth (sans, "THANK YOU");
    EXPECT_EQ (before, measured (sans, "THANK YOU"));
    {
        LookAndFeel look;
        look.makeDefault();
        const auto withLook = glyphWidth (sansFont (17.0f), "THANK YOU");
        EXPECT_EQ (withLook, measured (sansFont (17.0f), "THANK YOU"));
        EXPECT_NE (withLook, before);
        look.releaseDefault();
    }
    EXPECT_EQ (glyphWidth (sansFont (17.0f), "THANK YOU"), before);
}

TEST_F (PaletteTest, ABadgeTagIsALeadingNumberAndOnlyThat)
{
    struct Case
    {
        const char* text;
        const char* tag;
        const char* title;
    };
    const Case cases[] = {
        { "01  THE INTERFACE", "01", "THE INTERFACE" },
        { "HISTORY", "", "HISTORY" },
        { "12", "12", "" },                 // digits only: a tag, no title
        { " RIG  MENU ", "", "RIG  MENU" }, // an empty first word: no tag, the rest trimmed
        { "A1  MIXER ", "", "A1  MIXER " }, // a first word that is not a number: the whole text
        { "3D VIEW", "", "3D VIEW" },       //
        { "", "", "" },                     //
    };
    for (const auto& c : cases)
    {
        const auto split = splitBadge (c.text);
        EXPECT_EQ (split.tag, c.tag) << '"' << c.text << '"';
        EXPECT_EQ (split.title, c.title) << '"' << c.text << '"';
    }
}
} // namespace
