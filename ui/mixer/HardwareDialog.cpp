/*
 * Adds or edits a hardware field, a box whose MIDI goes out to a port and whose sound comes back
 * on an input pair. makeHardwareDialog fills an alert window from the rig or from defaults,
 * readHardwareDialog turns its choices back into clamped BoxSettings, and applyHardwareSettings
 * writes them: either a new field with a gate to the main out, under one compound step, or the
 * existing field's properties. showHardwareDialog runs the three in that order, deciding once,
 * before the dialog opens, whether it is adding.
 */
#include "ui/mixer/HardwareDialog.h"

#include "engine/CompoundStep.h"

namespace zuno::brenola::ui
{
namespace
{
    // Item 0 of the port list; readHardwareDialog takes index 0 as no port.
    const juce::String noMidi { "(NO MIDI: AUDIO ONLY)" };
    const juce::String defaultName { "MY SYNTH" };

    // Pairs are 1-based: pair 2 reads INPUTS 3-4.
    juce::String pairText (int pair) { return "INPUTS " + juce::String (2 * pair - 1) + "-" + juce::String (2 * pair); }
} // namespace

std::unique_ptr<juce::AlertWindow> makeHardwareDialog (Engine& engine, const juce::String& uid)
{
    const auto field = findField (engine.rig, uid);
    // A uid with no field in the rig means adding; the title, defaults and button label follow
    // from that.
    const auto editing = field.isValid();

    auto dialog = std::make_unique<juce::AlertWindow> (
        editing ? "BOX SETTINGS" : "A BOX ON YOUR DESK",
        "Its MIDI goes out to a port; its sound comes back on your interface's inputs, onto the rig like a ZUNO product.",
        juce::MessageBoxIconType::NoIcon);

    dialog->addTextEditor ("name", editing ? field[keys::product].toString() : defaultName, "NAME");

    const auto outputs = engine.ports.outputs();
    juce::StringArray ports { noMidi };
    ports.addArray (outputs);
    dialog->addComboBox ("port", ports, "MIDI OUT");
    // Adding preselects the first MIDI output, or nothing when there is none; an empty or unknown
    // port falls to index 0, the no-MIDI item.
    const auto wanted = editing ? field[keys::hwPort].toString() : outputs[0];
    const auto portIndex = wanted.isEmpty() ? -1 : ports.indexOf (wanted);
    dialog->getComboBoxComponent ("port")->setSelectedItemIndex (juce::jmax (0, portIndex), juce::dontSendNotification);

    juce::StringArray channels { "AS IT COMES" };
    for (int n = 1; n <= 16; ++n)
        channels.add ("CHANNEL " + juce::String (n));
    dialog->addComboBox ("channel", channels, "CHANNEL");
    // The stored channel is used as the index directly: 0 is AS IT COMES and n is CHANNEL n.
    dialog->getComboBoxComponent ("channel")->setSelectedItemIndex (editing ? props::hwChannel.readInt (field) : 0,
                                                                    juce::dontSendNotification);

    juce::StringArray pairs;
    // One pair per two inputs, at least one: 6 inputs give three pairs, while 1 or 0 give INPUTS
    // 1-2 alone.
    const auto pairCount = juce::jmax (1, engine.getTotalNumInputChannels() / 2);
    for (int n = 1; n <= pairCount; ++n)
        pairs.add (pairText (n));
    dialog->addComboBox ("pair", pairs, "ITS AUDIO IN");
    // The stored pair is 1-based and is clamped into the list, so a pair beyond this interface's
    // inputs shows as its last pair.
    const auto pair = editing ? juce::jlimit (0, pairCount - 1, props::hwPair.readInt (field) - 1) : 0;
    dialog->getComboBoxComponent ("pair")->setSelectedItemIndex (pair, juce::dontSendNotification);

    dialog->addTextEditor ("late", editing ? juce::String (props::fieldLate.read (field), 1) : juce::String ("0"),
                           "LATE (ms): how late its sound comes back");

    // showHardwareDialog's callback applies the settings only on result 1.
    dialog->addButton (editing ? "KEEP" : "ADD IT", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return dialog;
}

BoxSettings readHardwareDialog (juce::AlertWindow& dialog)
{
    BoxSettings box;
    box.name = dialog.getTextEditorContents ("name").trim().toUpperCase();

    auto* port = dialog.getComboBoxComponent ("port");
    // Index 0 is the no-MIDI item, which leaves the port empty.
    if (port != nullptr && port->getSelectedItemIndex() > 0)
        box.port = port->getText();

    auto* channel = dialog.getComboBoxComponent ("channel");
    box.channel = props::hwChannel.clamp (channel != nullptr ? juce::jmax (0, channel->getSelectedItemIndex()) : 0);

    auto* pair = dialog.getComboBoxComponent ("pair");
    // The list index is 0-based and the stored pair is 1-based.
    box.pair = props::hwPair.clamp (pair != nullptr ? juce::jmax (0, pair->getSelectedItemIndex()) + 1 : 1);

    const auto late = dialog.getTextEditorContents ("late").getDoubleValue();
    // Text that is not a number reads as 0, and a value that is not finite also becomes 0 before
    // the clamp.
    box.late = props::fieldLate.clamp (std::isfinite (late) ? late : 0.0);
    return box;
}

void applyHardwareSettings (Engine& engine, const juce::String& uid, bool adding, const BoxSettings& box,
                            const Say& say)
{
    if (adding)
    {
        // An empty name falls back to MY SYNTH, for the undo step's name and the field alike.
        const auto name = box.name.isNotEmpty() ? box.name : defaultName;
        // The step object lives until the return below, spanning the append, the gate and the port
        // switch.
        const CompoundStep step (engine.stepDepth, engine.undo, "ADD " + name + " (HARDWARE)");

        const auto newUid = brenola::newUid();
        // Properties are set without the undo manager while the tree is detached; appending it
        // with the undo manager records the whole field at once.
        juce::ValueTree field (keys::FIELD);
        field.setProperty (keys::uid, newUid, nullptr);
        field.setProperty (keys::product, name, nullptr);
        field.setProperty (keys::format, juce::String(), nullptr);
        field.setProperty (keys::kind, hardwareKind, nullptr);
        field.setProperty (keys::on, true, nullptr);
        field.setProperty (keys::level, 1.0, nullptr);
        field.setProperty (keys::hwPort, box.port, nullptr);
        field.setProperty (keys::hwChannel, box.channel, nullptr);
        field.setProperty (keys::hwPair, box.pair, nullptr);
        field.setProperty (keys::late, box.late, nullptr);
        engine.rig.getChildWithName (keys::FIELDS).appendChild (field, &engine.undo);

        // The new box is wired straight to the main output.
        engine.digGate (GateKind::audio, "field:" + newUid, mainOut);
        // The chosen MIDI port is switched on only if the rig has it off.
        if (box.port.isNotEmpty() && ! portOn (engine.rig, "out", box.port))
            engine.setPortOn ("out", box.port, true);

        tell (say, "HARDWARE  |  " + name
                       + "  |  DIG MIDI INTO IT FROM A KEYBOARD, FEVA OR A SEQUENCER; ITS SOUND COMES BACK ON "
                       + pairText (box.pair));
        return;
    }

    auto field = findField (engine.rig, uid);
    // A field removed while the dialog was open leaves nothing to edit.
    if (! field.isValid())
        return;
    CompoundStep::beginUnlessNested (engine.stepDepth, engine.undo, box.name + " (HARDWARE)");
    // Here the properties go through the undo manager, as the field already sits in the rig.
    field.setProperty (keys::product, box.name, &engine.undo);
    field.setProperty (keys::hwPort, box.port, &engine.undo);
    field.setProperty (keys::hwChannel, box.channel, &engine.undo);
    field.setProperty (keys::hwPair, box.pair, &engine.undo);
    field.setProperty (keys::late, box.late, &engine.undo);
}

void showHardwareDialog (Engine& engine, const juce::String& uid, Say say)
{
    // Whether it is adding is decided here, when the dialog opens, and passed on unchanged to the
    // callback.
    const auto adding = ! findField (engine.rig, uid).isValid();
    // The dialog is released to the modal system; the final true asks the framework to delete it
    // when it is dismissed.
    auto* dialog = makeHardwareDialog (engine, uid).release();
    dialog->enterModalState (
        true, juce::ModalCallbackFunction::create ([&engine, uid, adding, dialog, say = std::move (say)] (int result) {
            if (result == 1)
                applyHardwareSettings (engine, uid, adding, readHardwareDialog (*dialog), say);
        }),
        true);
}
} // namespace zuno::brenola::ui
