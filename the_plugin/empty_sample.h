#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tlvn
{

/** The stored form of the placeholder decomposition set that stands for an empty sample slot.
    The state keeps it as an opaque value; where it comes from can be replaced. Message thread. */
struct EmptySample
{
    using Provider = std::function<juce::var()>;

    /** A newly made stored form of the placeholder set. */
    static juce::var get_var();

    /** Replaces where the stored form comes from; an empty provider restores the placeholder
        decomposition set's own. */
    static void set_provider (Provider provider);
};

} // namespace tlvn
