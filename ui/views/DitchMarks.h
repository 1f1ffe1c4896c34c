#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace zuno::brenola::ui
{
// What one drawing call of the framework draws (a filled path, a stroke made at the scale it is
// drawn at, a line of glyphs, rectangles), made once and filled as it stands at every paint: the
// ditch's cards and stones are drawn from these, exactly as drawing them directly would.
struct DitchMark
{
    juce::Colour colour;
    juce::Path path;
    juce::GlyphArrangement glyphs;
    std::vector<juce::Rectangle<float>> rects;
    juce::Rectangle<int> bounds; // what it covers, to pass over it when the paint is elsewhere
};

inline void drawMarks (juce::Graphics& g, const std::vector<DitchMark>& marks)
{
    for (const auto& m : marks)
    {
        if (! g.clipRegionIntersects (m.bounds))
            continue;
        g.setColour (m.colour);
        for (const auto& r : m.rects)
            g.fillRect (r);
        if (! m.path.isEmpty())
            g.fillPath (m.path);
        m.glyphs.draw (g);
    }
}

// Makes the marks of a list, each as Graphics would make it at a scale; finish() when done.
struct DitchMarks
{
    std::vector<DitchMark>& to;
    float scale;

    DitchMark& add (juce::Colour colour)
    {
        to.push_back ({});
        to.back().colour = colour;
        return to.back();
    }

    void fillRoundedRectangle (juce::Colour c, juce::Rectangle<float> r, float corner)
    {
        add (c).path.addRoundedRectangle (r, corner);
    }

    void drawRoundedRectangle (juce::Colour c, juce::Rectangle<float> r, float corner, float thickness)
    {
        juce::Path outline;
        outline.addRoundedRectangle (r, corner);
        juce::PathStrokeType (thickness).createStrokedPath (add (c).path, outline, {}, scale);
    }

    void fillEllipse (juce::Colour c, juce::Rectangle<float> r) { add (c).path.addEllipse (r); }

    void drawCircle (juce::Colour c, juce::Rectangle<float> r, float thickness)
    {
        auto& path = add (c).path;
        path.addEllipse (r.expanded (thickness * 0.5f));
        path.addEllipse (r.reduced (thickness * 0.5f));
        path.setUsingNonZeroWinding (false);
    }

    void drawText (juce::Colour c, const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification)
    {
        if (text.isEmpty())
            return;
        auto& glyphs = add (c).glyphs;
        glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), false);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                              justification);
    }

    void drawFittedText (juce::Colour c, const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                         juce::Justification justification, int lines, float squeeze)
    {
        if (text.isEmpty() || area.isEmpty())
            return;
        add (c).glyphs.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                                      (float) area.getHeight(), justification, lines, squeeze);
    }

    // Every mark knows what it covers.
    void finish()
    {
        for (auto& m : to)
        {
            auto b = m.path.getBounds().getUnion (m.glyphs.getBoundingBox (0, -1, true));
            for (const auto& r : m.rects)
                b = b.getUnion (r);
            m.bounds = b.expanded (2.0f).getSmallestIntegerContainer();
        }
    }
};
} // namespace zuno::brenola::ui
