#include "core/sort_helper.h"

namespace tlvn
{

namespace sort_helper_detail
{
namespace
{
juce::String normalise (const juce::String& name)
{
    // Trimming comes before the brackets go, so blanks they uncover at the ends stay.
    return name.toUpperCase().trim().removeCharacters ("()");
}

// The magnitude of the run of digits at the very end; 0 when the name does not end in one.
// Numbers beyond the 32-bit range saturate rather than wrap.
juce::int64 trailing_number (const juce::String& name)
{
    int start = name.length();
    while (start > 0 && juce::CharacterFunctions::isDigit (name[start - 1]))
        --start;

    juce::int64 n = 0;
    for (int i = start; i < name.length(); ++i)
        n = juce::jmin<juce::int64> (n * 10 + (name[i] - '0'), juce::int64 (1) << 32);

    return n;
}

// The name cut before its last digit, wherever that stands, without trailing blanks.
juce::String prefix_of (const juce::String& name)
{
    const int last_digit = name.lastIndexOfAnyOf ("0123456789");
    return last_digit < 0 ? name : name.substring (0, last_digit).trimEnd();
}

bool less_by_code (const juce::String& a, const juce::String& b)
{
    return a.compare (b) < 0;
}

// What the comparison derives from one name, worked out once per name for a sort.
struct NameParts
{
    explicit NameParts (const juce::String& name)
        : normalised (normalise (name))
        , number (trailing_number (normalised))
        , prefix (prefix_of (normalised))
    {
    }

    juce::String normalised;
    juce::int64 number;
    juce::String prefix;
};

bool less_by_parts (const NameParts& a, const NameParts& b)
{
    if (a.number == b.number)
        return less_by_code (a.normalised, b.normalised);
    if (a.prefix == b.prefix)
        return a.number < b.number;
    return less_by_code (a.prefix, b.prefix);
}
} // namespace
} // namespace sort_helper_detail

bool SortHelper::compare_names (const juce::String& a, const juce::String& b)
{
    return sort_helper_detail::less_by_parts (sort_helper_detail::NameParts (a), sort_helper_detail::NameParts (b));
}

void SortHelper::sort (juce::Array<juce::File>& files)
{
    sort<juce::File> (files, [] (const juce::File& f) { return f.getFileNameWithoutExtension(); });
}

std::vector<int> SortHelper::sorted_order (const std::vector<juce::String>& keys)
{
    // The parts of every name once, not at every comparison: a sort compares each name many times.
    std::vector<sort_helper_detail::NameParts> parts;
    parts.reserve (keys.size());
    for (const auto& key : keys)
        parts.emplace_back (key);

    return sorted_order (int (keys.size()), [&parts] (int a, int b) {
        return sort_helper_detail::less_by_parts (parts[size_t (a)], parts[size_t (b)]);
    });
}

std::vector<int> SortHelper::sorted_order (int n, const std::function<bool (int, int)>& less)
{
    n = juce::jmax (0, n);
    std::vector<int> order (static_cast<size_t> (n)), scratch (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        order[size_t (i)] = i;

    // Bottom-up merge sort: every loop is bounded by the indices alone, never by what the
    // comparison answers.
    for (int width = 1; width < n; width *= 2)
    {
        for (int left = 0; left < n; left += 2 * width)
        {
            const int mid = juce::jmin (left + width, n);
            const int right = juce::jmin (left + 2 * width, n);
            int i = left, j = mid, k = left;

            while (i < mid && j < right)
                scratch[size_t (k++)] = less (order[size_t (j)], order[size_t (i)]) ? order[size_t (j++)] : order[size_t (i++)];
            while (i < mid)
                scratch[size_t (k++)] = order[size_t (i++)];
            while (j < right)
                scratch[size_t (k++)] = order[size_t (j++)];
        }
        order.swap (scratch);
    }

    return order;
}

} // namespace tlvn
