#include "model/RigFile.h"

#include "model/NumberText.h"
#include "model/RigModel.h"
#include "model/RigSchema.h"
#include "model/StateText.h"

#include <cmath>
#include <optional>
#include <set>

// A tree read from outside brought into the shape the rest of the program relies on: every
// number and whole number of the rig's schema held in its range, every field with a uid of its
// own.
namespace zuno::brenola
{
namespace
{
    // A value read as the program's readers take it: a text through the one number reader, a
    // number as it is. No number at all gives nothing.
    std::optional<double> numberOf (const juce::var& value)
    {
        if (value.isString())
            return numberText::leading (value.toString());
        if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        {
            const double d = value;
            return std::isnan (d) ? std::optional<double>() : d;
        }
        return {};
    }

    // A whole number of the range, or nothing when there is no number; without wrapping round,
    // so a huge number stays out of range.
    std::optional<juce::int64> integerOf (const juce::var& value)
    {
        const auto n = numberOf (value);
        if (! n.has_value())
            return {};
        return (juce::int64) juce::jlimit (-1.0e12, 1.0e12, std::trunc (*n));
    }

    bool integerWithin (const juce::var& value, int lo, int hi)
    {
        const auto n = integerOf (value);
        return n.has_value() && *n >= lo && *n <= hi;
    }

    // A whole number is stored as the plain digits every reader takes alike: anything else
    // (a fraction, an exponent, text after it, no number) is written again as the value it
    // stands for, held in its range.
    void keepInteger (juce::ValueTree& node, const Property& p)
    {
        if (! node.hasProperty (p.key))
            return;
        const auto& value = node[p.key];
        const auto n = integerOf (value);
        const auto kept =
            n.has_value() ? (int) juce::jlimit ((juce::int64) p.lo, (juce::int64) p.hi, *n) : (int) p.fallback;
        if (! (value.isInt() || value.isString()) || value.toString() != juce::String (kept))
            node.setProperty (p.key, kept, nullptr);
    }

    // A number stays as it is written when it reads plainly and lies in its range; otherwise it
    // is written again: held in the range, or its fallback when it is no number.
    void keepNumber (juce::ValueTree& node, const Property& p)
    {
        if (! node.hasProperty (p.key))
            return;
        const auto& value = node[p.key];
        const auto n = numberOf (value);
        const auto plain = ! value.isString() || numberText::isWhole (value.toString());
        if (! n.has_value())
            node.setProperty (p.key, p.fallback, nullptr);
        else if (! plain || ! p.holds (*n))
            node.setProperty (p.key, p.clamp (*n), nullptr);
    }

    // Every FIELD has a uid of its own: one without, or with a uid an earlier FIELD holds,
    // gets a fresh one. Gates, links and scenes name the first holder, which keeps its uid.
    void giveFieldsTheirOwnUids (juce::ValueTree& rig)
    {
        std::set<juce::String> taken;
        for (const auto& list : { keys::FIELDS, keys::GATES })
            for (const auto& child : rig.getChildWithName (list))
                taken.insert (child[keys::uid].toString());

        std::set<juce::String> held;
        for (auto field : rig.getChildWithName (keys::FIELDS))
        {
            if (field.getType() != keys::FIELD)
                continue;
            const auto uid = field[keys::uid].toString();
            if (uid.isNotEmpty() && held.insert (uid).second)
                continue;
            auto fresh = newUid();
            while (taken.count (fresh) > 0)
                fresh = newUid();
            taken.insert (fresh);
            held.insert (fresh);
            field.setProperty (keys::uid, fresh, nullptr);
        }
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
                keepNumber (node, *p);
            else if (p->kind == Property::Kind::integer)
                keepInteger (node, *p);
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
            {
                // What decides a node's use is written plainly too, once it is known to be usable.
                for (const auto* p : rigSchema())
                    if (p->dropsNode && p->type == child.getType())
                        keepInteger (child, *p);
                sanitizeNode (child);
            }
        }
    }
} // namespace

void RigFile::sanitize (juce::ValueTree& rig)
{
    if (! rig.isValid())
        return;

    sanitizeNode (rig);
    giveFieldsTheirOwnUids (rig);

    for (const auto& list : { keys::FIELDS, keys::GATES, keys::PORTS, keys::LEARN })
        if (! rig.getChildWithName (list).isValid())
            rig.appendChild (juce::ValueTree (list), nullptr);
}
} // namespace zuno::brenola
