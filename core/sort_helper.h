#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace tlvn
{

/** The order users expect of names that end in numbers: "Syn 2" before "Syn 11". */
struct SortHelper
{
    /** True when `a` sorts strictly before `b`: case, surrounding blanks and brackets do not
        count; names with the same stem order by their trailing number. */
    static bool compare_names (const juce::String& a, const juce::String& b);

    /** Sorts ascending by the keys' natural order. The comparison is not a strict weak order
        for every set of names (leading zeros can make cycles), so this uses a merge sort, which
        stays in bounds, ends, and keeps every element whatever the comparison answers. */
    template <typename T>
    static void sort (juce::Array<T>& items, std::function<juce::String (const T&)> key)
    {
        const int n = items.size();
        if (n < 2)
            return;

        std::vector<juce::String> keys;
        keys.reserve (size_t (n));
        for (const auto& item : items)
            keys.push_back (key (item));

        const auto order = sorted_order (keys);

        juce::Array<T> sorted;
        sorted.ensureStorageAllocated (n);
        for (int index : order)
            sorted.add (items.getReference (index));
        items.swapWith (sorted);
    }

    /** Files by their names without extension. */
    static void sort (juce::Array<juce::File>& files);

    /** The positions of `keys` in sorted order: a permutation of 0 … size − 1. */
    static std::vector<int> sorted_order (const std::vector<juce::String>& keys);

    /** The positions 0 … n − 1 sorted by `less`, which says whether the item at its first
        position goes before the one at its second. Stable, and safe with a comparison that is
        not a strict weak order: it ends and gives a permutation whatever `less` answers. */
    static std::vector<int> sorted_order (int n, const std::function<bool (int, int)>& less);
};

} // namespace tlvn
