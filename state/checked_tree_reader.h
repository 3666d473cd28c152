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
        size_t max_bytes = size_t (256) * 1024 * 1024;
        int max_depth = 256; // trees and var arrays together

        // JUCE finds a property by a linear search and keeps every name in one sorted pool, so
        // both cost time quadratic in their number: these bounds keep forged data from stalling
        // the reader for minutes, far above anything the product writes.
        int max_properties_per_tree = 1024;
        int max_names = 65536; // distinct tree types and property names together
    };

    /** True when JUCE can parse the bytes as one complete tree within the limits.
        Bytes after the tree are allowed, JUCE ignores them too. On failure `why` says what and
        at which byte offset. */
    static bool is_well_formed (const void* data, size_t num_bytes, juce::String& why,
                                const Limits& limits);
    static bool is_well_formed (const void* data, size_t num_bytes, juce::String& why)
    {
        return is_well_formed (data, num_bytes, why, Limits {});
    }

    /** The tree, or an invalid tree with `why` set when the bytes are not well formed. */
    static juce::ValueTree read (const void* data, size_t num_bytes, juce::String& why,
                                 const Limits& limits);
    static juce::ValueTree read (const void* data, size_t num_bytes, juce::String& why)
    {
        return read (data, num_bytes, why, Limits {});
    }
};

} // namespace tlvn
