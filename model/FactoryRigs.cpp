/*
 * Builds the factory rigs as ValueTrees. buildRig makes the rig tree and sets its tempo, then acts
 * in a fixed order: one field per FieldRow through addField, then one gate per GateRow through
 * addGate, then an optional return through markReturn. Gates name fields by their position in the
 * row list, and addField hands back each field's uid, so gates can only be added once every field
 * exists. rigs() builds the list once and returns the same vector on every call.
 */
#include "model/FactoryRigs.h"

#include "model/RigModel.h"

namespace zuno::brenola::factory
{
namespace
{
    struct FieldRow
    {
        const char* product;
        // A reference, not a copy, so the string it names must still be alive when buildRig reads
        // the row.
        const juce::String& fallbackKind;
        float level;
    };

    // A gate between two of the rig's fields (0 = A, 1 = B, ...) or fixed endpoints; a field
    // index of -1 means the endpoint text is used as it stands.
    struct GateRow
    {
        const juce::String& kind;
        int srcField;
        const char* src;
        int dstField;
        const char* dst;
        float amount;
    };

    // returnField is an index into fields, or -1 when no field is the return.
    juce::ValueTree buildRig (const Maker& maker, const juce::String& name, double tempo,
                              std::initializer_list<FieldRow> fields, std::initializer_list<GateRow> gates,
                              int returnField)
    {
        auto rig = makeRig (name);
        rig.setProperty (keys::tempo, tempo, nullptr);

        // uids[i] is the uid of the i-th field row, which lets a gate say A (0) or B (1) instead
        // of a uid.
        juce::StringArray uids;
        for (const auto& f : fields)
        {
            juce::String uid;
            addField (maker, rig, uid, f.product, f.fallbackKind, f.level);
            uids.add (uid);
        }

        // In AGUA PRIMERA, field 1 gives endpoints::field of SIVO's new uid, while field -1 with
        // "out:1" gives that text unchanged. StringArray's operator[] returns an empty string for
        // an index past the end.
        auto endpoint = [&uids] (int field, const char* fixed) {
            return field >= 0 ? endpoints::field (uids[field]) : juce::String (fixed);
        };
        // Gates come after every field, so a gate may point at a field whose row comes after its
        // source's.
        for (const auto& g : gates)
            addGate (rig, g.kind, endpoint (g.srcField, g.src), endpoint (g.dstField, g.dst), g.amount);

        if (returnField >= 0)
            markReturn (rig, uids[returnField]);

        return rig;
    }

    // Row indices for the gate and return columns. none is the -1 that picks a fixed endpoint or
    // no return.
    constexpr int A = 0, B = 1, C = 2, D = 3, none = -1;
    constexpr const char* out = "out:1";
    constexpr const char* every = "midiin:all";

    // Each Rig's product list names the same products as its field rows, in the same order, so a
    // caller can see what a rig needs without building it. The lambdas capture nothing and take
    // the maker when called, so each build makes its fields afresh.
    std::vector<Rig> makeRigs()
    {
        std::vector<Rig> list;

        // VELDAN (A) goes to out:1 and, at 0.35, into SIVO (B). SIVO also goes to out:1 and is the
        // return.
        list.push_back ({ "AGUA PRIMERA",
                          "VELDAN PLAYS STRAIGHT OUT, AND ABOUT A THIRD OF IT IS SENT UP INTO SIVO",
                          { "ZUNO VELDAN", "ZUNO SIVO" },
                          [] (const Maker& maker) {
                              return buildRig (
                                  maker, "AGUA PRIMERA", 112.0,
                                  { { "ZUNO VELDAN", instrumentKind, 0.6f }, { "ZUNO SIVO", effectKind, 1.0f } },
                                  { { audioKind, A, nullptr, none, out, 1.0f },
                                    { audioKind, A, nullptr, B, nullptr, 0.35f },
                                    { audioKind, B, nullptr, none, out, 1.0f } },
                                  B);
                          } });

        list.push_back ({ "CAMPANARIO",
                          "YOUR KEYBOARD RINGS FEVA'S BELLS, THE BELLS PLAY RUMA, AND RUMA RUNS DOWN THROUGH QUINTARO",
                          { "ZUNO FEVA", "ZUNO RUMA", "ZUNO QUINTARO" },
                          [] (const Maker& maker) {
                              // MIDI from every reaches FEVA, FEVA drives RUMA by a second midi
                              // gate, and RUMA's audio runs through QUINTARO to out:1. No field is
                              // a return.
                              return buildRig (maker, "CAMPANARIO", 96.0,
                                               { { "ZUNO FEVA", midiProductKind, 1.0f },
                                                 { "ZUNO RUMA", instrumentKind, 1.0f },
                                                 { "ZUNO QUINTARO", effectKind, 1.0f } },
                                               { { midiKind, none, every, A, nullptr, 1.0f },
                                                 { midiKind, A, nullptr, B, nullptr, 1.0f },
                                                 { audioKind, B, nullptr, C, nullptr, 1.0f },
                                                 { audioKind, C, nullptr, none, out, 1.0f } },
                                               none);
                          } });

        list.push_back ({ "EL RIO",
                          "WHATEVER COMES IN ON INPUTS 1-2 (A SYNTH, A MICROPHONE, A BOX) GOES INTO SIVO",
                          { "ZUNO SIVO" },
                          [] (const Maker& maker) {
                              return buildRig (maker, "EL RIO", 120.0, { { "ZUNO SIVO", effectKind, 1.0f } },
                                               { { audioKind, none, "in:1", A, nullptr, 1.0f },
                                                 { audioKind, A, nullptr, none, out, 1.0f } },
                                               none);
                          } });

        list.push_back ({ "NOCHE LARGA",
                          "TOMRIX'S TONES RUN THROUGH SIVO AND QUINTARO, WITH SOLVIN AT THE END OF THE DITCH",
                          { "ZUNO TOMRIX", "ZUNO SIVO", "ZUNO QUINTARO", "ZUNO SOLVIN" },
                          [] (const Maker& maker) {
                              return buildRig (maker, "NOCHE LARGA", 72.0,
                                               { { "ZUNO TOMRIX", instrumentKind, 1.0f },
                                                 { "ZUNO SIVO", effectKind, 1.0f },
                                                 { "ZUNO QUINTARO", effectKind, 1.0f },
                                                 { "ZUNO SOLVIN", effectKind, 1.0f } },
                                               { { midiKind, none, every, A, nullptr, 1.0f },
                                                 { audioKind, A, nullptr, B, nullptr, 1.0f },
                                                 { audioKind, B, nullptr, C, nullptr, 1.0f },
                                                 { audioKind, C, nullptr, D, nullptr, 1.0f },
                                                 { audioKind, D, nullptr, none, out, 1.0f } },
                                               none);
                          } });

        list.push_back (
            { "DOS BUEYES",
              "A DRUM MACHINE AND A SYNTH ON ONE CLOCK: SWITCH CLOCK ON FOR A MIDI OUTPUT AND YOUR BOXES WALK WITH THEM",
              { "ZUNO VELDAN", "ZUNO RUMA" },
              [] (const Maker& maker) {
                  // VELDAN and RUMA each reach out:1 on their own. Only RUMA (B) gets the every
                  // MIDI input.
                  return buildRig (maker, "DOS BUEYES", 124.0,
                                   { { "ZUNO VELDAN", instrumentKind, 0.6f }, { "ZUNO RUMA", instrumentKind, 0.6f } },
                                   { { audioKind, A, nullptr, none, out, 1.0f },
                                     { midiKind, none, every, B, nullptr, 1.0f },
                                     { audioKind, B, nullptr, none, out, 1.0f } },
                                   none);
              } });

        list.push_back ({ "TIERRA Y SAL",
                          "VELDAN BROKEN UP BY KOLMER, WITH A LITTLE OF IT LEFT TO RING IN SIVO",
                          { "ZUNO VELDAN", "ZUNO KOLMER", "ZUNO SIVO" },
                          [] (const Maker& maker) {
                              // VELDAN feeds KOLMER at full amount. KOLMER goes to out:1 and, at
                              // 0.25, into SIVO, which is the return.
                              return buildRig (maker, "TIERRA Y SAL", 128.0,
                                               { { "ZUNO VELDAN", instrumentKind, 0.6f },
                                                 { "ZUNO KOLMER", effectKind, 1.0f },
                                                 { "ZUNO SIVO", effectKind, 1.0f } },
                                               { { audioKind, A, nullptr, B, nullptr, 1.0f },
                                                 { audioKind, B, nullptr, none, out, 1.0f },
                                                 { audioKind, B, nullptr, C, nullptr, 0.25f },
                                                 { audioKind, C, nullptr, none, out, 1.0f } },
                                               C);
                          } });

        return list;
    }
} // namespace

const std::vector<Rig>& rigs()
{
    // A function-local static: it is built on the first call only (the language makes that
    // thread-safe) and lives until the program ends, so the returned reference stays valid.
    static const std::vector<Rig> list = makeRigs();
    return list;
}

void addField (const Maker& maker, juce::ValueTree& rig, juce::String& uid, const juce::String& product,
               const juce::String& fallbackKind, float level)
{
    Maker::Entry entry;
    // When the catalog finds the product, its entry gives the format and kind. Otherwise the field
    // gets "VST3" and the caller's fallback kind.
    const bool found = maker.find (product, "VST3", entry);

    const auto field =
        makeField (product, found ? entry.format : juce::String ("VST3"), found ? entry.kind : fallbackKind, level);
    // The uid is read back from the new field, so the caller gets whatever uid makeField assigned.
    uid = field[keys::uid].toString();
    // The rig must already hold a FIELDS child. Appending keeps the fields in the order of the
    // calls.
    rig.getChildWithName (keys::FIELDS).appendChild (field, nullptr);
}

void addGate (juce::ValueTree& rig, const juce::String& kind, const juce::String& src, const juce::String& dst,
              float amount)
{
    rig.getChildWithName (keys::GATES).appendChild (makeGate (gateKindOf (kind), src, dst, amount), nullptr);
}

void markReturn (juce::ValueTree& rig, const juce::String& uid)
{
    // Stops at the first field with that uid, so at most one field is marked here. ret on other
    // fields is left as it is.
    for (auto field : rig.getChildWithName (keys::FIELDS))
        if (field[keys::uid].toString() == uid)
        {
            field.setProperty (keys::ret, true, nullptr);
            return;
        }
}
} // namespace zuno::brenola::factory
