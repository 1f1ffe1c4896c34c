#include "model/RigFile.h"

#include "model/RigSchema.h"
#include "model/StateText.h"

#include <cmath>

// A tree read from outside brought into the shape the rest of the program relies on: every
// number and whole number of the rig's schema held in its range.
namespace zuno::brenola
{
namespace
{
    // Integers are read the way the program's readers read them (blanks, an optional minus,
    // digits), but without wrapping round, so a huge number stays out of range.
    juce::int64 integerOf (const juce::var& value)
    {
        if (value.isString())
        {
            const auto text = value.toString();
            auto t = text.getCharPointer();
            t.incrementToEndOfWhitespace();
            const bool negative = *t == '-';
            if (negative)
                ++t;
            juce::int64 n = 0;
            while (juce::CharacterFunctions::isDigit (*t))
            {
                n = juce::jmin (n * 10 + (juce::int64) (*t - '0'), (juce::int64) 1000000000000);
                ++t;
            }
            return negative ? -n : n;
        }

        if (value.isDouble())
        {
            const double d = value;
            return std::isfinite (d) ? (juce::int64) juce::jlimit (-1.0e12, 1.0e12, d) : 0;
        }

        return (juce::int64) value;
    }

    bool integerWithin (const juce::var& value, int lo, int hi)
    {
        const auto n = integerOf (value);
        return n >= lo && n <= hi;
    }

    void keepInteger (juce::ValueTree& node, const juce::Identifier& key, int lo, int hi)
    {
        if (! node.hasProperty (key))
            return;
        const auto& value = node[key];
        const auto n = integerOf (value);
        if (n < lo || n > hi || ! (value.isString() || value.isInt()))
            node.setProperty (key, (int) juce::jlimit ((juce::int64) lo, (juce::int64) hi, n), nullptr);
    }

    // Whether a number text has an exponent of ten or more digits. The framework's reading of
    // such a text overflows an int (undefined behaviour); the value is infinite, or zero when
    // the exponent is negative.
    bool hasHugeExponent (const juce::String& text, bool& negativeExponent)
    {
        auto t = text.getCharPointer();
        t.incrementToEndOfWhitespace();
        if (*t == '-' || *t == '+')
            ++t;

        bool digits = false, point = false;
        for (;; ++t)
        {
            if (t.isDigit())
                digits = true;
            else if (*t == '.' && ! point)
                point = true;
            else
                break;
        }
        if (! digits || (*t != 'e' && *t != 'E'))
            return false;

        ++t;
        negativeExponent = *t == '-';
        if (*t == '-' || *t == '+')
            ++t;
        while (*t == '0')
            ++t;

        int exponentDigits = 0;
        for (; t.isDigit(); ++t)
            ++exponentDigits;
        return exponentDigits > 9;
    }

    void keepNumber (juce::ValueTree& node, const juce::Identifier& key, double lo, double hi, double fallback)
    {
        if (! node.hasProperty (key))
            return;

        bool negativeExponent = false;
        if (node[key].isString() && hasHugeExponent (node[key].toString(), negativeExponent))
        {
            node.setProperty (key, negativeExponent ? juce::jlimit (lo, hi, 0.0) : fallback, nullptr);
            return;
        }

        const double v = node[key];
        if (! std::isfinite (v))
            node.setProperty (key, fallback, nullptr);
        else if (v < lo || v > hi)
            node.setProperty (key, juce::jlimit (lo, hi, v), nullptr);
    }

    // True when the node is to be removed from its parent: a whole number that decides
    // whether it is usable lies outside its range.
    bool isUnusable (const juce::ValueTree& node)
    {
        for (const auto* p : rigSchema())
            if (p->dropsNode && p->type == node.getType() && ! integerWithin (node[p->key], (int) p->lo, (int) p->hi))
                return true;
        return false;
    }

    void sanitizeNode (juce::ValueTree& node)
    {
        const auto type = node.getType();
        for (const auto* p : rigSchema())
        {
            if (p->type != type || p->dropsNode)
                continue;
            if (p->kind == Property::Kind::number)
                keepNumber (node, p->key, p->lo, p->hi, p->fallback);
            else if (p->kind == Property::Kind::integer)
                keepInteger (node, p->key, (int) p->lo, (int) p->hi);
        }

        if (type == keys::FIELD && node.hasProperty (keys::state))
        {
            const auto state = node[keys::state].toString();
            if (state.isNotEmpty() && ! StateText::isValid (state))
                node.removeProperty (keys::state, nullptr);
        }

        for (int i = node.getNumChildren(); --i >= 0;)
        {
            auto child = node.getChild (i);
            if (isUnusable (child))
                node.removeChild (i, nullptr);
            else
                sanitizeNode (child);
        }
    }
} // namespace

void RigFile::sanitize (juce::ValueTree& rig)
{
    if (! rig.isValid())
        return;

    sanitizeNode (rig);

    for (const auto& list : { keys::FIELDS, keys::GATES, keys::PORTS, keys::LEARN })
        if (! rig.getChildWithName (list).isValid())
            rig.appendChild (juce::ValueTree (list), nullptr);
}
} // namespace zuno::brenola
