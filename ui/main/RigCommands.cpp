#include "ui/main/MainComponent.h"

#include "model/FactoryRigs.h"
#include "model/Folders.h"
#include "model/GivenPath.h"
#include "model/RigFile.h"
#include "model/WholeFile.h"
#include "ui/look/OnRig.h"
#include "ui/main/OutsideProgram.h"
#include "ui/mixer/MixerView.h"
#include "ui/views/DitchView.h"
#include "ui/views/GatesView.h"
#include "ui/views/RiverView.h"

// The rig file commands and the rig menu: saving, opening, naming and finding rigs.
namespace zuno::brenola
{
namespace
{
    const juce::String rigPattern { "*" + rigExtension };

    juce::String shownPath (const TakenPath& taken)
    {
        return frameworkCanHold (taken.path) ? textOfBytes (taken.path) : juce::String ("?");
    }

    enum RigItem
    {
        newRigItem = 1,
        openItem = 2,
        saveItem = 3,
        saveAsItem = 4,
        renameItem = 5,
        showRigsItem = 6,
        showTakesItem = 8,
        noRigsItem = -1,
        firstFactoryItem = 100,
        firstRigFileItem = 1000
    };
} // namespace

juce::String MainComponent::proposedRigFileName (const juce::String& rigName)
{
    // Within what the disk takes for a name in bytes, the extension included.
    const auto name = cutToBytes (juce::File::createLegalFileName (rigName.toUpperCase()),
                                  longestNameIn (rigsFolder()) - (int) rigExtension.getNumBytesAsUTF8())
                          .trim();
    return (name.isNotEmpty() && name != "." && name != ".." ? name : juce::String ("NEW RIG")) + rigExtension;
}

juce::String MainComponent::rigNameFromFile (const juce::File& file)
{
    // A file called just ".brenola" is hidden and has, to the framework, no extension at all.
    auto name = file.getFileName();
    if (name.endsWithIgnoreCase (rigExtension))
        name = name.dropLastCharacters (rigExtension.length());
    else
        name = file.getFileNameWithoutExtension();
    name = name.toUpperCase().trim();
    return name.isNotEmpty() ? name : juce::String ("NEW RIG");
}

juce::Array<juce::File> MainComponent::myRigs()
{
    auto files = rigsFolder().findChildFiles (juce::File::findFiles, false, rigPattern);
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileName().compareIgnoreCase (b.getFileName()) < 0;
    });
    return files;
}

void MainComponent::rebuildViews()
{
    if (ditch != nullptr)
        ditch->rebuild();
    if (gates != nullptr)
        gates->rebuild();
    if (river != nullptr)
        river->rebuild();
    if (mixer != nullptr)
        mixer->rebuild();
    refreshHeader();
}

//==================================================================================================
void MainComponent::saveRig (bool saveAs)
{
    if (! saveAs && engine.rigFile.getFullPathName().isNotEmpty())
        return saveRigTo (engine.rigFile);

    const auto folder = rigsFolder();
    folder.createDirectory();
    const auto proposed = folder.getChildFile (proposedRigFileName (engine.rig[keys::name].toString()));

    // The dialog may be another program, with this window live behind it: what it chooses is
    // for the rig that asked.
    chooser = std::make_unique<juce::FileChooser> ("SAVE THE RIG", proposed, rigPattern);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [safe = juce::Component::SafePointer<MainComponent> (this), asking = rigOnShow(),
                           folder] (const juce::FileChooser& c) {
                              const auto answer = c.getResult().getFullPathName();
                              if (safe == nullptr || answer.isEmpty())
                                  return;
                              // Taken as every path the user gives is; one that is not absolute (the
                              // framework's own dialog leaves a name that begins with "~" so) counts
                              // from the folder the dialog opened in.
                              const auto chosen = takePath (answer, folder);
                              if (chosen.usable())
                                  safe->saveRigTo (chosen.file, asking);
                              else
                                  safe->setStatus ("COULD NOT SAVE  |  " + chosen.problem.toUpperCase() + "  |  "
                                                   + shownPath (chosen));
                          });
}

RigOnShow MainComponent::rigOnShow() const { return engine.rigOnShow(); }

void MainComponent::saveRigTo (const juce::File& chosen) { saveRigTo (chosen, rigOnShow()); }

void MainComponent::saveRigTo (const juce::File& chosen, const RigOnShow& asking)
{
    // A name with the rig extension in any letter case is a rig file's name as it stands (a rig
    // handed over as UP.BRENOLA saves into UP.BRENOLA); any other gets the extension.
    const auto file = chosen.hasFileExtension (rigExtension) ? chosen : chosen.withFileExtension (rigExtension);

    // The dialog asked about the name as it was chosen; an existing file that the extension
    // leads to instead is never replaced without asking too, whichever rig it holds.
    if (file != chosen && file.exists())
    {
        auto* ask =
            new juce::AlertWindow ("REPLACE " + file.getFileName().toUpperCase() + "?",
                                   file.getFullPathName() + " is there already.", juce::MessageBoxIconType::NoIcon);
        ask->addButton ("REPLACE", 1, juce::KeyPress (juce::KeyPress::returnKey));
        ask->addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        ask->enterModalState (
            true,
            juce::ModalCallbackFunction::create (
                [safe = juce::Component::SafePointer<MainComponent> (this), file, asking] (int result) {
                    if (safe != nullptr && result == 1)
                        safe->writeRig (file, asking);
                }),
            true);
        return;
    }
    writeRig (file, asking);
}

void MainComponent::writeRig (const juce::File& file, const RigOnShow& asking)
{
    // A rig opened while the question was open is not written under a name chosen for another.
    if (rigOnShow() != asking)
    {
        setStatus ("NOT SAVED  |  ANOTHER RIG CAME IN WHILE THE NAME WAS CHOSEN: SAVE IT AGAIN");
        return;
    }

    engine.adoptRigName (rigNameFromFile (file));

    juce::String reason;
    if (engine.writeRigFile (file, &reason))
        setStatus ("SAVED  |  " + rigNameFromFile (file) + "  |  EVERY PRODUCT WITH ITS SOUND");
    else if (reason == RigFile::tooBig)
        setStatus ("COULD NOT SAVE  |  " + RigFile::tooBig + ": ITS PRODUCTS HOLD TOO MUCH  |  "
                   + file.getFullPathName());
    else if (const auto left = leftBehindIn (reason); left.isNotEmpty())
        setStatus ("COULD NOT SAVE  |  " + file.getFullPathName() + "  |  LEFT BEHIND: " + left);
    else
        setStatus ("COULD NOT SAVE  |  " + file.getFullPathName());
    refreshHeader();
}

void MainComponent::openRigFile (const juce::File& file)
{
    juce::String error;
    if (engine.readRigFile (file, error))
        setStatus ("RIG  |  " + file.getFileNameWithoutExtension().toUpperCase() + "  |  OPENED (UNDO TAKES IT BACK)");
    else
        setStatus ("RIG  |  " + file.getFileName() + "  |  " + error);
    rebuildViews();
}

//==================================================================================================
juce::PopupMenu MainComponent::rigMenu (const juce::Array<juce::File>& rigFiles) const
{
    juce::PopupMenu factory;
    const auto& rigs = factory::rigs();
    for (int i = 0; i < (int) rigs.size(); ++i)
    {
        const auto& rig = rigs[(size_t) i];
        auto complete = true;
        Maker::Entry entry;
        for (const auto& product : rig.products)
            if (! engine.maker.find (product, "VST3", entry))
            {
                complete = false;
                break;
            }
        factory.addItem (firstFactoryItem + i, rig.name + (complete ? "" : "   (NOT EVERY PRODUCT IS HERE)"));
    }

    juce::PopupMenu mine;
    for (int i = 0; i < rigFiles.size(); ++i)
        mine.addItem (firstRigFileItem + i, rigFiles[i].getFileNameWithoutExtension().toUpperCase());
    if (rigFiles.isEmpty())
        mine.addItem (noRigsItem, "(NONE YET: SAVE ONE)", false);

    juce::PopupMenu menu;
    menu.addSectionHeader ("THE RIG");
    menu.addSubMenu ("FACTORY RIGS", factory);
    menu.addSubMenu ("MY RIGS", mine);
    menu.addSeparator();
    menu.addItem (newRigItem, "NEW RIG (EMPTY)");
    menu.addItem (openItem, "OPEN...  (cmd-O)");
    menu.addItem (saveItem, "SAVE  (cmd-S)");
    menu.addItem (saveAsItem, "SAVE AS...  (cmd-shift-S)");
    menu.addItem (renameItem, "RENAME...");
    menu.addItem (showRigsItem, "SHOW MY RIGS FOLDER");
    menu.addItem (showTakesItem, "SHOW MY TAKES (WHAT REC RECORDED)");
    return menu;
}

void MainComponent::showRigMenu()
{
    const auto rigFiles = myRigs();
    ui::showMenuOnRig (engine, rigMenu (rigFiles), juce::PopupMenu::Options().withTargetComponent (&rigKey),
                       [safe = juce::Component::SafePointer<MainComponent> (this), rigFiles] (int result) {
                           if (safe != nullptr)
                               safe->chooseFromRigMenu (result, rigFiles);
                       });
}

void MainComponent::chooseFromRigMenu (int result, const juce::Array<juce::File>& rigFiles)
{
    const auto& rigs = factory::rigs();
    if (result >= firstFactoryItem && result < firstFactoryItem + (int) rigs.size())
    {
        const auto& rig = rigs[(size_t) (result - firstFactoryItem)];
        engine.loadRig (rig.build (engine.maker), "RIG " + rig.name);
        setStatus ("RIG  |  " + rig.name + "  |  " + rig.description);
        return rebuildViews();
    }
    if (result >= firstRigFileItem && result < firstRigFileItem + rigFiles.size())
        return openRigFile (rigFiles[result - firstRigFileItem]);

    switch (result)
    {
        case newRigItem:
            engine.loadRig (makeRig ("NEW RIG"), "NEW RIG");
            setStatus ("NEW RIG  |  AN EMPTY DITCH: + ADD A PRODUCT");
            rebuildViews();
            break;
        case openItem:
            chooser = std::make_unique<juce::FileChooser> ("OPEN A RIG", rigsFolder(), rigPattern);
            chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [safe = juce::Component::SafePointer<MainComponent> (this),
                                   folder = rigsFolder()] (const juce::FileChooser& c) {
                                      const auto answer = c.getResult().getFullPathName();
                                      if (safe == nullptr || answer.isEmpty())
                                          return;
                                      const auto chosen = takePath (answer, folder); // as on saving
                                      if (chosen.usable() && chosen.file.existsAsFile())
                                          safe->openRigFile (chosen.file);
                                  });
            break;
        case saveItem: saveRig (false); break;
        case saveAsItem: saveRig (true); break;
        case renameItem: showRenameDialog(); break;
        case showRigsItem: revealFolder (rigsFolder()); break;
        case showTakesItem:
        {
            const auto& lastTake = engine.takes.lastFolder();
            const juce::File last (
                lastTake.isNotEmpty() && juce::File::isAbsolutePath (lastTake) ? juce::File (lastTake) : juce::File());
            revealFolder (last != juce::File() && last.exists() ? last : takesFolder());
            break;
        }
        default: break;
    }
}

void MainComponent::showRenameDialog()
{
    auto* dialog = new juce::AlertWindow ("RENAME THE RIG", {}, juce::MessageBoxIconType::NoIcon);
    dialog->addTextEditor ("name", engine.rig[keys::name].toString());
    dialog->addButton ("RENAME", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    dialog->enterModalState (
        true,
        juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<MainComponent> (this),
                                              text = juce::Component::SafePointer<juce::AlertWindow> (dialog),
                                              asking = rigOnShow()] (int result) {
            if (safe != nullptr && text != nullptr && result == 1)
                safe->renameRig (text->getTextEditorContents ("name"), asking);
        }),
        true);
}

void MainComponent::renameRig (const juce::String& typed) { renameRig (typed, rigOnShow()); }

void MainComponent::renameRig (const juce::String& typed, const RigOnShow& asking)
{
    const auto name = typed.trim().toUpperCase();
    if (name.isEmpty())
        return;
    // A rig that came in while the name was typed is not renamed with a name meant for another.
    if (rigOnShow() != asking)
    {
        setStatus ("NOT RENAMED  |  ANOTHER RIG CAME IN WHILE THE NAME WAS TYPED: RENAME IT AGAIN");
        return;
    }
    engine.nameRig (name);
}

bool MainComponent::revealFolder (const juce::File& folder)
{
    if (! folder.exists())
        folder.createDirectory();
#if JUCE_LINUX || JUCE_BSD
    // Straight to the desktop's opener, with the path as one argument: folder names come from
    // rig names, which come from files, and must never reach a shell.
    const auto opener = outside::findOnPath ("xdg-open");
    if (folder.isDirectory() && opener.existsAsFile()
        && outside::start ({ opener.getFullPathName(), folder.getFullPathName() }))
        return true;
    setStatus ("COULD NOT SHOW THE FOLDER  |  " + folder.getFullPathName());
    return false;
#else
    folder.revealToUser();
    return true;
#endif
}
} // namespace zuno::brenola
