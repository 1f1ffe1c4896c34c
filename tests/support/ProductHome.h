#pragma once

#include <juce_core/juce_core.h>

namespace zuno::brenola::test
{
// A throw-away home folder for one test: HOME points at it while the object lives, and its
// ".vst3" folder holds copies of the built ZUNO product bundles. The real home is never touched.
// Afterwards HOME is what it was before and the folder is gone.
class ProductHome
{
public:
    enum class Start
    {
        withAllProducts,
        empty
    };

    explicit ProductHome (Start start = Start::withAllProducts);
    ~ProductHome();

    // The folder where the build put the bundles; empty (not a directory) in a build without them.
    static juce::File builtProducts();
    static bool productsWereBuilt();
    static juce::StringArray builtProductNames(); // "ZUNO VELDAN", ... in name order

    juce::File home() const;
    juce::File pluginFolder() const;                           // home/.vst3
    juce::File bundle (const juce::String& productName) const; // where that product's bundle lies here

    bool install (const juce::String& productName); // copies one built bundle in
    bool uninstall (const juce::String& productName);

private:
    juce::File folder;
    bool hadHome = false;
    juce::String previousHome;

    JUCE_DECLARE_NON_COPYABLE (ProductHome)
};
} // namespace zuno::brenola::test
