#include "ui/look/Palette.h"

#include "BrenolaResources.h"

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

namespace zuno::brenola
{
int currentSkin = 1;

namespace
{
    const Palette& paletteOf (int skin)
    {
        static const Palette zuno { { juce::Colour (0xff1a1917), juce::Colour (0xff1f1e1b), juce::Colour (0xff35342f),
                                      juce::Colour (0xff131211), juce::Colour (0xff242320), juce::Colour (0xff504f49),
                                      juce::Colour (0xff2e2d29), juce::Colour (0xff77756b), juce::Colour (0xffe4e2da),
                                      juce::Colour (0xff9fb8bf), juce::Colour (0xffd2b77a), juce::Colour (0xffc9a35a) },
                                    false };
        static const Palette brenola {
            { juce::Colour (0xff0b100f), juce::Colour (0xff111816), juce::Colour (0xff27332f),
              juce::Colour (0xff060a09), juce::Colour (0xff17201d), juce::Colour (0xff3f4f49),
              juce::Colour (0xff202b28), juce::Colour (0xff76877f), juce::Colour (0xffdfe5e0),
              juce::Colour (0xff4fb39a), juce::Colour (0xffd9b86a), juce::Colour (0xffc46f4c) },
            true
        };
        return skin == 0 ? zuno : brenola;
    }
} // namespace

const Palette& palette() { return paletteOf (currentSkin); }

namespace
{
    // Every font of the program is built here, from a face name or from a typeface, so that a
    // framework that builds fonts another way changes this function alone.
    juce::Font makeFont (const juce::String& faceName, const juce::Typeface::Ptr& face, float height, float kerning)
    {
        auto font =
            face != nullptr ? juce::Font (face).withHeight (height) : juce::Font (faceName, height, juce::Font::plain);
        return font.withExtraKerningFactor (kerning);
    }

    // The display face, made from its bytes on first use and shared until the program exits.
    const juce::Typeface::Ptr& syncopate()
    {
        static const juce::Typeface::Ptr face = embeddedTypeface (EmbeddedFace::syncopate);
        return face;
    }

    float linearChannel (juce::uint8 channel)
    {
        const auto c = (float) channel / 255.0f;
        return c <= 0.03928f ? c / 12.92f : std::pow ((c + 0.055f) / 1.055f, 2.4f);
    }

    float luminance (juce::Colour c)
    {
        return 0.2126f * linearChannel (c.getRed()) + 0.7152f * linearChannel (c.getGreen())
               + 0.0722f * linearChannel (c.getBlue());
    }

    float ratioOf (float luminanceA, float luminanceB)
    {
        return (juce::jmax (luminanceA, luminanceB) + 0.05f) / (juce::jmin (luminanceA, luminanceB) + 0.05f);
    }

    // Below this luminance a background counts as dark, and text is made lighter on it.
    constexpr float darkBackground = 0.18f;
} // namespace

juce::Typeface::Ptr embeddedTypeface (EmbeddedFace face)
{
    const bool saira = face == EmbeddedFace::saira;
    const auto* data = saira ? BrenolaResources::SairaCondensedSemiBold_ttf : BrenolaResources::SyncopateBold_ttf;
    const auto size =
        saira ? BrenolaResources::SairaCondensedSemiBold_ttfSize : BrenolaResources::SyncopateBold_ttfSize;
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

juce::Font sansFont (float height) { return makeFont (juce::Font::getDefaultSansSerifFontName(), {}, height, 0.06f); }

juce::Font monoFont (float height, float kerning)
{
    return makeFont (juce::Font::getDefaultMonospacedFontName(), {}, height, kerning);
}

float glyphWidth (const juce::Font& font, const juce::String& text)
{
    // The header measures its logo on every paint and a layout its names in every round: the
    // widths are kept per face (the one the font resolves to, which changes with the skin and
    // the default look), size and text, and worked out once.
    struct Key
    {
        juce::String face, style;
        float height, horizontalScale, kerning;
        int flags;
        juce::String text;

        bool operator<(const Key& other) const
        {
            return std::tie (face, style, height, horizontalScale, kerning, flags, text)
                   < std::tie (other.face, other.style, other.height, other.horizontalScale, other.kerning, other.flags,
                               other.text);
        }
    };
    thread_local std::map<Key, float> widths;

    const auto typeface = font.getTypefacePtr();
    Key key { typeface != nullptr ? typeface->getName() : font.getTypefaceName(),
              typeface != nullptr ? typeface->getStyle() : font.getTypefaceStyle(),
              font.getHeight(),
              font.getHorizontalScale(),
              font.getExtraKerningFactor(),
              font.getStyleFlags(),
              text };
    if (const auto found = widths.find (key); found != widths.end())
        return found->second;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    const auto width = glyphs.getBoundingBox (0, -1, true).getWidth();
    if (widths.size() >= 4096) // a bound for a program that measures texts without end
        widths.clear();
    widths.emplace (std::move (key), width);
    return width;
}

juce::Font displayFont (float height)
{
    if (! palette().displayFont)
        return sansFont (juce::jmax (14.0f, height < 16.0f ? 1.3f * height : height));

    // Small labels stop at 8.658009 (the float 0x410A8734). Without the face (its bytes did not
    // load) the default sans-serif face stands in.
    return makeFont (juce::Font::getDefaultSansSerifFontName(), syncopate(), juce::jmax (0.72f * height, 8.658009f),
                     0.2f);
}

juce::Colour paletteColour (Palette::Role role, juce::uint8 alpha)
{
    return palette().colours[(size_t) role].withAlpha (alpha);
}

float contrastRatio (juce::Colour a, juce::Colour b) { return ratioOf (luminance (a), luminance (b)); }

namespace
{
    juce::Colour searchContrast (juce::Colour colour, juce::Colour background, float minimumRatio)
    {
        const auto backgroundLuminance = luminance (background);
        if (ratioOf (luminance (colour), backgroundLuminance) >= minimumRatio)
            return colour.withAlpha ((juce::uint8) 0xff);

        // Keep the hue and the (HSB) saturation and walk the lightness in 100 steps away from the
        // background: up to white on a dark background, down to black on a light one.
        const auto hue = colour.getHue();
        const auto saturation = colour.getSaturation();
        const auto hi = juce::jmax (colour.getRed(), colour.getGreen(), colour.getBlue());
        const auto lo = juce::jmin (colour.getRed(), colour.getGreen(), colour.getBlue());
        const auto lightness = ((float) hi + (float) lo) / 2.0f / 255.0f;
        const bool dark = backgroundLuminance < darkBackground;

        for (int k = 1; k <= 100; ++k)
        {
            const auto step = (float) k / 100.0f;
            const auto trial = dark ? lightness + (1.0f - lightness) * step : lightness * (1.0f - step);
            const auto candidate = juce::Colour::fromHSL (hue, saturation, trial, 1.0f);
            if (ratioOf (luminance (candidate), backgroundLuminance) >= minimumRatio)
                return candidate;
        }
        return dark ? juce::Colours::white : juce::Colours::black;
    }

    // One remembered answer of ensureContrast: the question by its opaque colours (alpha plays
    // no part in the answer) and its ratio.
    struct ContrastAnswer
    {
        juce::uint32 colour = 0, background = 0;
        float ratio = -1.0f;
        juce::Colour answer;
    };
} // namespace

juce::Colour ensureContrast (juce::Colour colour, juce::Colour background, float minimumRatio)
{
    // Painters ask the same few questions on every paint (a skin's faint texts on its panel), so
    // the answers are kept in a small table; a question that shares a place with another one
    // is worked out again.
    thread_local std::array<ContrastAnswer, 64> answers;
    const auto c = colour.getARGB() | 0xff000000u, b = background.getARGB() | 0xff000000u;
    juce::uint32 ratioBits = 0;
    static_assert (sizeof (ratioBits) == sizeof (minimumRatio));
    std::memcpy (&ratioBits, &minimumRatio, sizeof (ratioBits));
    const auto hash = (c * 0x9e3779b1u) ^ (b * 0x85ebca77u) ^ (ratioBits * 0xc2b2ae3du);
    auto& slot = answers[(hash >> 26) % answers.size()];
    if (slot.colour != c || slot.background != b || slot.ratio != minimumRatio)
        slot = { c, b, minimumRatio, searchContrast (colour, background, minimumRatio) };
    return slot.answer;
}

juce::Colour contrastText()
{
    // A skin's palette never changes, so neither does its contrast text: one per skin.
    static const std::array<juce::Colour, 2> texts = [] {
        std::array<juce::Colour, 2> result;
        for (int skin = 0; skin < 2; ++skin)
        {
            const auto& p = paletteOf (skin);
            result[(size_t) skin] = searchContrast (p.colours[Palette::secondaryText], p.colours[Palette::panel], 5.0f);
        }
        return result;
    }();
    return texts[currentSkin == 0 ? 0 : 1];
}
} // namespace zuno::brenola
