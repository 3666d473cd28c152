#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

/** The musical rates a tempo-synced rate control can take, from a thirty-second triplet to 64
    bars, fastest first. Each row has a display name, a speed in cycles per bar (a quarter note
    is 4, one bar is 1) and a stable id, which is what stored settings keep: ids group the rates
    by kind (bars, straight, dotted, triplet) and do not follow the row order. */
class RateConversion
{
public:
    /** The 27 rows; every id from 0 to 26 has one. */
    RateConversion();

    /** Appends a row and notes its index under `id`. An id beyond the id table appends the
        index to the table instead; a negative id is not noted. */
    void add (double cycles_per_bar, const juce::String& name, int id);

    static constexpr int nbr_ids = 27;

    juce::StringArray names;
    juce::Array<double, juce::DummyCriticalSection, 0> values;
    /** For each stable id, the index of its row; −1 where no row has the id. */
    juce::Array<int, juce::DummyCriticalSection, 0> row_of_id;
};

} // namespace tlvn
