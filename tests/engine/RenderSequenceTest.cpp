#include "engine/EngineFixture.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// Each new render sequence the audio thread takes up allocates in its first block (the graph's
// own output buffer); blocks after that allocate nothing.
long allocationsIn (Engine& engine, int blocks)
{
    juce::AudioBuffer<float> buffer (2, engine.blockSize);
    juce::MidiBuffer midi;
    AllocationCounter counter;
    for (int i = 0; i < blocks; ++i)
    {
        buffer.clear();
        engine.processBlock (buffer, midi);
    }
    return counter.count();
}
} // namespace

using RenderSequence = EngineFixture;

// A preparation and each structural edit build the graph's render sequence once: once the audio
// has taken it up, the message loop's next turn brings the audio thread no other one.
TEST_F (RenderSequence, IsBuiltOncePerPreparationAndPerEdit)
{
    prepare();
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto sivo = addField ("ZUNO SIVO", effectKind);
    addGate (audioKind, "field:" + ruma, "field:" + sivo);
    addGate (audioKind, "field:" + sivo, mainOut);
    settle();

    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    juce::String dug;
    const Case cases[] = {
        { "prepared again", [&] { prepare (44100.0, 256); } },
        { "a gate dug", [&] { dug = addGate (audioKind, "field:" + ruma, mainOut); } },
        { "a gate filled in", [&] { engine->rig.getChildWithName (keys::GATES).removeChild (gate (dug), nullptr); } },
        { "a field added", [&] { addField ("ZUNO VELDAN", instrumentKind); } },
        { "a field removed", [&] { engine->rig.getChildWithName (keys::FIELDS).removeChild (field (sivo), nullptr); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change();
        settle();
        allocationsIn (*engine, 2); // the new sequence taken up
        pumpMessages();
        EXPECT_EQ (allocationsIn (*engine, 4), 0);
        EXPECT_FALSE (engine->isUpdatePending());
    }
}
