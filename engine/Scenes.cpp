#include "engine/CompoundStep.h"
#include "engine/Engine.h"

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

    CompoundStep::beginUnlessNested (stepDepth, undo, "STORE SCENE " + juce::String (slot));

    auto old = findScene (rig, slot);
    const auto name = old[keys::name].toString();
    if (old.isValid())
        old.getParent().removeChild (old, &undo);

    auto scene = captureScene();
    scene.setProperty (keys::slot, slot, nullptr);
    scene.setProperty (keys::name, name.isNotEmpty() ? name : "SCENE " + juce::String (slot), nullptr);
    scenes.appendChild (scene, &undo);

    sceneCurrent = slot;
    if (onStatus)
        onStatus ("SCENE " + juce::String (slot) + "  |  STORED: EVERY LEVEL, PAN, ON, GATE AND THE MASTER");
}

void Engine::applyScene (const juce::ValueTree& from, const juce::ValueTree& to, float t,
                         juce::UndoManager* undoManager)
{
    // At the far end the scene's own value, not one that float rounding left a step short of it.
    const auto blend = [t] (float start, float end) { return t >= 1.0f ? end : start + (end - start) * t; };
    // A field or gate the scene switches on comes on as soon as the move begins; one it
    // switches off stays on until the move is over.
    const auto onAt = [t] (bool start, bool end) { return end ? (start || t > 0.0f) : (start && t < 1.0f); };

    rig.setProperty (keys::masterLevel,
                     (double) blend (number (from, keys::masterLevel), number (to, keys::masterLevel)), undoManager);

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
            const auto level = blend (number (source, keys::level), number (target, keys::level));
            const auto pan = blend (number (source, keys::pan), number (target, keys::pan));
            const auto on = onAt (flag (source, keys::on), flag (target, keys::on));
            field.setProperty (keys::level, (double) level, undoManager);
            field.setProperty (keys::pan, (double) pan, undoManager);
            field.setProperty (keys::on, on, undoManager);
        }
        else if (target.hasType (keys::GV))
        {
            auto gate = findGate (rig, uid);
            if (! gate.isValid())
                continue;
            const auto& source = start.isValid() ? start : gate;
            const auto amount = blend (number (source, keys::amount), number (target, keys::amount));
            const auto on = onAt (flag (source, keys::on), flag (target, keys::on));
            gate.setProperty (keys::amount, (double) amount, undoManager);
            gate.setProperty (keys::on, on, undoManager);
        }
    }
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

    // Arrival: the in-between values are put back as they were at the start, so that the one
    // undo step holds exactly the move from there to the scene.
    applyScene (sceneFrom, sceneFrom, 0.0f, nullptr);
    CompoundStep::beginUnlessNested (stepDepth, undo, "SCENE " + juce::String (sceneArriving));
    applyScene (sceneFrom, sceneTo, 1.0f, &undo);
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
}
} // namespace zuno::brenola
