/*
 * Builds the dialog for a hardware box, turns its controls back into BoxSettings, and stores them
 * through the engine. When the uid names an existing field, the constructor first copies that
 * field into stored. It then offers ports, channels and input pairs. A stored port or pair that is
 * absent now is added as the last item, marked "(NOT HERE)", and settings() maps that last item
 * back to the stored value. showHardwareDialog runs the dialog modally and passes settings() on to
 * applyHardwareSettings only when the rig still on show is the one the dialog opened on.
 */
#include "ui/views/HardwareDialog.h"

namespace zuno::brenola::ui
{
namespace
{
    const juce::String noMidi { "(NO MIDI: AUDIO ONLY)" };
    const juce::String defaultName { "MY SYNTH" };

    // Pair n names inputs 2n-1 and 2n, so pair 2 reads "INPUTS 3-4".
    juce::String pairText (int pair) { return "INPUTS " + juce::String (2 * pair - 1) + "-" + juce::String (2 * pair); }
} // namespace

double readLateness (const juce::String& text) { return props::fieldLate.fromText (text); }

HardwareDialog::HardwareDialog (Engine& engine, const juce::String& uid)
    : juce::AlertWindow (findField (engine.rig, uid).isValid() ? "BOX SETTINGS" : "A BOX ON YOUR DESK",
                         "Its MIDI goes out to a port; its sound comes back on your interface's inputs, onto the rig "
                         "like a ZUNO product.",
                         juce::MessageBoxIconType::NoIcon),
      adding (! findField (engine.rig, uid).isValid())
{
    const auto field = findField (engine.rig, uid);
    if (! adding)
    {
        stored.name = field[keys::product].toString();
        stored.port = field[keys::hwPort].toString();
        stored.channel = props::hwChannel.readInt (field);
        stored.pair = props::hwPair.readInt (field);
        stored.late = props::fieldLate.read (field);
    }

    addTextEditor ("name", adding ? defaultName : stored.name, "NAME");

    const auto outputs = engine.portLists.outputs();
    juce::StringArray ports { noMidi };
    ports.addArray (outputs);
    // A new box preselects the first output. With no outputs, outputs[0] is empty, so the index
    // becomes -1 and then 0, which is the no-MIDI item.
    const auto wanted = adding ? outputs[0] : stored.port;
    if (! adding && stored.port.isNotEmpty() && ! outputs.contains (stored.port))
    {
        missingPort = stored.port;
        ports.add (stored.port + " (NOT HERE)");
    }
    addComboBox ("port", ports, "MIDI OUT");
    const auto portIndex =
        missingPort.isNotEmpty() ? ports.size() - 1 : (wanted.isEmpty() ? -1 : ports.indexOf (wanted));
    getComboBoxComponent ("port")->setSelectedItemIndex (juce::jmax (0, portIndex), juce::dontSendNotification);

    juce::StringArray channels { "AS IT COMES" };
    for (int n = 1; n <= 16; ++n)
        channels.add ("CHANNEL " + juce::String (n));
    addComboBox ("channel", channels, "CHANNEL");
    // Item n is channel n and item 0 is "AS IT COMES", so a stored channel maps straight to its
    // index.
    getComboBoxComponent ("channel")->setSelectedItemIndex (adding ? 0 : stored.channel, juce::dontSendNotification);

    juce::StringArray pairs;
    // Fewer than two inputs still offers one pair; six inputs give pairs 1 to 3.
    const auto pairCount = juce::jmax (1, engine.getTotalNumInputChannels() / 2);
    for (int n = 1; n <= pairCount; ++n)
        pairs.add (pairText (n));
    if (! adding && stored.pair > pairCount)
    {
        missingPair = stored.pair;
        pairs.add (pairText (stored.pair) + " (NOT HERE)");
    }
    addComboBox ("pair", pairs, "ITS AUDIO IN");
    // Pairs are 1-based, so a stored pair 3 selects index 2.
    const auto pairIndex = adding ? 0 : (missingPair > 0 ? pairs.size() - 1 : stored.pair - 1);
    getComboBoxComponent ("pair")->setSelectedItemIndex (pairIndex, juce::dontSendNotification);

    lateShown = adding ? juce::String ("0") : juce::String (stored.late, 1);
    addTextEditor ("late", lateShown, "LATE (ms): how late its sound comes back");

    addButton (adding ? "ADD IT" : "KEEP", 1, juce::KeyPress (juce::KeyPress::returnKey));
    addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));
}

BoxSettings HardwareDialog::settings()
{
    BoxSettings box;
    box.name = getTextEditorContents ("name").trim().toUpperCase();

    auto* port = getComboBoxComponent ("port");
    const auto portIndex = port != nullptr ? port->getSelectedItemIndex() : -1;
    // The last item's text carries " (NOT HERE)", so the stored port text is used for it instead.
    // Index 0 (no MIDI) leaves box.port as BoxSettings holds it.
    if (missingPort.isNotEmpty() && portIndex == port->getNumItems() - 1)
        box.port = missingPort;
    else if (portIndex > 0)
        box.port = port->getItemText (portIndex);

    auto* channel = getComboBoxComponent ("channel");
    box.channel = props::hwChannel.clamp (channel != nullptr ? juce::jmax (0, channel->getSelectedItemIndex()) : 0);

    auto* pair = getComboBoxComponent ("pair");
    const auto pairIndex = pair != nullptr ? pair->getSelectedItemIndex() : -1;
    if (missingPair > 0 && pairIndex == pair->getNumItems() - 1)
        box.pair = missingPair;
    else
        box.pair = props::hwPair.clamp (juce::jmax (0, pairIndex) + 1);

    const auto late = getTextEditorContents ("late");
    // lateShown keeps one decimal, so text left as shown keeps the stored value. For example, a
    // stored 12.34 shows as "12.3" and would otherwise come back as 12.3.
    box.late = ! adding && late == lateShown ? stored.late : readLateness (late);
    return box;
}

void applyHardwareSettings (Engine& engine, const juce::String& uid, bool adding, const BoxSettings& box,
                            const Say& say)
{
    if (! adding)
        return engine.setBox (uid, box);

    auto named = box;
    // A blank name gets the default name, both for the new box and for the message below.
    if (named.name.isEmpty())
        named.name = defaultName;
    engine.addBox (named);
    tell (say, "HARDWARE  |  " + named.name
                   + "  |  DIG MIDI INTO IT FROM A KEYBOARD, FEVA OR A SEQUENCER; ITS SOUND COMES BACK ON "
                   + pairText (box.pair));
}

void showHardwareDialog (Engine& engine, const juce::String& uid, Say say)
{
    // What was set is for the rig the dialog opened on, a box of the same uid in another rig too.
    auto* dialog = new HardwareDialog (engine, uid);
    dialog->enterModalState (
        true,
        juce::ModalCallbackFunction::create ([&engine, uid,
                                              safe = juce::Component::SafePointer<HardwareDialog> (dialog),
                                              say = std::move (say), opened = engine.rigOnShow()] (int result) {
            // Only result 1 (KEEP or ADD IT) stores anything. If the dialog has already been
            // deleted, nothing is read from it.
            if (result != 1 || safe == nullptr)
                return;
            // opened is the rig on show when the dialog opened. If another rig has come in since,
            // nothing is stored.
            if (engine.rigOnShow() != opened)
                return tell (say, safe->adding
                                      ? "NOT ADDED  |  ANOTHER RIG CAME IN WHILE THE BOX WAS SET UP: ADD IT AGAIN"
                                      : "NOT KEPT  |  ANOTHER RIG CAME IN WHILE THE BOX WAS SET UP: SET IT UP AGAIN");
            applyHardwareSettings (engine, uid, safe->adding, safe->settings(), say);
        }),
        true);
}
} // namespace zuno::brenola::ui
