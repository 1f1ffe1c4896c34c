/*
 * Makes a fresh home folder in the temporary directory with a .vst3 folder inside, remembers HOME
 * or its absence, and points HOME at the new folder; the destructor puts HOME back and deletes the
 * folder with all it holds. Bundles are copied in from the folder named at build time by
 * BRENOLA_PRODUCTS_DIR.
 */
#include "support/ProductHome.h"

#include <cstdlib>

namespace zuno::brenola::test
{
namespace
{
    void setHome (const juce::String& path)
    {
#if JUCE_WINDOWS
        _putenv_s ("HOME", path.toRawUTF8());
#else
        setenv ("HOME", path.toRawUTF8(), 1);
#endif
    }

    void clearHome()
    {
#if JUCE_WINDOWS
        // On Windows an empty value removes the variable.
        _putenv_s ("HOME", "");
#else
        unsetenv ("HOME");
#endif
    }
} // namespace

juce::File ProductHome::builtProducts()
{
#ifdef BRENOLA_PRODUCTS_DIR
    return juce::File (juce::String::fromUTF8 (BRENOLA_PRODUCTS_DIR));
#else
    // A default File is no directory, so the name list comes out empty and productsWereBuilt is
    // false.
    return {};
#endif
}

bool ProductHome::productsWereBuilt() { return builtProductNames().size() > 0; }

juce::StringArray ProductHome::builtProductNames()
{
    juce::StringArray names;
    const auto folder = builtProducts();
    if (folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.vst3", juce::File::findDirectories))
            names.add (entry.getFile().getFileNameWithoutExtension());
    names.sort (false);
    return names;
}

ProductHome::ProductHome (Start start)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    folder = temp.getChildFile ("brenola-home-" + juce::Uuid().toString());
    folder.createDirectory();
    pluginFolder().createDirectory();

    // Whether HOME was set is kept apart from its value, so the destructor can remove it again
    // rather than leave it empty.
    if (const auto* current = std::getenv ("HOME"))
    {
        hadHome = true;
        previousHome = juce::String::fromUTF8 (current);
    }
    setHome (folder.getFullPathName());

    if (start == Start::withAllProducts)
        for (const auto& name : builtProductNames())
            install (name);
}

ProductHome::~ProductHome()
{
    if (hadHome)
        setHome (previousHome);
    else
        clearHome();
    folder.deleteRecursively();
}

juce::File ProductHome::home() const { return folder; }

juce::File ProductHome::pluginFolder() const { return folder.getChildFile (".vst3"); }

juce::File ProductHome::bundle (const juce::String& productName) const
{
    return pluginFolder().getChildFile (productName + ".vst3");
}

bool ProductHome::install (const juce::String& productName)
{
    const auto source = builtProducts().getChildFile (productName + ".vst3");
    // Fails when the product was not built.
    return source.isDirectory() && source.copyDirectoryTo (bundle (productName));
}

bool ProductHome::uninstall (const juce::String& productName) { return bundle (productName).deleteRecursively(); }
} // namespace zuno::brenola::test
