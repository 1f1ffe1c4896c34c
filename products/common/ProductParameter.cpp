/*
 * Implements the product knob. A continuous knob converts through a NormalisableRange, which is
 * skewed when the spec gives a centre inside its range. A stepped knob spreads its choices evenly
 * over 0..1. The host and the state see only the normalised value, which is held in an atomic.
 * current() and choice() convert that value on each read, so the value that was set is never
 * rounded when it is stored.
 */
#include "common/ProductParameter.h"

#include <cmath>

namespace zuno::products
{
namespace
{
    // NaN and infinity become 0; any other value is clamped into 0..1.
    float clampNormalised (float v) { return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f; }

    // Sets decimals by magnitude: 150 shows as "150", 12.34 as "12.3" and 0.5 as "0.50".
    juce::String formatNumber (float v)
    {
        const auto size = std::abs (v);
        return juce::String (v, size >= 100.0f ? 0 : (size >= 10.0f ? 1 : 2));
    }
} // namespace

ParameterSpec ParameterSpec::continuous (const juce::String& id, const juce::String& name, float minimum, float maximum,
                                         float initial, const juce::String& unit, float centre)
{
    ParameterSpec spec;
    spec.id = id;
    spec.name = name;
    spec.minimum = minimum;
    spec.maximum = maximum;
    spec.initial = initial;
    spec.unit = unit;
    spec.centre = centre;
    return spec;
}

ParameterSpec ParameterSpec::stepped (const juce::String& id, const juce::String& name,
                                      const juce::StringArray& choices, int initial)
{
    ParameterSpec spec;
    spec.id = id;
    spec.name = name;
    // The maximum is the last choice index; an empty list gives 0 instead of -1.
    spec.maximum = (float) juce::jmax (choices.size() - 1, 0);
    spec.initial = (float) initial;
    spec.choices = choices;
    return spec;
}

ProductParameter::ProductParameter (const ParameterSpec& s)
    : juce::AudioProcessorParameterWithID (juce::ParameterID (s.id, 1), s.name,
                                           juce::AudioProcessorParameterWithIDAttributes().withLabel (s.unit)),
      spec (s)
{
    if (spec.choices.isEmpty())
    {
        range = juce::NormalisableRange<float> (spec.minimum, spec.maximum);
        // The skew is applied only for a centre strictly inside the range. With 20..20000 and
        // centre 1000, the middle of the knob reads 1000. The default centre of 0 leaves a range
        // starting at 0 linear.
        if (spec.centre > spec.minimum && spec.centre < spec.maximum)
            range.setSkewForCentre (spec.centre);
        // The initial value is clamped into the range before it is normalised, so an out-of-range
        // initial becomes an end of the knob.
        defaultValue = range.convertTo0to1 (juce::jlimit (spec.minimum, spec.maximum, spec.initial));
    }
    else
    {
        const auto last = spec.choices.size() - 1;
        // With 4 choices and initial index 2 the default is 2 / 3. A single choice, or none, gives
        // 0.
        defaultValue = last > 0 ? juce::jlimit (0.0f, 1.0f, spec.initial / (float) last) : 0.0f;
    }
    value = defaultValue;
}

float ProductParameter::toUnits (float normalised) const noexcept
{
    return spec.choices.isEmpty() ? range.convertFrom0to1 (normalised) : (float) toChoice (normalised);
}

int ProductParameter::toChoice (float normalised) const noexcept
{
    const auto last = spec.choices.size() - 1;
    // Rounds to the nearest choice: with 4 choices, 0.4 × 3 = 1.2 gives index 1. The result is
    // clamped so it always indexes the list.
    return last > 0 ? juce::jlimit (0, last, juce::roundToInt (normalised * (float) last)) : 0;
}

float ProductParameter::current() const noexcept { return toUnits (value.load (std::memory_order_relaxed)); }

int ProductParameter::choice() const noexcept { return toChoice (value.load (std::memory_order_relaxed)); }

float ProductParameter::getValue() const { return value.load (std::memory_order_relaxed); }

void ProductParameter::setValue (float newValue)
{
    // Only the clamp is applied; no snapping to choices happens, so a stored state comes back bit
    // for bit.
    value.store (clampNormalised (newValue), std::memory_order_relaxed);
}

float ProductParameter::getDefaultValue() const { return defaultValue; }

juce::String ProductParameter::getText (float normalised, int maximumLength) const
{
    const auto n = clampNormalised (normalised);
    const auto text = spec.choices.isEmpty() ? formatNumber (toUnits (n)) : spec.choices[toChoice (n)];
    // A positive maximumLength cuts the text, and 0 or less leaves it whole.
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

float ProductParameter::getValueForText (const juce::String& text) const
{
    // Text that is not a number reads as 0 and is then clamped into the range, so "abc" on a
    // 20..20000 knob gives position 0.
    if (spec.choices.isEmpty())
        return range.convertTo0to1 (juce::jlimit (spec.minimum, spec.maximum, text.getFloatValue()));

    const auto last = spec.choices.size() - 1;
    // The choice is matched without regard to case after trimming. Unknown text keeps the current
    // position.
    const auto index = spec.choices.indexOf (text.trim(), true);
    return index >= 0 && last > 0 ? (float) index / (float) last : getValue();
}

int ProductParameter::getNumSteps() const
{
    // A stepped knob reports one step per choice.
    return spec.choices.isEmpty() ? juce::AudioProcessor::getDefaultNumParameterSteps() : spec.choices.size();
}
} // namespace zuno::products
