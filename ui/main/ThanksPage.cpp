/*
 * Shows a full-size, opaque thank-you page over a parent component, built from a table of rows.
 * resized turns the rows into positioned items whose glyphs are fixed once, shrinking the name
 * size until the list fits, and paint draws those items offset by scroll, each fading in by its
 * order, under a drifting light. A timer started by showOver advances elapsed, which drives the
 * light, the fades and the footer; close, hiding and the destructor stop it. Mouse and keys either
 * scroll within clampScroll's range or close the page through onClose.
 */
#include "ui/main/ThanksPage.h"

#include "ui/look/Palette.h"

#include <cmath>

namespace zuno::thanks
{
namespace
{
    // backgroundTop and backgroundBottom are the ends of the vertical gradient; light is the
    // glow's centre colour, faded to transparent at its rim.
    const juce::Colour backgroundTop { 0xff161615 }, backgroundBottom { 0xff0c0c0b }, light { 0x12fff4dc },
        headingColour { 0xff56544e }, noteColour { 0xff8a877e }, nameColour { 0xffdcd8cc };

    // Height kept free at the bottom for the footer; layout and scrolling count only the height
    // above it as usable.
    constexpr float footerHeight = 30.0f;
    // The range resized searches for the group-name size, in half-point steps: 17 down to 11, so
    // at most 13 layouts.
    constexpr float largestNames = 17.0f, smallestNames = 11.0f;

    // The look's default face (Saira Condensed SemiBold) at a height with an extra kerning.
    juce::Font face (float height, float kerning)
    {
        return brenola::sansFont (height).withExtraKerningFactor (kerning);
    }

    // Takes an item's kind, not a Row's: in layOut's items 3 is a heading, 2 a note, and 1
    // (featured names) and 4 (group names) fall to the name colour.
    juce::Colour colourOf (int kind)
    {
        switch (kind)
        {
            case 3: return headingColour;
            case 2: return noteColour;
            default: return nameColour;
        }
    }

    // True only when no modifier is held, so keys with modifiers are left to other handlers.
    bool plain (const juce::ModifierKeys& mods)
    {
        return ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isCommandDown() && ! mods.isAltDown();
    }
} // namespace

Page::Page (const juce::String& productName, std::vector<Row> table) : title (productName), rows (std::move (table))
{
    setWantsKeyboardFocus (true);
    setOpaque (true); // it covers what lies below it, which then is not painted
}

Page::~Page() { stopTimer(); }

void Page::showOver (juce::Component& parent)
{
    // The page is reparented only when needed, and hidden first so it joins the new parent
    // invisible and appears only after its bounds are set.
    if (getParentComponent() != &parent)
    {
        setVisible (false);
        parent.addChildComponent (this);
    }
    // A default close handler is installed only when the owner set none: it stops the timer and
    // hides the page.
    if (! onClose)
        onClose = [this] {
            stopTimer();
            setVisible (false);
        };
    setBounds (0, 0, parent.getWidth(), parent.getHeight());
    setVisible (true);
    // Each showing starts at the top with the fade-in replayed from zero; 33 ms is about 30 frames
    // a second until timerCallback slows it.
    scroll = 0.0f;
    elapsed = 0.0f;
    startTimer (33);
    toFront (true);
    grabKeyboardFocus();
}

//==================================================================================================
float Page::clampScroll (float value) const
{
    // Scroll runs from 0 to how far the content overflows the area above the footer. Example:
    // content 900, height 700, footer 30 gives at most 230; content that fits gives 0.
    if (value < 0.0f)
        return 0.0f;
    return juce::jmin (value, juce::jmax (0.0f, contentHeight - ((float) getHeight() - footerHeight)));
}

void Page::scrollTo (float value)
{
    scroll = clampScroll (value);
    repaint();
}

void Page::resized()
{
    if (getWidth() < 1 || getHeight() < 1)
        return;

    // The names shrink in half-point steps until everything fits above the footer; at the
    // smallest size the page scrolls instead.
    const auto usable = (float) getHeight() - footerHeight;
    // Each try lays out from scratch. Example: at height 600 the usable area is 570; if 17
    // overflows but 16.5 fits, two layouts run and nameHeight becomes 16.5.
    for (auto base = largestNames;; base -= 0.5f)
    {
        layOut (base);
        if (base <= smallestNames || contentHeight <= usable)
        {
            nameHeight = base;
            // When the content fits with room left, every item moves down by half the spare
            // height, centring it vertically.
            if (contentHeight < usable)
                for (auto& item : items)
                    item.y += (usable - contentHeight) / 2.0f;
            for (auto& item : items)
            {
                // Glyphs are fixed here at whole-pixel positions so paint only translates them;
                // text may wrap to 3 lines and be squeezed to 0.9 of its width.
                item.glyphs.addFittedText (item.font, item.text, (float) juce::roundToInt (item.x),
                                           (float) juce::roundToInt (item.y), (float) juce::roundToInt (item.w),
                                           (float) juce::roundToInt (item.h), juce::Justification::centred, 3, 0.9f);
                // Headings keep their text width so paint can place a rule on either side.
                if (item.kind == 3)
                    item.textWidth = brenola::glyphWidth (item.font, item.text);
            }
            // A smaller page can shrink the scroll range, so the old scroll is clamped again;
            // hovered is cleared because item indices may have changed.
            scroll = clampScroll (scroll);
            hovered = -1;
            return;
        }
    }
}

void Page::layOut (float base)
{
    // Items are built top to bottom with y as a running cursor; s scales the spacings with the
    // name size, so base 17 gives s = 1 and base 11 about 0.65.
    items.clear();
    const auto width = (float) getWidth();
    // The column is the width less 80, capped at 1100 and never negative, and centred by left.
    // Example: width 1000 gives a 920 column starting at x = 40.
    const auto column = juce::jmax (0.0f, juce::jmin (1100.0f, width - 80.0f));
    const auto left = (width - column) / 2.0f;
    const auto s = base / 17.0f;
    auto y = 34.0f * s;
    auto order = 0.0f;

    // add places one centred full-line item, of width most when it is positive and fits the
    // column, else the column's width, then advances y and order; order sets the fade-in sequence
    // in paint.
    const auto add = [&] (const juce::String& text, const juce::Font& font, float height, int kind, float most) {
        const auto w = most > 0.0f && most <= column ? most : column;
        items.push_back ({ text, font, (width - w) / 2.0f, y, w, height, kind, order, {}, 0.0f });
        order += 1.0f;
        y += height;
    };

    add ("THANK YOU", face (12.0f, 0.5f), 18.0f, 3, 0.0f);
    add (title + " exists because of these people.", face (11.5f, 0.05f), 18.0f, 2, 0.0f);
    y += 22.0f * s;

    const auto rowFont = face (base, 0.1f);
    const auto gap = 30.0f * s, rowHeight = 1.75f * base;
    // Group names are packed into rows: a row fills until the next name would overflow the column,
    // then flush centres it.
    std::vector<std::pair<juce::String, float>> row; // names waiting for their row, with their widths
    auto rowWidth = 0.0f;

    const auto flush = [&] {
        if (row.empty())
            return;
        auto total = 0.0f;
        for (const auto& name : row)
            total += name.second;
        // Example: names 100 and 140 wide with a gap of 30 need 270, so in a 920 column the first
        // starts 325 past left.
        auto x = left + (column - (total + (float) (row.size() - 1) * gap)) / 2.0f;
        for (const auto& [name, w] : row)
        {
            // Each name's box reaches 2 pixels past its measured glyphs on both sides, giving the
            // fitted text some slack.
            items.push_back ({ name, rowFont, x - 2.0f, y, w + 4.0f, rowHeight, 4, order, {}, 0.0f });
            order += 1.0f;
            x += w + gap;
        }
        y += rowHeight;
        row.clear();
        rowWidth = 0.0f;
    };

    for (const auto& r : rows)
    {
        // Rows hold UTF-8 text, so it is converted explicitly.
        const juce::String name (juce::CharPointer_UTF8 (r.name)), note (juce::CharPointer_UTF8 (r.note));
        switch (r.kind)
        {
            // A name in a group joins the pending row; a name wider than the column still takes a
            // row alone.
            case 1:
            {
                const auto upper = name.toUpperCase();
                const auto w = brenola::glyphWidth (rowFont, upper);
                if (! row.empty() && rowWidth + gap + w > column)
                    flush();
                rowWidth += row.empty() ? w : gap + w;
                row.emplace_back (upper, w);
                break;
            }
            // A heading flushes the pending row first, so names never share a row across groups.
            case 0:
                flush();
                y += 18.0f * s;
                add (name, face (10.5f, 0.6f), 20.0f, 3, 0.0f);
                y += 8.0f * s;
                break;
            // The featured row: its name at 2.1 × base, then its note in a box at most 600 wide,
            // given two lines' height when longer than 90 characters.
            case 4:
                flush();
                add (name.toUpperCase(), face (2.1f * base, 0.22f), 2.6f * base, 1, 0.0f);
                add (note, face (13.0f, 0.0f), note.length() > 90 ? 38.0f : 20.0f, 2, 600.0f);
                break;
            // Any other kind, the closing line among them, sits 34 × s lower and is drawn as a
            // smaller headline with its note.
            default:
                flush();
                y += 34.0f * s;
                add (name.toUpperCase(), face (1.15f * base, 0.16f), 1.9f * base, 1, 0.0f);
                add (note, face (13.0f, 0.0f), 20.0f, 2, 600.0f);
                break;
        }
    }
    // The last group's names may still be pending here; a bottom margin of 24 × s is counted in
    // contentHeight.
    flush();
    contentHeight = y + 24.0f * s;
}

//==================================================================================================
juce::String Page::footerText() const
{
    const juce::String close ("CLICK OR ESC = CLOSE");
    // The scroll hint appears only while the content overflows the area above the footer.
    return contentHeight > (float) getHeight() - footerHeight ? "SCROLL = MOVE   " + close : close;
}

void Page::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // lightX swings between 0.08 and 0.92 of the width; one full swing takes about 90 seconds of
    // elapsed time.
    const auto lightX = (0.5f + 0.42f * std::sin (0.07f * elapsed)) * w;

    // The background and the light change only with the page's size, and the light only moves
    // across it: the background is the same along every row, so the two are drawn once, at the
    // screen's own resolution, into one strip wide enough for every place of the light, and each
    // frame copies the part under the page. That is one opaque copy a frame instead of a copy of
    // the background and a blend of the light over most of the page.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto radius = 0.55f * w;
    // The strip is rebuilt only when the page size or the display scale changes.
    if (layers.getWidth() != getWidth() || layers.getHeight() != getHeight() || layerScale != scale)
    {
        layers = getLocalBounds();
        layerScale = scale;
        const auto physical = [scale] (float v) { return juce::jmax (1, juce::roundToInt (v * scale)); };

        // The light's left edge lies between 0.08 w - radius and 0.92 w - radius; it sits at
        // lightEdge in the strip, which reaches past the page on both sides wherever it is.
        lightEdge = (int) std::ceil ((0.92f * w - radius) * scale) + 2;
        // Example at scale 1 and width 1000: radius 550, lightEdge 372, strip 1000 + 372 + 470 + 3
        // = 1845 pixels.
        const auto stripWidth = physical (w) + lightEdge + (int) std::ceil ((radius - 0.08f * w) * scale) + 3;
        // The image is left uncleared because fillAll paints every pixel of it.
        backdrop = juce::Image (juce::Image::RGB, stripWidth, physical (h), false);
        {
            juce::Graphics bg (backdrop);
            bg.addTransform (juce::AffineTransform::scale (scale));
            bg.setGradientFill (juce::ColourGradient::vertical (backgroundTop, 0.0f, backgroundBottom, h));
            bg.fillAll();
        }
        // The glow is a radial gradient centred at its middle, 0.35 of the height down, fading to
        // nothing one radius away.
        juce::Image glow (juce::Image::ARGB, physical (2.0f * radius), physical (h), true);
        {
            juce::Graphics lg (glow);
            lg.addTransform (juce::AffineTransform::scale (scale));
            lg.setGradientFill (juce::ColourGradient (light, radius, 0.35f * h, light.withAlpha ((juce::uint8) 0),
                                                      2.0f * radius, 0.35f * h, true));
            lg.fillAll();
        }
        juce::Graphics (backdrop).drawImageAt (glow, lightEdge, 0);
    }
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        // Drawn at 1/scale so one strip pixel meets one screen pixel; the translation puts the
        // glow's left edge at lightX − radius.
        g.drawImageTransformed (
            backdrop,
            juce::AffineTransform::scale (1.0f / scale).translated (lightX - radius - (float) lightEdge / scale, 0.0f));
    }

    // Three lines at the quarter widths, each a dark pixel with a faint light one to its right.
    for (int i = 1; i <= 3; ++i)
    {
        const auto x = juce::roundToInt ((float) i * w / 4.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
        g.fillRect (x, 0, 1, getHeight());
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x06));
        g.fillRect (x + 1, 0, 1, getHeight());
    }

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        // Items wholly above or below the view are skipped.
        const auto top = item.y - scroll;
        if (top + item.h < 0.0f || top > h)
            continue;
        // Each item fades in over 0.6 s, starting after 0.25 s plus 0.018 s per place in order;
        // order 10 starts at 0.43 s and is fully shown at 1.03 s.
        const auto t = juce::jlimit (0.0f, 1.0f, (elapsed - 0.25f - 0.018f * item.order) / 0.6f);
        if (t <= 0.0f)
            continue;

        const auto centre = item.x + item.w / 2.0f;
        // A hovered group name is brightened by 1.25; others range from 0.86 far from the light to
        // 1.06 under it, falling off over half the width.
        const auto factor = item.kind == 4 && (int) i == hovered
                                ? 1.25f
                                : 0.86f + 0.2f * (1.0f - juce::jmin (1.0f, std::abs (centre - lightX) / (w / 2.0f)));
        const auto colour = colourOf (item.kind).withMultipliedBrightness (factor);

        // The text as laid out, moved to where the scroll and the shadow put it.
        const auto draw = [&] (juce::Colour c, float dy) {
            g.setColour (c);
            // The shift is whole pixels, matching the rounded positions the glyphs were laid out
            // at, so the text stays pixel-aligned while scrolling.
            const auto shift = juce::roundToInt (top + dy) - juce::roundToInt (item.y);
            item.glyphs.draw (g, juce::AffineTransform::translation (0.0f, (float) shift));
        };
        // A dark copy one pixel up and a faint light copy one pixel down sit under the text, all
        // faded by t.
        draw (juce::Colours::black.withAlpha (0.75f * t), -1.0f);
        draw (juce::Colours::white.withAlpha (0.05f * t), 1.0f);
        draw (colour.withAlpha (t), 0.0f);

        // Headings get a 56-pixel rule on each side, 18 pixels clear of the text.
        if (item.kind == 3)
        {
            const auto textWidth = item.textWidth;
            const auto lineY = top + item.h / 2.0f;
            g.setColour (headingColour.withAlpha (0.6f * t));
            g.fillRect (juce::Rectangle<float> (centre - textWidth / 2.0f - 74.0f, lineY, 56.0f, 1.0f));
            g.fillRect (juce::Rectangle<float> (centre + textWidth / 2.0f + 18.0f, lineY, 56.0f, 1.0f));
        }
    }

    // The footer fades in from 1.5 s and stops at 0.8 alpha by 2.3 s.
    const auto footerAlpha = juce::jlimit (0.0f, 0.8f, elapsed - 1.5f);
    if (footerAlpha > 0.0f)
    {
        g.setFont (face (10.0f, 0.0f));
        g.setColour (headingColour.withAlpha (footerAlpha));
        g.drawText (footerText(), juce::Rectangle<float> (0.0f, h - 24.0f, w, 16.0f), juce::Justification::centred,
                    true);
    }
}

//==================================================================================================
void Page::mouseUp (const juce::MouseEvent&) { close(); }

void Page::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    int found = -1;
    // Only group names (kind 4) in scrolled coordinates can be hovered, the last match wins, and a
    // repaint happens only when the choice changes.
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        const auto top = item.y - scroll;
        if (item.kind == 4 && p.x >= item.x && p.y >= top && p.x < item.x + item.w && p.y < top + item.h)
            found = (int) i;
    }
    if (found != hovered)
    {
        hovered = found;
        repaint();
    }
}

void Page::mouseExit (const juce::MouseEvent&)
{
    if (hovered != -1)
    {
        hovered = -1;
        repaint();
    }
}

void Page::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A positive deltaY moves the page back toward the top, 160 pixels per unit of delta.
    scrollTo (scroll - 160.0f * wheel.deltaY);
}

bool Page::keyPressed (const juce::KeyPress& key)
{
    if (! plain (key.getModifiers()))
        return false;
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey || code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
    {
        close();
        return true;
    }
    // The arrows move by a few lines, the page keys by most of a page.
    const std::pair<int, float> moves[] { { juce::KeyPress::downKey, 120.0f },
                                          { juce::KeyPress::upKey, -120.0f },
                                          { juce::KeyPress::pageDownKey, 500.0f },
                                          { juce::KeyPress::pageUpKey, -500.0f } };
    for (const auto& [movingKey, by] : moves)
    {
        if (code == movingKey)
        {
            scrollTo (scroll + by);
            return true;
        }
    }
    return false;
}

void Page::timerCallback()
{
    // elapsed grows by the actual interval; after 3 s the interval goes from 33 to 66 ms, and the
    // period check keeps the timer from being restarted on every tick.
    const auto period = getTimerInterval();
    elapsed += (float) period / 1000.0f;
    if (elapsed > 3.0f && period < 60)
        startTimer (66);
    repaint();
}

void Page::visibilityChanged()
{
    // However the page is hidden, its light and fade stop with it; showOver starts them again.
    if (! isVisible())
        stopTimer();
}

// The timer stops even when onClose does not hide the page.
void Page::close()
{
    stopTimer();
    if (onClose)
        onClose();
}
} // namespace zuno::thanks
