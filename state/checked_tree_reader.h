#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace tlvn
{

/** Reads the binary form of a value tree (as juce::ValueTree::writeToStream writes it) from
    bytes that came from outside: a host, a file, a pack.

    JUCE's own reader trusts its input: a forged count makes it reserve gigabytes or loop for
    billions of rounds, and deep nesting exhausts the stack. So the bytes are walked once first,
    exactly the way JUCE will parse them; only well-formed bytes within the limits reach JUCE.
*/
class CheckedTreeReader
{
public:
    struct Limits
    {
        // The product's largest file, a preset whose two oscillators each hold the
        // decomposition of a 20 s sample, is about 28 MB of about 6000 nodes. Every node costs
        // JUCE about a hundred bytes however few bytes encode it, so nodes are bounded on their
        // own: a forged file of empty children within the byte limit would otherwise build
        // gigabytes.
        size_t max_bytes = size_t (128) * 1024 * 1024;
        int max_nodes = 1 << 19; // trees, property values and array items together
        int max_depth = 256;     // trees and var arrays together

        // JUCE finds a property by a linear search and keeps every name in one sorted pool, so
        // both cost time quadratic in their number: these bounds keep forged data from stalling
        // the reader for minutes, far above anything the product writes.
        int max_properties_per_tree = 1024;
        int max_names = 65536; // distinct tree types and property names together
    };

    /** True when JUCE can parse the bytes as one complete tree within the limits.
        Bytes after the tree are allowed, JUCE ignores them too. On failure `why` says what and
        at which byte offset. */
    static bool is_well_formed (const void* data, size_t num_bytes, juce::String& why, const Limits& limits);
    static bool is_well_formed (const void* data, size_t num_bytes, juce::String& why)
    {
        return is_well_formed (data, num_bytes, why, Limits {});
    }

    /** The head of a tree: its root type, its declared property count and the values of the
        root properties asked for. */
    struct RootHead
    {
        juce::String type;
        int num_properties = 0;
        juce::NamedValueSet values;

        // Set when the read failed because the bytes ended: a longer part of the same data may
        // still hold a complete head.
        bool ran_out = false;
    };

    /** Reads only the head of a tree: the root type, the property count, then the root
        properties in order, never the children, so the bytes may be the start of a longer tree.
        The values of properties named in `wanted` are decoded into `head.values` (a repeated name
        replaces the earlier value); other values are checked and skipped. Each value is decoded
        only within the bytes present, so a forged size or count costs nothing. An empty property
        name ends the list early, keeping what was found; a declared count below
        `min_properties` ends the read before the properties. False, with `why`, when the head is
        malformed, exceeds the limits or runs past the bytes given. */
    static bool read_root_head (const void* data, size_t num_bytes, const juce::Array<juce::Identifier>& wanted,
                                int min_properties, RootHead& head, juce::String& why, const Limits& limits);
    static bool read_root_head (const void* data, size_t num_bytes, const juce::Array<juce::Identifier>& wanted,
                                int min_properties, RootHead& head, juce::String& why)
    {
        return read_root_head (data, num_bytes, wanted, min_properties, head, why, Limits {});
    }

    /** The tree, or an invalid tree with `why` set when the bytes are not well formed. */
    static juce::ValueTree read (const void* data, size_t num_bytes, juce::String& why, const Limits& limits);
    static juce::ValueTree read (const void* data, size_t num_bytes, juce::String& why)
    {
        return read (data, num_bytes, why, Limits {});
    }
};

} // namespace tlvn
