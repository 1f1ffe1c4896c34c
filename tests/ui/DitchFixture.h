#pragma once

#include "rig/EditFixture.h"
#include "support/MouseEvents.h"
#include "ui/look/LookAndFeel.h"
#include "ui/look/Palette.h"
#include "ui/views/DitchCard.h"

namespace zuno::brenola::test
{
// The ditch on an engine of fake products, prepared with two inputs and two outputs, the MIDI
// input "Keys" and the MIDI output "Synth", in the program's look. The view's status lines and the
// engine's land in one list, as on the header's one status line; the menus the view would show
// are kept instead, with their handlers.
class DitchFixture : public EditFixture
{
protected:
    DitchFixture()
    {
        hub.inputList = { "Keys" };
        hub.outputList = { "Synth" };
        prepare();
        look.makeDefault();
    }

    ~DitchFixture() override
    {
        ditch.reset();
        currentSkin = 1;
    }

    struct ShownMenu
    {
        juce::PopupMenu menu;
        ui::DitchView::MenuHandler handler;
    };

    // A menu item as the user sees it; submenus are searched too.
    struct Item
    {
        int id = 0;
        juce::String text;
        bool enabled = true, ticked = false, header = false, separator = false;
    };

    static std::vector<Item> items (const juce::PopupMenu& menu)
    {
        std::vector<Item> list;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& i = it.getItem();
            if (i.subMenu == nullptr)
                list.push_back ({ i.itemID, i.text, i.isEnabled, i.isTicked, i.isSectionHeader, i.isSeparator });
        }
        return list;
    }

    static juce::StringArray texts (const juce::PopupMenu& menu)
    {
        juce::StringArray t;
        for (const auto& i : items (menu))
            if (! i.separator)
                t.add (i.text);
        return t;
    }

    static Item item (const juce::PopupMenu& menu, int id)
    {
        for (const auto& i : items (menu))
            if (i.id == id && ! i.header && ! i.separator)
                return i;
        return { -999, "(none)" };
    }

    ui::DitchView& showDitch (int width = 1144, int height = 608)
    {
        settle();
        ditch = std::make_unique<ui::DitchView> (
            *engine, [this] (const juce::String& line) { statuses.add (line); },
            [this] (const juce::String& uid) { opened.add (uid); });
        ditch->showMenu = [this] (juce::PopupMenu menu, ui::DitchView::MenuHandler handler) {
            menus.push_back ({ std::move (menu), std::move (handler) });
        };
        ditch->setSize (width, height);
        picture();
        return *ditch;
    }

    // What follows a change of the rig: the engine's rebuild, the view's tick and its paint.
    void tick()
    {
        settle();
        ditch->timerCallback();
        picture();
    }

    // The view and its cards as they paint (which also fills the gates' outlines).
    juce::Image picture (float scale = 1.0f)
    {
        return ditch->createComponentSnapshot (ditch->getLocalBounds(), true, scale);
    }

    ui::DitchView::Card& card (const juce::String& uid)
    {
        auto* c = ditch->cardFor (uid);
        if (c == nullptr)
            throw std::runtime_error ("no card for " + uid.toStdString());
        return *c;
    }

    juce::Point<float> audioSpout (const juce::String& uid)
    {
        const auto b = card (uid).getBounds().toFloat();
        return { b.getRight(), b.getY() + 38.0f };
    }

    juce::Point<float> midiSpout (const juce::String& uid)
    {
        const auto b = card (uid).getBounds().toFloat();
        return { b.getRight(), b.getY() + juce::jmin (b.getHeight() - 8.0f, 74.0f) };
    }

    juce::Point<float> middleOf (const juce::String& uid) { return card (uid).getBounds().toFloat().getCentre(); }

    juce::Point<float> stone (const juce::String& id)
    {
        for (const auto& s : ditch->stones)
            if (s.id == id)
                return s.area.getCentre();
        throw std::runtime_error ("no stone " + id.toStdString());
    }

    // A gate's course as the view draws it, and a point a share of the way along it.
    juce::Path course (const juce::String& gateUid)
    {
        const auto gate = findGate (engine->rig, gateUid);
        const auto kind = gate[keys::kind].toString();
        juce::Point<float> a, b;
        ditch->socketPos (gate[keys::src].toString(), true, kind, a);
        ditch->socketPos (gate[keys::dst].toString(), false, kind, b);
        const auto bend = juce::jmax (std::abs (b.x - a.x) * 0.45f, 40.0f);
        juce::Path path;
        path.startNewSubPath (a);
        path.cubicTo (a.x + bend, a.y, b.x - bend, b.y, b.x, b.y);
        return path;
    }

    juce::Point<float> along (const juce::String& gateUid, float share = 0.5f)
    {
        const auto path = course (gateUid);
        return path.getPointAlongPath (path.getLength() * share);
    }

    // Mouse gestures on the view, as the framework delivers them.
    void press (juce::Point<float> p, juce::ModifierKeys mods = leftButton)
    {
        pressedAt = p;
        ditch->mouseDown (mouseAt (*ditch, p, mods, p));
    }
    void dragTo (juce::Point<float> p) { ditch->mouseDrag (mouseAt (*ditch, p, leftButton, pressedAt)); }
    void release (juce::Point<float> p) { ditch->mouseUp (mouseAt (*ditch, p, {}, pressedAt)); }
    void dig (juce::Point<float> from, juce::Point<float> to)
    {
        press (from);
        dragTo ((from + to) / 2.0f);
        dragTo (to);
        release (to);
    }
    void click (juce::Point<float> p)
    {
        press (p);
        release (p);
    }
    void rightClick (juce::Point<float> p)
    {
        press (p, rightButton);
        release (p);
    }

    juce::String lastStatus() const { return statuses[statuses.size() - 1]; }

    LookAndFeel look;
    std::unique_ptr<ui::DitchView> ditch;
    std::vector<ShownMenu> menus;
    juce::StringArray opened;
    juce::Point<float> pressedAt;
};
} // namespace zuno::brenola::test
