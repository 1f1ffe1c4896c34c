#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace zuno::products
{
// How a product describes one of its knobs.
struct ParameterSpec
{
    juce::String id;
    juce::String name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float initial = 0.0f;
    juce::String unit;         // shown after the number ("ms", "dB", ...)
    float centre = 0.0f;       // the value at the middle of the knob; 0 keeps the knob linear
    juce::StringArray choices; // when set, the knob picks one of these and `initial` is an index

    static ParameterSpec continuous (const juce::String& id, const juce::String& name, float minimum, float maximum,
                                     float initial, const juce::String& unit = {}, float centre = 0.0f);
    static ParameterSpec stepped (const juce::String& id, const juce::String& name, const juce::StringArray& choices,
                                  int initial);
};

// An automatable float knob. It keeps its normalised position exactly as the host or the
// state gave it, so a saved sound comes back bit for bit; the product reads it in its own units.
class ProductParameter final : public juce::AudioProcessorParameterWithID
{
public:
    explicit ProductParameter (const ParameterSpec& spec);

    float current() const noexcept; // in the knob's own units
    int choice() const noexcept;    // the picked choice (0 when the knob has no choices)

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getText (float normalised, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    int getNumSteps() const override;

private:
    float toUnits (float normalised) const noexcept;
    int toChoice (float normalised) const noexcept;

    const ParameterSpec spec;
    juce::NormalisableRange<float> range;
    float defaultValue = 0.0f;
    std::atomic<float> value { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductParameter)
};
} // namespace zuno::products
