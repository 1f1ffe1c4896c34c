#include "model/NumberText.h"

#include <cmath>

namespace zuno::brenola::numberText
{
namespace
{
    struct Scan
    {
        std::optional<double> value;
        bool whole = false; // nothing but blanks after the number
    };

    Scan scan (const juce::String& text)
    {
        auto t = text.getCharPointer();
        t.incrementToEndOfWhitespace();

        // The number is copied into a short plain form that the framework's reader takes as it
        // stands: at most 40 significant digits and an exponent that cannot overflow.
        juce::String plain;
        if (*t == '-' || *t == '+')
            plain << juce::String::charToString (t.getAndAdvance());

        int digits = 0, kept = 0, shift = 0; // shift: powers of ten the dropped digits stand for
        bool point = false, started = false;
        for (;; ++t)
        {
            const auto c = *t;
            if (c == '.' && ! point)
            {
                point = true;
                continue;
            }
            if (! juce::CharacterFunctions::isDigit (c))
                break;
            ++digits;
            if (c == '0' && ! started)
            {
                if (point)
                    --shift; // a leading zero after the point
                continue;
            }
            started = true;
            if (kept < 40)
            {
                plain << juce::String::charToString (c);
                ++kept;
                if (point)
                    --shift;
            }
            else if (! point)
                ++shift;
        }
        if (digits == 0)
            return {};
        if (kept == 0)
            plain << '0';

        // The exponent, held far beyond any double so that it sums without overflow.
        long exponent = 0;
        auto e = t;
        if (*e == 'e' || *e == 'E')
        {
            ++e;
            const bool negative = *e == '-';
            if (*e == '-' || *e == '+')
                ++e;
            if (juce::CharacterFunctions::isDigit (*e))
            {
                for (; juce::CharacterFunctions::isDigit (*e); ++e)
                    exponent = juce::jmin (100000L, exponent * 10 + (long) (*e - '0'));
                if (negative)
                    exponent = -exponent;
                t = e;
            }
        }
        exponent += shift;

        Scan s;
        const bool negative = plain.startsWithChar ('-');
        if (kept == 0 || exponent < -400)
            s.value = negative ? -0.0 : 0.0;
        else if (exponent > 400)
            s.value = negative ? -HUGE_VAL : HUGE_VAL;
        else
        {
            plain << 'e' << juce::String (exponent);
            s.value = plain.getDoubleValue();
        }
        t.incrementToEndOfWhitespace();
        s.whole = t.isEmpty();
        return s;
    }
} // namespace

std::optional<double> leading (const juce::String& text) { return scan (text).value; }

bool isWhole (const juce::String& text)
{
    const auto s = scan (text);
    return s.value.has_value() && s.whole;
}

double read (const juce::String& text, double lo, double hi, double fallback)
{
    const auto v = leading (text);
    if (! v.has_value())
        return fallback;
    return *v < lo ? lo : (*v > hi ? hi : *v);
}

int readInt (const juce::String& text, int lo, int hi, int fallback)
{
    const auto v = leading (text);
    if (! v.has_value())
        return fallback;
    const auto whole = std::trunc (*v);
    return whole < (double) lo ? lo : (whole > (double) hi ? hi : (int) whole);
}
} // namespace zuno::brenola::numberText
