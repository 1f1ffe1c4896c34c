#include "ui/views/DitchCard.h"
#include "ui/views/DitchMarks.h"

#include "model/EditHelpers.h"
#include "ui/look/Palette.h"
#include "ui/views/NoteNames.h"

#include <cmath>

// The ditch's own painting: the headings, the gates as water, the stones, the empty-ditch line
// and the dig under way. The cards paint themselves over it.
namespace zuno::brenola::ui
{
namespace
{
    // Water leaves a socket and arrives at one horizontally; the bend grows with the distance.
    juce::Path curveBetween (juce::Point<float> from, juce::Point<float> to, float shortestBend)
    {
        const auto bend = juce::jmax (std::abs (to.x - from.x) * 0.45f, shortestBend);
        juce::Path path;
        path.startNewSubPath (from);
        path.cubicTo (from.x + bend, from.y, to.x - bend, to.y, to.x, to.y);
        return path;
    }

    juce::Font headingFont() { return monoFont (10.0f, 0.04f); }

    juce::String withSign (int v) { return v > 0 ? "+" + juce::String (v) : juce::String (v); }

    // What a MIDI gate does to the notes, as its label lists it.
    juce::String shapeText (const GateShape& s)
    {
        juce::String text ("MIDI");
        if (s.channel >= 1)
            text << "  ONLY CH " << s.channel;
        if (s.lowest > 0 || s.highest < 127)
            text << "  " << noteName (s.lowest) << ".." << noteName (s.highest);
        if (s.velLow >= 2 || s.velHigh < 127)
            text << "  VEL " << s.velLow << ".." << s.velHigh;
        if (s.transpose != 0)
            text << "  " << withSign (s.transpose);
        if (s.octDown)
            text << "  OCT BELOW";
        if (s.octUp)
            text << "  OCT ABOVE";
        if (s.velFixed >= 1)
            text << "  FIXED " << s.velFixed;
        if (s.channelOut >= 1)
            text << "  TO CH " << s.channelOut;
        return text;
    }
} // namespace

// A gate's course between two sockets, flattened once into a line of points with the distance
// along it at each, so that the flow's dots and the knob walk it instead of measuring the curve
// again for every point, with the outlines stroked along it.
struct DitchView::Course
{
    Course (const juce::String& gateKind, juce::Point<float> a, juce::Point<float> b)
        : kind (gateKind), from (a), to (b), path (curveBetween (a, b, 40.0f))
    {
        for (juce::PathFlatteningIterator it (path, {}, juce::Path::defaultToleranceForMeasurement); it.next();)
        {
            if (points.empty())
            {
                points.push_back ({ it.x1, it.y1 });
                distances.push_back (0.0f);
            }
            const juce::Point<float> next { it.x2, it.y2 };
            distances.push_back (distances.back() + points.back().getDistanceFrom (next));
            points.push_back (next);
        }
        middle = pointAt (length() / 2.0f);
        juce::PathStrokeType (12.0f).createStrokedPath (hit, path);

        // All it draws: the curve with its control points, as wide as the hit outline, the knob,
        // and the label above the knob.
        area = path.getBounds()
                   .expanded (7.0f)
                   .getUnion ({ middle.x - 121.0f, middle.y - 25.0f, 242.0f, 32.0f })
                   .getSmallestIntegerContainer();

        // The reaches the flowing dots pass through: the course cut into runs 32 pixels long,
        // each the bounds of its points with room for the largest dot around them.
        constexpr float reachLength = 32.0f, step = 4.0f, dotRoom = 3.0f;
        const auto runs = juce::jmax (1, (int) std::ceil (length() / reachLength));
        for (int run = 0; run < runs; ++run)
        {
            const auto start = (float) run * reachLength;
            auto lo = pointAt (start), hi = lo;
            for (auto d = start; d < start + reachLength + step; d += step)
            {
                const auto at = pointAt (juce::jmin (d, start + reachLength));
                lo = { juce::jmin (lo.x, at.x), juce::jmin (lo.y, at.y) };
                hi = { juce::jmax (hi.x, at.x), juce::jmax (hi.y, at.y) };
            }
            reaches.push_back (juce::Rectangle<float> (lo, hi).expanded (dotRoom).getSmallestIntegerContainer());
        }
        segment = 0;
    }

    bool runs (const juce::String& gateKind, juce::Point<float> a, juce::Point<float> b) const
    {
        return kind == gateKind && from == a && to == b;
    }

    float length() const { return distances.empty() ? 0.0f : distances.back(); }

    // The point at a distance along the course. Calls with growing distances walk on from where
    // the last one stopped.
    juce::Point<float> pointAt (float distance)
    {
        if (points.empty())
            return {};
        if (distance < distances[segment])
            segment = 0;
        while (segment + 1 < points.size() && distances[segment + 1] < distance)
            ++segment;
        if (segment + 1 >= points.size())
            return points.back();
        const auto span = distances[segment + 1] - distances[segment];
        const auto t = span > 0.0f ? (distance - distances[segment]) / span : 0.0f;
        return points[segment] + (points[segment + 1] - points[segment]) * t;
    }

    // An outline stroked along the course, remade only when what it depends on changes.
    struct Stroke
    {
        float width = -1.0f;
        juce::Path outline;
    };

    const juce::Path& solid (Stroke& stroke, float width)
    {
        if (stroke.width != width)
        {
            stroke.outline.clear();
            juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
                .createStrokedPath (stroke.outline, path);
            stroke.width = width;
        }
        return stroke.outline;
    }

    const juce::Path& dashed (Stroke& stroke, float width, float on, float off)
    {
        if (stroke.width != width)
        {
            stroke.outline.clear();
            const float pattern[] { on, off };
            juce::PathStrokeType (width).createDashedStroke (stroke.outline, path, pattern, 2);
            stroke.width = width;
        }
        return stroke.outline;
    }

    const juce::String kind;
    const juce::Point<float> from, to;
    const juce::Path path;
    std::vector<juce::Point<float>> points;
    std::vector<float> distances;
    size_t segment = 0;
    juce::Point<float> middle;
    juce::Path hit;
    Stroke bed, water, dry, dashes;
    juce::Rectangle<int> area;
    std::vector<juce::Rectangle<int>> reaches;
    bool flows = false; // as last painted: the dots run along it while the transport plays
};

std::shared_ptr<DitchView::Course> DitchView::courseOf (const juce::String& uid, const juce::String& kind,
                                                        juce::Point<float> from, juce::Point<float> to)
{
    auto& course = courses[uid];
    if (course == nullptr || ! course->runs (kind, from, to))
        course = std::make_shared<Course> (kind, from, to);
    return course;
}

void DitchView::repaintGate (const juce::String& uid)
{
    const auto found = courses.find (uid);
    if (found != courses.end())
        paintAgain (found->second->area);
}

void DitchView::repaintFlow()
{
    // The reaches, gathered into tiles and the tiles of a row into runs: a few rectangles rather
    // than hundreds, as every fill of the paint is clipped against each of them.
    constexpr int tile = 32;
    const auto columns = (getWidth() + tile - 1) / tile, rows = (getHeight() + tile - 1) / tile;
    if (columns <= 0 || rows <= 0)
        return;
    std::vector<bool> wet ((size_t) (columns * rows), false);
    for (const auto& [uid, course] : courses)
    {
        if (! course->flows)
            continue;
        for (const auto& reach : course->reaches)
        {
            const auto r = reach.getIntersection (getLocalBounds());
            if (r.isEmpty())
                continue;
            for (auto y = r.getY() / tile; y <= (r.getBottom() - 1) / tile; ++y)
                for (auto x = r.getX() / tile; x <= (r.getRight() - 1) / tile; ++x)
                    wet[(size_t) (y * columns + x)] = true;
        }
    }
    juce::RectangleList<int> runs;
    for (int y = 0; y < rows; ++y)
    {
        for (int x = 0; x < columns;)
        {
            if (! wet[(size_t) (y * columns + x)])
            {
                ++x;
                continue;
            }
            const auto start = x;
            while (x < columns && wet[(size_t) (y * columns + x)])
                ++x;
            runs.addWithoutMerging ({ start * tile, y * tile, (x - start) * tile, tile });
        }
    }
    runs.consolidate();
    for (const auto& r : runs)
        paintAgain (r);
}

juce::String DitchView::gateLabel (const juce::ValueTree& gate)
{
    const auto uid = gate[keys::uid].toString();
    auto text = gate[keys::kind].toString() == midiKind
                    ? shapeText (gateShape (engine.rig, uid))
                    : juce::String (juce::roundToInt ((float) props::gateAmount.read (gate) * 100.0f)) + " %";
    if (props::gateLoop.readFlag (gate))
        text << "  LOOP (BACK UPHILL, ONE BLOCK LATE)";
    const auto note = gateNote (uid);
    if (! props::gateOn.readFlag (gate))
        text << "  CLOSED";
    else if (note.isNotEmpty())
        text << "  |  " << note;
    return text;
}

void DitchView::paint (juce::Graphics& g)
{
    const auto& p = palette();
    const auto w = (float) getWidth();
    const auto playing = engine.clock.playing.load();
    const auto secondary = p.colours[Palette::secondaryText];

    // Each part is drawn only where the paint is: a tick paints the water's reaches and the
    // cards' meters again, not the whole ditch.
    g.setFont (headingFont());
    g.setColour (contrastText());
    // Over the stones' edges of the whole ditch, scrolled as they are.
    const auto shift = scroll.toFloat();
    const auto right = juce::jmax (w, (float) laidOut.x);
    g.drawText ("THE RIVER", juce::Rectangle<float> { 18.0f, 4.0f, 136.0f, 12.0f } - shift,
                juce::Justification::centred, false);
    g.drawText ("THE OUTLET", juce::Rectangle<float> { right - 154.0f, 4.0f, 136.0f, 12.0f } - shift,
                juce::Justification::centred, false);

    gateHits.clear();
    std::map<juce::String, std::shared_ptr<Course>> painted;

    for (const auto& gate : engine.rig.getChildWithName (keys::GATES))
    {
        const auto uid = gate[keys::uid].toString();
        const auto kind = gate[keys::kind].toString();
        juce::Point<float> from, to;
        if (! socketPos (gate[keys::src].toString(), true, kind, from)
            || ! socketPos (gate[keys::dst].toString(), false, kind, to))
            continue;

        auto course = courseOf (uid, kind, from, to);
        painted[uid] = course;
        const auto on = props::gateOn.readFlag (gate);
        const auto amount = (float) props::gateAmount.read (gate);
        const auto note = gateNote (uid);
        const auto problem = on && note.isNotEmpty() && amount > 0.0f;
        const auto midi = kind == midiKind;
        const auto colour = p.colours[problem ? Palette::alarm : midi ? Palette::gold : Palette::water];
        const auto lit = uid == hoverGate || uid == pressGate;
        gateHits[uid] = course->hit;
        course->flows = ! midi && on && amount > 0.0f && ! problem;
        if (! g.clipRegionIntersects (course->area))
            continue;
        // Each fill below works over the bounds of the clip: kept to the gate's own area, a tick
        // that paints short reaches all over the ditch does not fill every gate over all of it.
        const juce::Graphics::ScopedSaveState kept (g);
        g.reduceClipRegion (course->area);

        if (midi)
        {
            g.setColour (colour.withAlpha ((juce::uint8) (on ? 0xe6 : 0x4c)));
            g.fillPath (course->dashed (course->dashes, lit ? 2.4f : 1.6f, 2.0f, 4.0f));
        }
        else
        {
            g.setColour (p.colours[Palette::well]);
            g.fillPath (course->solid (course->bed, 7.0f));
            if (on && amount > 0.0f)
            {
                g.setColour (colour.withAlpha ((juce::uint8) (lit ? 0xf2 : 0xb2)));
                g.fillPath (course->solid (course->water, amount * 4.0f + 1.2f));
                if (! problem && playing)
                {
                    // The dots of one gate go into one path, filled once; only those where the
                    // paint is.
                    const auto size = amount * 1.4f + 1.6f;
                    juce::Path dots;
                    for (auto s = std::fmod (flowPhase * 40.0f, 18.0f); s < course->length(); s += 18.0f)
                    {
                        const auto at = course->pointAt (s);
                        const juce::Rectangle<float> dot { at.x - size / 2.0f, at.y - size / 2.0f, size, size };
                        if (g.clipRegionIntersects (dot.expanded (1.0f).getSmallestIntegerContainer()))
                            dots.addEllipse (dot);
                    }
                    g.setColour (paletteColour (Palette::mainText, 0x59));
                    g.fillPath (dots);
                }
            }
            else
            {
                g.setColour (secondary.withAlpha ((juce::uint8) 0x99));
                g.fillPath (course->dashed (course->dry, 1.2f, 5.0f, 5.0f));
            }
        }

        // The sluice knob halfway along, with the amount as a bar inside while the gate is open.
        const auto m = course->middle;
        const juce::Rectangle<float> knob { m.x - 3.5f, m.y - 6.0f, 7.0f, 12.0f };
        g.setColour (p.colours[Palette::well]);
        g.fillRect (knob);
        g.setColour (on ? colour : secondary);
        g.drawRect (knob, 1.0f);
        if (on)
        {
            g.setColour (colour);
            g.fillRect (m.x - 2.0f, m.y - 4.5f + (1.0f - amount) * 9.0f, 4.0f, amount * 9.0f);
        }

        if (lit)
        {
            const auto text = gateLabel (gate);
            const auto font = headingFont();
            const auto corner = m + juce::Point<float> (-120.0f, -24.0f);
            const auto box = font.getStringWidthFloat (text) + 12.0f;
            g.setColour (paletteColour (Palette::well, 0xd9));
            g.fillRoundedRectangle (corner.x + (240.0f - box) / 2.0f, corner.y, box, 13.0f, 2.0f);
            g.setFont (font);
            g.setColour (p.colours[Palette::mainText]);
            g.drawText (text, juce::Rectangle<float> { corner.x, corner.y, 240.0f, 13.0f },
                        juce::Justification::centred, true);
        }
    }

    courses = std::move (painted); // only the gates drawn now are kept

    // The stones, made once for where they stand, the scale and the skin.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (stonesStale || stoneScale != scale || stoneSkin != &p)
    {
        stonesStale = false;
        stoneScale = scale;
        stoneSkin = &p;
        stoneMarks.clear();
        DitchMarks marks { stoneMarks, scale };
        for (const auto& stone : stones)
        {
            const auto area = stone.area;
            marks.fillRoundedRectangle (p.colours[Palette::well], area, 3.0f);
            marks.drawRoundedRectangle (p.colours[Palette::rule], area, 3.0f, 1.0f);
            marks.drawFittedText (paletteColour (Palette::mainText, 0xd9), sansFont (14.0f), stone.label,
                                  area.reduced (10.0f, 2.0f).toNearestInt(), juce::Justification::centred, 1, 0.7f);

            const juce::Point<float> socket { stone.river ? area.getRight() : area.getX(), area.getCentreY() };
            const auto ring = p.colours[stone.midi ? Palette::gold : Palette::water];
            const juce::Rectangle<float> hole { socket.x - 4.0f, socket.y - 4.0f, 8.0f, 8.0f };
            marks.fillEllipse (p.colours[Palette::well], hole);
            if (stone.river)
                marks.fillEllipse (ring, hole.reduced (2.0f));
            marks.drawCircle (ring, hole, 1.0f);
        }
        marks.finish();
    }
    drawMarks (g, stoneMarks);

    if (cards.empty())
    {
        g.setFont (displayFont (13.0f));
        g.setColour (contrastText());
        g.drawFittedText ("AN EMPTY DITCH.  + ADD A ZUNO PRODUCT, OR RIGHT-CLICK THE GROUND", 180, 0,
                          juce::jmax (getWidth() - 360, 0), getHeight(), juce::Justification::centred, 2, 0.8f);
    }
}

juce::Rectangle<int> DitchView::digArea() const
{
    return curveBetween (digFrom, digTo, 30.0f).getBounds().expanded (3.0f).getSmallestIntegerContainer();
}

void DitchView::paintOverChildren (juce::Graphics& g)
{
    if (! digging)
        return;
    const float dashes[] { 6.0f, 4.0f };
    juce::Path dashed;
    juce::PathStrokeType (2.0f).createDashedStroke (dashed, curveBetween (digFrom, digTo, 30.0f), dashes, 2);
    g.setColour (paletteColour (digKind == midiKind ? Palette::gold : Palette::water, 0xe6));
    g.fillPath (dashed);
}
} // namespace zuno::brenola::ui
