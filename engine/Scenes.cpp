#include "engine/Engine.h"
#include "model/ControlTarget.h"

#include <cmath>

// Scenes: snapshots of the mix kept in the rig, called at once, on the next bar line or
// crossing over a number of bars.
namespace zuno::brenola
{
namespace
{
    constexpr double beatsPerBar = 4.0;

    juce::ValueTree firstWithUid (const juce::ValueTree& tree, const juce::String& uid)
    {
        for (const auto& child : tree)
            if (child[keys::uid].toString() == uid)
                return child;
        return {};
    }

    // A value of a scene (its master level), of a snapshot or of the live field or gate it
    // stands for, read as the engine plays it: a snapshot's property and the live one share
    // their default.
    float number (const juce::ValueTree& node, const juce::Identifier& key)
    {
        const auto* p = findProperty (node.getType(), key);
        return p != nullptr ? (float) p->read (node) : 0.0f;
    }

    bool flag (const juce::ValueTree& node, const juce::Identifier& key)
    {
        const auto* p = findProperty (node.getType(), key);
        return p != nullptr && p->readFlag (node);
    }
} // namespace

juce::ValueTree Engine::captureScene() const
{
    juce::ValueTree scene (keys::SCENE);
    scene.setProperty (keys::masterLevel, props::masterLevel.stored (rig), nullptr);

    for (const auto& field : rig.getChildWithName (keys::FIELDS))
    {
        juce::ValueTree fv (keys::FV);
        fv.setProperty (keys::uid, field[keys::uid], nullptr);
        fv.setProperty (keys::level, props::fieldLevel.stored (field), nullptr);
        fv.setProperty (keys::pan, props::fieldPan.stored (field), nullptr);
        fv.setProperty (keys::on, props::fieldOn.stored (field), nullptr);
        scene.appendChild (fv, nullptr);
    }
    for (const auto& gate : rig.getChildWithName (keys::GATES))
    {
        juce::ValueTree gv (keys::GV);
        gv.setProperty (keys::uid, gate[keys::uid], nullptr);
        gv.setProperty (keys::amount, props::gateAmount.stored (gate), nullptr);
        gv.setProperty (keys::on, props::gateOn.stored (gate), nullptr);
        scene.appendChild (gv, nullptr);
    }
    return scene;
}

void Engine::storeScene (int slot)
{
    if (! props::sceneSlot.holds (slot))
        return;

    auto scenes = rig.getChildWithName (keys::SCENES);
    if (! scenes.isValid())
    {
        scenes = juce::ValueTree (keys::SCENES);
        rig.appendChild (scenes, nullptr);
    }

    UndoSteps::Scope step (steps, "STORE SCENE " + juce::String (slot));
    auto old = findScene (rig, slot);
    const auto name = old[keys::name].toString();
    step.removeChild (scenes, old);

    auto scene = captureScene();
    scene.setProperty (keys::slot, slot, nullptr);
    scene.setProperty (keys::name, name.isNotEmpty() ? name : "SCENE " + juce::String (slot), nullptr);
    step.append (scenes, scene);

    sceneCurrent = slot;
    if (onStatus)
        onStatus ("SCENE " + juce::String (slot) + "  |  STORED: EVERY LEVEL, PAN, ON, GATE AND THE MASTER");
}

void Engine::applyScene (const juce::ValueTree& from, const juce::ValueTree& to, float t, UndoSteps::Scope* step)
{
    // At the far end the scene's own value, not one that float rounding left a step short of it.
    const auto blend = [t] (float start, float end) { return t >= 1.0f ? end : start + (end - start) * t; };
    // A field or gate the scene switches on comes on as soon as the move begins; one it
    // switches off stays on until the move is over.
    const auto onAt = [t] (bool start, bool end) { return end ? (start || t > 0.0f) : (start && t < 1.0f); };

    // Only what the scene holds moves, and of that nothing the player has taken over since the
    // call began or holds now: that stays where the player put it.
    const juce::ScopedValueSetter<bool> moving (sceneWriting, true);
    const auto write = [&] (juce::ValueTree node, const juce::Identifier& key, const juce::var& value,
                            const ControlTarget& target) {
        const auto id = target.id();
        if (sceneTaken.count (id) > 0 || steps.isHeld (id))
            return;
        if (step != nullptr)
            step->set (node, key, value);
        else
            node.setProperty (key, value, nullptr);
    };
    using Control = ControlTarget::Control;

    write (rig, keys::masterLevel, (double) blend (number (from, keys::masterLevel), number (to, keys::masterLevel)),
           ControlTarget::forKind (ControlTarget::Kind::master));

    for (const auto& target : to)
    {
        const auto uid = target[keys::uid].toString();
        const auto start = firstWithUid (from, uid);

        if (target.hasType (keys::FV))
        {
            auto field = findField (rig, uid);
            if (! field.isValid())
                continue;
            const auto& source = start.isValid() ? start : field;
            write (field, keys::level, (double) blend (number (source, keys::level), number (target, keys::level)),
                   ControlTarget::forField (uid, Control::level));
            write (field, keys::pan, (double) blend (number (source, keys::pan), number (target, keys::pan)),
                   ControlTarget::forField (uid, Control::pan));
            write (field, keys::on, onAt (flag (source, keys::on), flag (target, keys::on)),
                   ControlTarget::forField (uid, Control::on));
        }
        else if (target.hasType (keys::GV))
        {
            auto gate = findGate (rig, uid);
            if (! gate.isValid())
                continue;
            const auto& source = start.isValid() ? start : gate;
            write (gate, keys::amount, (double) blend (number (source, keys::amount), number (target, keys::amount)),
                   ControlTarget::forGate (uid, Control::amount));
            write (gate, keys::on, onAt (flag (source, keys::on), flag (target, keys::on)),
                   ControlTarget::forGate (uid, Control::on));
        }
    }
}

void Engine::notePlayerMove (const juce::ValueTree& node, const juce::Identifier& key)
{
    // A change of a scene's value while a call moves the mix that the call did not make: the
    // player's (an edit, a learned control, an undo). The call leaves that value alone from here
    // on. A change made while the call still waits for its bar line is where the move starts.
    if (sceneArriving == 0 || sceneWriting || sceneWaitPpq >= 0.0)
        return;
    using Control = ControlTarget::Control;
    const auto uid = node[keys::uid].toString();
    if (node.hasType (keys::FIELD) && (key == keys::level || key == keys::pan || key == keys::on))
        sceneTaken.insert (ControlTarget::forField (uid, key == keys::level ? Control::level
                                                         : key == keys::pan ? Control::pan
                                                                            : Control::on)
                               .id());
    else if (node.hasType (keys::GATE) && (key == keys::amount || key == keys::on))
        sceneTaken.insert (ControlTarget::forGate (uid, key == keys::amount ? Control::amount : Control::on).id());
    else if (node.hasType (keys::RIG) && key == keys::masterLevel)
        sceneTaken.insert (ControlTarget::forKind (ControlTarget::Kind::master).id());
}

void Engine::callScene (int slot) { callSceneArriving (slot, props::sceneBars.read (rig)); }

void Engine::callSceneArriving (int slot, double bars)
{
    const auto scene = findScene (rig, slot);
    if (! scene.isValid())
        return;

    // An arrival setting that is not a number counts as the default, the next bar line.
    if (! std::isfinite (bars))
        bars = 0.0;
    bars = juce::jmin (bars, 10000.0);

    dropSceneCall();
    sceneArriving = slot;
    sceneFrom = captureScene();
    sceneTo = scene.createCopy();
    sceneLength = bars > 0.0 ? beatsPerBar * bars * (60000.0 / juce::jmax (clock.tempo.load(), 1.0)) : 0.0;
    sceneStart = sceneNow();
    if (bars >= 0.0 && clock.playing.load())
        sceneWaitPpq = std::floor (clock.position.load() / beatsPerBar) * beatsPerBar + beatsPerBar;

    if (onStatus)
    {
        juce::String detail;
        if (bars < 0.0)
            detail = "  |  NOW";
        else if (bars == 0.0)
            detail = "  |  ON THE NEXT BAR";
        else
            detail = "  |  CROSSING OVER " + juce::String ((int) bars) + (bars == 1.0 ? " BAR" : " BARS");
        onStatus ("SCENE " + juce::String (slot) + "  |  " + scene[keys::name].toString() + detail);
    }

    advanceScene (sceneStart);
}

void Engine::advanceScene (double nowMs)
{
    if (sceneArriving == 0)
        return;

    if (sceneWaitPpq >= 0.0)
    {
        if (clock.playing.load() && sceneWaitPpq > clock.position.load())
            return;
        // The move begins at this tick, from the mix as it stands now: whatever changed while
        // the call waited for its bar line is where the move starts.
        sceneWaitPpq = -1.0;
        sceneStart = nowMs;
        sceneFrom = captureScene();
    }

    if (sceneLength > 0.0)
    {
        const auto t = juce::jlimit (0.0, 1.0, (nowMs - sceneStart) / sceneLength);
        sceneProgress = t;
        if ((float) t < 1.0f)
        {
            applyScene (sceneFrom, sceneTo, (float) t, nullptr);
            return;
        }
    }

    // Arrival: the in-between values the move wrote are put back as they were at the start, so
    // that its own step holds exactly the move from there to the scene.
    applyScene (sceneFrom, sceneTo, 0.0f, nullptr);
    {
        // A step of its own, whatever else is being written (a controller's run that called it).
        UndoSteps::Scope step (steps, "SCENE " + juce::String (sceneArriving), true);
        applyScene (sceneFrom, sceneTo, 1.0f, &step);
    }
    sceneCurrent = sceneArriving;
    dropSceneCall();
}

void Engine::dropSceneCall()
{
    sceneArriving = 0;
    sceneStart = sceneLength = 0.0;
    sceneWaitPpq = -1.0;
    sceneProgress = 0.0;
    sceneFrom = sceneTo = {};
    sceneTaken.clear();
}

void Engine::nameScene (int slot, const juce::String& name)
{
    auto scene = findScene (rig, slot);
    if (name.isEmpty() || ! scene.isValid())
        return;
    UndoSteps::Scope step (steps, "NAME SCENE " + juce::String (slot));
    step.set (scene, keys::name, name);
}

void Engine::clearScene (int slot)
{
    auto scene = findScene (rig, slot);
    if (! scene.isValid())
        return;
    UndoSteps::Scope step (steps, "CLEAR SCENE " + juce::String (slot));
    step.removeChild (scene.getParent(), scene);
}

void Engine::setSceneArrival (double bars)
{
    // A setting of the rig, not an edit of the mix: no undo step.
    if (rig.isValid())
        rig.setProperty (keys::sceneBars, bars, nullptr);
}
} // namespace zuno::brenola
