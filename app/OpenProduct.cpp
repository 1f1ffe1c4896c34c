/*
 * Opens and closes the windows of fields' product editors, at most one per field uid, kept in
 * productWindows. openProduct brings an open window to the front; otherwise it needs the engine's
 * field node to hold a plug-in instance, and without one it puts the field's status on the main
 * component's status line instead. It builds the editor, fits it to the display under the mouse
 * (wrapping it in a viewport when it still does not fit) and keeps the window. The close button
 * reaches closeProduct only through a later message, never from inside the window's own handler.
 */
#include "app/BrenolaApplication.h"

#include "app/MainWindow.h"
#include "app/ProductWindow.h"
#include "nodes/FieldNode.h"
#include "ui/look/Palette.h"

using namespace zuno::brenola;

void BrenolaApplication::closeProduct (const juce::String& uid)
{
    const auto open = productWindows.find (uid);
    if (open == productWindows.end())
        return;
    // Held by a shared_ptr so the lambda below can carry it; with no catalog the last reference
    // goes at the end of this function and the window is deleted here.
    std::shared_ptr<juce::DocumentWindow> window (std::move (open->second));
    // Erased before anything else, so that opening the same uid again makes a new window instead
    // of raising this hidden one.
    productWindows.erase (open);
    window->setVisible (false);
    if (catalog != nullptr)
        catalog->endAfterRound ([window]() mutable { window.reset(); });
}

void BrenolaApplication::openProduct (const juce::String& uid)
{
    if (const auto open = productWindows.find (uid); open != productWindows.end())
    {
        open->second->toFront (true);
        return;
    }
    if (engine == nullptr)
        return;

    auto* node = engine->fieldNode (uid);
    auto* instance = node != nullptr ? dynamic_cast<juce::AudioPluginInstance*> (node->instance.get()) : nullptr;
    const auto product = findField (engine->rig, uid)[keys::product].toString();
    if (instance == nullptr)
    {
        auto why = engine->fieldStatus (uid);
        if (why.isEmpty())
            why = "HAS NO WINDOW OF ITS OWN"; // a hardware box
        if (mainComponent != nullptr)
            mainComponent->setStatus (shortName (product) + "  |  " + why);
        return;
    }

    // The product's own editor when it has one and shows it nowhere else; the generic one otherwise.
    juce::AudioProcessorEditor* own = nullptr;
    // When an editor is already active, createEditorIfNeeded would hand back that editor, which
    // the unique_ptr below would then take as its own.
    if (instance->getActiveEditor() == nullptr)
        own = instance->createEditorIfNeeded();
    std::unique_ptr<juce::AudioProcessorEditor> editor (
        own != nullptr ? own : new juce::GenericAudioProcessorEditor (*instance));

    auto window = std::make_unique<ProductWindow> (product + "   |   ZUNO BRENOLA", palette().colours[Palette::page]);
    // Posted rather than called, so the window is not deleted while its own closeButtonPressed
    // runs; skipped once the message loop has been told to stop.
    window->onClose = [this, uid] {
        auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        if (messages != nullptr && ! messages->hasStopMessageBeenSent())
            juce::MessageManager::callAsync ([this, uid] { closeProduct (uid); });
    };
    window->setUsingNativeTitleBar (true);
    // The second argument leaves out the corner resizer: the native frame resizes the window.
    window->setResizable (editor->isResizable(), false);

    const auto* constrainer = editor->getConstrainer();
    const auto minimum = constrainer != nullptr
                             ? juce::Point<int> (constrainer->getMinimumWidth(), constrainer->getMinimumHeight())
                             : juce::Point<int>();
    auto viewport = std::make_unique<juce::Viewport>();
    const auto fit = ProductWindow::fit (ProductWindow::areaAtMouse(), editor->getWidth(), editor->getHeight(),
                                         editor->isResizable(), minimum, viewport->getScrollBarThickness());

    if (fit.editorWidth != editor->getWidth() || fit.editorHeight != editor->getHeight())
        editor->setSize (fit.editorWidth, fit.editorHeight);

    if (fit.viewport)
    {
        // The viewport owns the editor from here and deletes it with itself.
        viewport->setViewedComponent (editor.release(), true);
        viewport->setSize (fit.viewWidth, fit.viewHeight);
        // Any viewport window may be resized, from 200 x 150 up to the whole editor with room for
        // a scroll bar.
        window->setResizable (true, false);
        window->setResizeLimits (ProductWindow::minViewWidth, ProductWindow::minViewHeight, fit.maxWidth,
                                 fit.maxHeight);
        window->setContentOwned (viewport.release(), true);
    }
    else
    {
        window->setContentOwned (editor.release(), true);
    }

    window->centreWithSize (window->getWidth(), window->getHeight());
    window->setVisible (true);
    reportWindow (*window);
    // Kept by uid, so a second open of this field brings this window forward.
    productWindows[uid] = std::move (window);
}
