/*
 * Builds the engine fixture: four fake product specs are registered with the maker, then the
 * Engine is made over that maker and the fake port hub. The helpers then work on the engine's rig
 * tree directly: addField and addGate append children under FIELDS and GATES with no undo manager,
 * settle flushes pending rebuilds, and render runs blocks. A test calls prepare before render so
 * the engine has a rate and block size.
 */
#include "engine/EngineFixture.h"

namespace zuno::brenola::test
{
EngineFixture::EngineFixture()
{
    // The specs are added before the Engine is constructed over the maker.
    maker.add (instrument ("ZUNO RUMA"));
    maker.add (instrument ("ZUNO VELDAN", 0.5f));
    maker.add (effect ("ZUNO SIVO"));
    maker.add (midiProduct ("ZUNO FEVA"));
    engine = std::make_unique<Engine> (maker, hub);
}

// An instrument has no inputs and a stereo output that plays a constant value, 0.25 unless given,
// so RUMA and VELDAN produce different levels; its two parameters start at 0.5.
FakeSpec EngineFixture::instrument (const juce::String& name, float constant)
{
    FakeSpec s;
    s.name = name;
    s.kind = "INSTRUMENT";
    s.ins = 0;
    s.outs = 2;
    s.sound = FakeSpec::Sound::constant;
    s.constant = constant;
    s.parameters = { "Tone", "Decay" };
    s.parameterDefault = 0.5f;
    return s;
}

// Only name, kind and one parameter are set; ports and sound keep the FakeSpec defaults.
FakeSpec EngineFixture::effect (const juce::String& name)
{
    FakeSpec s;
    s.name = name;
    s.kind = "EFFECT";
    s.parameters = { "Mix" };
    return s;
}

// A MIDI-only product: no audio ports and a silent sound.
FakeSpec EngineFixture::midiProduct (const juce::String& name)
{
    FakeSpec s;
    s.name = name;
    s.kind = "MIDI";
    s.ins = s.outs = 0;
    s.sound = FakeSpec::Sound::silence;
    s.parameters = { "Rate" };
    return s;
}

void EngineFixture::prepare (double rate, int block)
{
    // Two input and two output channels are declared before prepareToPlay uses the rate and block
    // size.
    engine->setPlayConfigDetails (2, 2, rate, block);
    engine->prepareToPlay (rate, block);
}

void EngineFixture::settle() { engine->handleUpdateNowIfNeeded(); }

juce::AudioBuffer<float> EngineFixture::render (int blocks, int length)
{
    // Settling first makes tree edits made since the last call take effect before the first block.
    settle();
    // A length of zero or less means the engine's prepared block size.
    juce::AudioBuffer<float> buffer (2, length > 0 ? length : engine->blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks; ++i)
    {
        // Clearing before each block means the returned buffer holds only the last block's output;
        // the MIDI buffer stays empty, so MIDI reaches the engine only through the hub.
        buffer.clear();
        engine->processBlock (buffer, midi);
    }
    return buffer;
}

juce::String EngineFixture::addField (const juce::String& product, const juce::String& kind)
{
    const auto uid = newUid();
    juce::ValueTree f (keys::FIELD);
    f.setProperty (keys::uid, uid, nullptr);
    f.setProperty (keys::product, product, nullptr);
    // Hardware fields get an empty format; every other kind is marked VST3.
    f.setProperty (keys::format, kind == hardwareKind ? juce::String() : juce::String ("VST3"), nullptr);
    f.setProperty (keys::kind, kind, nullptr);
    f.setProperty (keys::on, true, nullptr);
    f.setProperty (keys::level, 1.0, nullptr);
    engine->rig.getChildWithName (keys::FIELDS).appendChild (f, nullptr);
    return uid;
}

juce::String EngineFixture::addGate (const juce::String& kind, const juce::String& src, const juce::String& dst,
                                     double amount)
{
    const auto uid = newUid();
    juce::ValueTree g (keys::GATE);
    g.setProperty (keys::uid, uid, nullptr);
    g.setProperty (keys::kind, kind, nullptr);
    g.setProperty (keys::src, src, nullptr);
    g.setProperty (keys::dst, dst, nullptr);
    g.setProperty (keys::on, true, nullptr);
    g.setProperty (keys::amount, amount, nullptr);
    engine->rig.getChildWithName (keys::GATES).appendChild (g, nullptr);
    return uid;
}

FakeProduct* EngineFixture::productOf (const juce::String& uid)
{
    auto* node = engine->fieldNode (uid);
    // Null when no node has this uid or its instance is not a FakeProduct.
    return node != nullptr ? dynamic_cast<FakeProduct*> (node->instance.get()) : nullptr;
}
} // namespace zuno::brenola::test
