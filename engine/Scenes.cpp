#include "engine/Scenes.h"

#include "engine/Engine.h"
#include "model/ControlTarget.h"
#include "model/EditHelpers.h"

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

    // A value of a snapshot as stored (void for none).
    juce::var stored (const juce::ValueTree& node, const juce::Identifier& key)
    {
        const auto* p = findProperty (node.getType(), key);
        return p != nullptr && node.isValid() ? p->stored (node) : juce::var();
    }
} // namespace

Scenes::Scenes (Engine& e) : engine (e)
{
    engine.steps.valueBeforeStep = [this] (const juce::ValueTree& node, const juce::Identifier& key) {
        return valueBeforeCall (node, key);
    };
}

Scenes::~Scenes() { engine.steps.valueBeforeStep = nullptr; }

juce::ValueTree Scenes::capture() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto& rig = engine.rig;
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

void Scenes::store (int n)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! props::sceneSlot.holds (n))
        return;

    auto& rig = engine.rig;
    auto scenes = rig.getChildWithName (keys::SCENES);
    if (! scenes.isValid())
    {
        scenes = juce::ValueTree (keys::SCENES);
        rig.appendChild (scenes, nullptr);
    }

    UndoSteps::Scope step (engine.steps, "STORE SCENE " + juce::String (n));
    const auto oldName = findScene (rig, n)[keys::name].toString();
    // Every scene the slot holds goes (a rig file may hold two in one slot): calling the slot
    // brings back what was stored now.
    for (auto old = findScene (rig, n); old.isValid(); old = findScene (rig, n))
        step.removeChild (scenes, old);

    auto scene = capture();
    scene.setProperty (keys::slot, n, nullptr);
    scene.setProperty (keys::name, oldName.isNotEmpty() ? oldName : "SCENE " + juce::String (n), nullptr);
    step.append (scenes, scene);

    last = n;
    if (engine.onStatus)
        engine.onStatus ("SCENE " + juce::String (n) + "  |  STORED: EVERY LEVEL, PAN, ON, GATE AND THE MASTER");
    tell();
}

void Scenes::apply (const juce::ValueTree& before, const juce::ValueTree& after, float t, UndoSteps::Scope* step)
{
    // In between, a straight line in single precision, as the mix moves. At the start the value
    // exactly as the call found it, and at the far end the scene's own value as the rig holds
    // it, not one that float rounding left a step short of it.
    const auto numberAt = [t] (const juce::ValueTree& source, const juce::ValueTree& scene,
                               const juce::Identifier& key) -> juce::var {
        if (t <= 0.0f)
            if (auto v = stored (source, key); ! v.isVoid())
                return v;
        if (t >= 1.0f)
            if (const auto* p = findProperty (scene.getType(), key); p != nullptr && scene.isValid())
                return p->read (scene);
        const auto a = number (source, key), b = number (scene, key);
        return (double) (a + (b - a) * t);
    };
    // A field or gate the scene switches on comes on as soon as the move begins; one it
    // switches off stays on until the move is over.
    const auto onAt = [t] (bool a, bool b) { return b ? (a || t > 0.0f) : (a && t < 1.0f); };

    // Only what the scene holds moves, and of that nothing the player has taken over since the
    // call began or holds now: that stays where the player put it. What the call moved of a
    // control the player holds at its arrival without having moved it goes into the arrival's
    // step, so that undoing it goes back to where the control stood at the call.
    const juce::ScopedValueSetter<bool> moving (writing, true);
    const auto write = [&] (juce::ValueTree node, const juce::Identifier& key, const juce::var& value,
                            const ControlTarget& target, const juce::var& atCall) {
        const auto id = target.id();
        if (taken.count (id) > 0)
            return;
        if (engine.steps.isHeld (id))
        {
            if (step != nullptr && ! atCall.isVoid())
                step->record (node, key, atCall);
            return;
        }
        if (step != nullptr)
            step->set (node, key, value);
        else if (wouldChange (node, key, value))
            node.setProperty (key, value, nullptr);
    };
    using Control = ControlTarget::Control;

    write (engine.rig, keys::masterLevel, numberAt (before, after, keys::masterLevel),
           ControlTarget::forKind (ControlTarget::Kind::master), stored (before, keys::masterLevel));

    for (const auto& target : after)
    {
        const auto uid = target[keys::uid].toString();
        const auto begin = firstWithUid (before, uid);

        if (target.hasType (keys::FV))
        {
            auto field = findField (engine.rig, uid);
            if (! field.isValid())
                continue;
            const auto& source = begin.isValid() ? begin : field;
            write (field, keys::level, numberAt (source, target, keys::level),
                   ControlTarget::forField (uid, Control::level), stored (begin, keys::level));
            write (field, keys::pan, numberAt (source, target, keys::pan), ControlTarget::forField (uid, Control::pan),
                   stored (begin, keys::pan));
            write (field, keys::on, onAt (flag (source, keys::on), flag (target, keys::on)),
                   ControlTarget::forField (uid, Control::on), stored (begin, keys::on));
        }
        else if (target.hasType (keys::GV))
        {
            auto gate = findGate (engine.rig, uid);
            if (! gate.isValid())
                continue;
            const auto& source = begin.isValid() ? begin : gate;
            write (gate, keys::amount, numberAt (source, target, keys::amount),
                   ControlTarget::forGate (uid, Control::amount), stored (begin, keys::amount));
            write (gate, keys::on, onAt (flag (source, keys::on), flag (target, keys::on)),
                   ControlTarget::forGate (uid, Control::on), stored (begin, keys::on));
        }
    }
}

juce::String Scenes::targetOf (const juce::ValueTree& node, const juce::Identifier& key)
{
    using Control = ControlTarget::Control;
    const auto uid = node[keys::uid].toString();
    if (node.hasType (keys::FIELD) && (key == keys::level || key == keys::pan || key == keys::on))
        return ControlTarget::forField (uid, key == keys::level ? Control::level
                                             : key == keys::pan ? Control::pan
                                                                : Control::on)
            .id();
    if (node.hasType (keys::GATE) && (key == keys::amount || key == keys::on))
        return ControlTarget::forGate (uid, key == keys::amount ? Control::amount : Control::on).id();
    if (node.hasType (keys::RIG) && key == keys::masterLevel)
        return ControlTarget::forKind (ControlTarget::Kind::master).id();
    return {};
}

bool Scenes::crossing() const { return slot != 0 && ! writing && waitPpq < 0.0; }

void Scenes::noteChange (const juce::ValueTree& node, const juce::Identifier& key)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A change of a scene's value while a call moves the mix that the call did not make: the
    // player's (an edit, a learned control, an undo). The call leaves that value alone from here
    // on. A change made while the call still waits for its bar line is where the move starts.
    if (! crossing())
        return;
    if (const auto id = targetOf (node, key); id.isNotEmpty())
        taken.insert (id);
}

juce::var Scenes::valueBeforeCall (const juce::ValueTree& node, const juce::Identifier& key) const
{
    // The player takes over a control the call has been moving: the step of the player's change
    // also holds what the call moved, so that undoing it goes back to where the control stood at
    // the call.
    if (! crossing())
        return {};
    const auto id = targetOf (node, key);
    if (id.isEmpty() || taken.count (id) > 0)
        return {};
    const auto atCall = node.hasType (keys::RIG) ? from : firstWithUid (from, node[keys::uid].toString());
    const auto moves = node.hasType (keys::RIG) || firstWithUid (to, node[keys::uid].toString()).isValid();
    if (! atCall.isValid() || ! moves)
        return {};
    const auto before = stored (atCall, key);
    return wouldChange (node, key, before) ? before : juce::var();
}

void Scenes::call (int n) { call (n, props::sceneBars.read (engine.rig)); }

void Scenes::call (int n, double bars)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto scene = findScene (engine.rig, n);
    if (! scene.isValid())
        return;

    // An arrival setting that is not a number counts as the default, the next bar line.
    if (! std::isfinite (bars))
        bars = 0.0;
    bars = juce::jmin (bars, 10000.0);

    const auto& clock = engine.clock;
    drop();
    slot = n;
    from = capture();
    to = scene.createCopy();
    length = bars > 0.0 ? beatsPerBar * bars * (60000.0 / juce::jmax (clock.tempo.load(), 1.0)) : 0.0;
    start = now();
    if (bars >= 0.0 && clock.playing.load())
        waitPpq = std::floor (clock.position.load() / beatsPerBar) * beatsPerBar + beatsPerBar;

    if (engine.onStatus)
    {
        // Without audio no bar line comes: a call for the next one begins at once, and says so.
        juce::String detail;
        if (bars < 0.0 || (bars == 0.0 && ! engine.audioRuns()))
            detail = "  |  NOW";
        else if (bars == 0.0)
            detail = "  |  ON THE NEXT BAR";
        else
            detail = "  |  CROSSING OVER " + juce::String ((int) bars) + (bars == 1.0 ? " BAR" : " BARS");
        engine.onStatus ("SCENE " + juce::String (n) + "  |  " + scene[keys::name].toString() + detail);
    }

    tick (start);
}

void Scenes::step (bool forward)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::Array<int> stored;
    for (int n = 1; n <= 8; ++n)
        if (findScene (engine.rig, n).isValid())
            stored.add (n);
    if (stored.isEmpty())
        return;

    const auto k = stored.indexOf (last);
    if (forward)
        call (k < 0 ? stored.getFirst() : stored[(k + 1) % stored.size()]);
    else
        call (k <= 0 ? stored.getLast() : stored[k - 1]);
}

void Scenes::tick (double nowMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    advance (nowMs);
    tell();
}

void Scenes::tell()
{
    if (slot == toldSlot && last == toldLast && moved == toldMoved)
        return;
    toldSlot = slot;
    toldLast = last;
    toldMoved = moved;
    changes.announce();
}

void Scenes::advance (double nowMs)
{
    if (slot == 0)
        return;

    const auto& clock = engine.clock;
    if (waitPpq >= 0.0)
    {
        // Without audio the transport does not move: no bar line is coming, and the move
        // begins now.
        if (clock.playing.load() && engine.audioRuns() && waitPpq > clock.position.load())
            return;
        // The move begins at this tick, from the mix as it stands now: whatever changed while
        // the call waited for its bar line is where the move starts.
        waitPpq = -1.0;
        start = nowMs;
        from = capture();
    }

    if (length > 0.0)
    {
        const auto t = juce::jlimit (0.0, 1.0, (nowMs - start) / length);
        moved = t;
        if ((float) t < 1.0f)
        {
            apply (from, to, (float) t, nullptr);
            return;
        }
    }

    // Arrival: the in-between values the move wrote are put back as they were at the start, so
    // that its own step holds exactly the move from there to the scene.
    apply (from, to, 0.0f, nullptr);
    {
        // A step of its own, whatever else is being written (a controller's run that called it).
        UndoSteps::Scope arrival (engine.steps, "SCENE " + juce::String (slot), true);
        apply (from, to, 1.0f, &arrival);
    }
    last = slot;
    drop();
}

void Scenes::drop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    slot = 0;
    start = length = 0.0;
    waitPpq = -1.0;
    moved = 0.0;
    from = to = {};
    taken.clear();
}

void Scenes::name (int n, const juce::String& newName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto scene = findScene (engine.rig, n);
    if (newName.isEmpty() || ! scene.isValid())
        return;
    UndoSteps::Scope step (engine.steps, "NAME SCENE " + juce::String (n));
    step.set (scene, keys::name, newName);
}

void Scenes::clear (int n)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto scene = findScene (engine.rig, n);
    if (! scene.isValid())
        return;
    UndoSteps::Scope step (engine.steps, "CLEAR SCENE " + juce::String (n));
    step.removeChild (scene.getParent(), scene);
}

void Scenes::setArrival (double bars)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A setting of the rig, not an edit of the mix: no undo step.
    if (engine.rig.isValid())
        engine.rig.setProperty (keys::sceneBars, bars, nullptr);
}
} // namespace zuno::brenola
