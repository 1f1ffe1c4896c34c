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

#include <cctype>

// The rig file commands and the rig menu: saving, opening, naming and finding rigs.
namespace zuno::brenola
{
namespace
{
    const juce::String rigPattern { "*" + rigExtension };

    juce::String shownPath (const TakenPath& taken) { return readableText (taken.path); }
    juce::String shownPath (const juce::File& file) { return readableText (bytesOf (file)); }

    // A name without what follows its last dot, as the framework's file names go.
    juce::String withoutExtension (const juce::String& name)
    {
        const auto dot = name.lastIndexOfChar ('.');
        return dot >= 0 ? name.substring (0, dot) : name;
    }

    // The framework's own file dialog with its name box read as typed: the box's own reading of
    // it (on Return, and for the answer) takes "la/.." and a leading "~" as text, where the system
    // means a link's folder and a name. Return in the box ends the dialog with what it holds.
    class TypedBrowser : public juce::FileBrowserComponent
    {
    public:
        TypedBrowser (int mode, const juce::File& start, const juce::FileFilter* filter)
            : juce::FileBrowserComponent (mode, start, filter, nullptr)
        {
            if (auto* box = nameBox())
                box->onReturnKey = [this] {
                    if (auto* dialog = findParentComponentOfClass<juce::FileChooserDialogBox>())
                        dialog->exitModalState (1);
                };
        }

        juce::String typed() const
        {
            const auto* box = nameBox();
            return box != nullptr ? box->getText() : juce::String();
        }

    private:
        juce::TextEditor* nameBox() const
        {
            for (auto* child : getChildren())
                if (auto* box = dynamic_cast<juce::TextEditor*> (child))
                    return box;
            return nullptr;
        }
    };

    // The dialog and what it shows, owned together (the dialog holds the browser by reference).
    class OwnChooser : public juce::Component
    {
    public:
        OwnChooser (const juce::String& title, const juce::File& start, int mode)
            : browser (mode & ~juce::FileBrowserComponent::warnAboutOverwriting, start, &filter),
              dialog (title, {}, browser, false, browser.findColour (juce::AlertWindow::backgroundColourId))
        {
        }

        juce::WildcardFileFilter filter { rigPattern, {}, {} };
        TypedBrowser browser;
        juce::FileChooserDialogBox dialog;
    };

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
    // Within what the disk takes for a name in bytes, the extension included. A name the user
    // sees in the folder: it never begins with a dot (a hidden file) or a blank.
    const auto name = cutToBytes (shownName (juce::File::createLegalFileName (rigName.toUpperCase())),
                                  longestNameIn (rigsFolder()) - (int) rigExtension.getNumBytesAsUTF8())
                          .trim();
    return (name.isNotEmpty() ? name : juce::String ("NEW RIG")) + rigExtension;
}

juce::String MainComponent::rigNameFromFile (const juce::File& file)
{
    // A file called just ".brenola" is hidden and has, to the framework, no extension at all. A
    // name that is not text shows each byte that is not as a stand-in.
    auto name = readableName (file);
    if (name.endsWithIgnoreCase (rigExtension))
        name = name.dropLastCharacters (rigExtension.length());
    else
        name = withoutExtension (name);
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
    // The proposed name is a name in the folder, whatever its first character ("~TOUR").
    const auto proposed = childOf (folder, proposedRigFileName (engine.rig[keys::name].toString()));

    // The dialog may be another program, with this window live behind it: what it chooses is
    // for the rig that asked.
    askForRigFile ("SAVE THE RIG", proposed,
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting,
                   [safe = juce::Component::SafePointer<MainComponent> (this),
                    asking = rigOnShow()] (const juce::String& answer, const juce::File& from, bool askedToReplace) {
                       if (safe == nullptr)
                           return;
                       // Taken as every path the user gives is; one that is not absolute counts
                       // from the folder the dialog was in.
                       const auto chosen = takePath (answer, from);
                       if (chosen.usable())
                           safe->saveRigTo (chosen.file, asking, ! askedToReplace);
                       else
                           safe->setStatus ("COULD NOT SAVE  |  " + chosen.problem.toUpperCase() + "  |  "
                                            + shownPath (chosen));
                   });
}

void MainComponent::askForRigFile (const juce::String& title, const juce::File& start, int mode, RigFileChosen chosen)
{
    const auto from = start.isDirectory() ? start : start.getParentDirectory();
    if (juce::FileChooser::isPlatformDialogAvailable())
    {
        chooser = std::make_unique<juce::FileChooser> (title, start, rigPattern);
        chooser->launchAsync (mode, [chosen, from] (const juce::FileChooser& c) {
            const auto answer = c.getResult().getFullPathName();
            if (answer.isNotEmpty())
                chosen (answer, from, true);
        });
        return;
    }

    auto own = std::make_unique<OwnChooser> (title, start, mode);
    auto& dialog = own->dialog;
    dialog.centreWithDefaultSize (nullptr);
    dialog.enterModalState (
        true,
        juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<MainComponent> (this),
                                              asked = juce::Component::SafePointer<juce::Component> (own.get()),
                                              chosen] (int result) {
            if (safe == nullptr || asked == nullptr)
                return;
            auto* shown = static_cast<OwnChooser*> (asked.getComponent());
            const auto typed = shown->browser.typed();
            const auto folder = shown->browser.getRoot();
            // The dialog goes once the framework is done with it.
            juce::MessageManager::callAsync ([safe, asked] {
                if (safe != nullptr && asked != nullptr && safe->ownChooser.get() == asked.getComponent())
                    safe->ownChooser.reset();
            });
            if (result != 0 && typed.isNotEmpty())
                chosen (typed, folder, false);
        }),
        false);
    ownChooser = std::move (own);
}

RigOnShow MainComponent::rigOnShow() const { return engine.rigOnShow(); }

void MainComponent::saveRigTo (const juce::File& chosen) { saveRigTo (chosen, rigOnShow()); }

void MainComponent::saveRigTo (const juce::File& chosen, const RigOnShow& asking, bool askBeforeReplacing)
{
    // A name with the rig extension in any letter case is a rig file's name as it stands (a rig
    // handed over as UP.BRENOLA saves into UP.BRENOLA); any other gets the extension.
    // The extension is found and put on in the path's bytes: the framework's own way would take
    // a name that begins with "~" for a home folder, and reads a name that is not text wrongly.
    const auto path = bytesOf (chosen);
    const auto slash = path.rfind ('/');
    const auto name = path.substr (slash + 1);
    const auto extension = rigExtension.toStdString();
    auto hasExtension = name.size() >= extension.size();
    for (size_t i = 0; hasExtension && i < extension.size(); ++i)
        hasExtension = std::tolower ((unsigned char) name[name.size() - extension.size() + i])
                       == std::tolower ((unsigned char) extension[i]);
    const auto dot = name.rfind ('.');
    const auto file = hasExtension
                          ? chosen
                          : fileOfBytes (path.substr (0, slash + 1)
                                         + (dot == std::string::npos ? name : name.substr (0, dot)) + extension);
    if (file == juce::File())
    {
        setStatus ("COULD NOT SAVE  |  A NAME IN IT IS NOT TEXT THIS PROGRAM CAN TAKE  |  " + shownPath (chosen));
        return;
    }

    // The dialog asked about the name as it was chosen; an existing file that the extension
    // leads to instead is never replaced without asking too, whichever rig it holds.
    if ((file != chosen || askBeforeReplacing) && file.exists())
    {
        auto* ask = new juce::AlertWindow ("REPLACE " + readableName (file).toUpperCase() + "?",
                                           shownPath (file) + " is there already.", juce::MessageBoxIconType::NoIcon);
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
        setStatus ("COULD NOT SAVE  |  " + RigFile::tooBig + ": ITS PRODUCTS HOLD TOO MUCH  |  " + shownPath (file));
    else if (const auto left = leftBehindIn (reason); left.isNotEmpty())
        setStatus ("COULD NOT SAVE  |  " + shownPath (file) + "  |  LEFT BEHIND: " + left);
    else
        setStatus ("COULD NOT SAVE  |  " + shownPath (file));
    refreshHeader();
}

void MainComponent::openRigFile (const juce::File& file)
{
    juce::String error;
    if (engine.readRigFile (file, error))
        setStatus ("RIG  |  " + withoutExtension (readableName (file)).toUpperCase()
                   + "  |  OPENED (UNDO TAKES IT BACK)");
    else
        setStatus ("RIG  |  " + readableName (file) + "  |  " + error);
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
        mine.addItem (firstRigFileItem + i, withoutExtension (readableName (rigFiles[i])).toUpperCase());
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
            askForRigFile ("OPEN A RIG", rigsFolder(),
                           juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                           [safe = juce::Component::SafePointer<MainComponent> (this)] (const juce::String& answer,
                                                                                        const juce::File& from, bool) {
                               if (safe == nullptr)
                                   return;
                               const auto chosen = takePath (answer, from); // as on saving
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
