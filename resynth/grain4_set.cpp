/*
 * Moves four equally long layers and their pitch marks to and from a ten-item juce::var array, and
 * prepares marks for grain playback. Reading checks only the array's size and magic number, so a
 * set just read still has to pass is_usable(), the test as_var() applies before it writes.
 * PsolaIndex works apart from the set: from marks and a length it derives a table with one entry
 * per block and a median period.
 */
#include "resynth/grain4_set.h"

#include "core/var_converter.h"
#include "core/var_reading.h"
#include "resynth/wav_loader.h"

#include <algorithm>
#include <vector>

namespace tlvn
{

Grain4Set::Grain4Set (juce::var v)
{
    const auto* items = VarReading::array_of_size (v, 10);
    // On a mismatch the defaults stay: rate, pitch and duration are -1, which is_usable() refuses.
    if (items == nullptr || ! (items->getReference (0) == juce::var (magic_number)))
        return;

    sample_rate = VarReading::to_double (items->getReference (1));
    pitch = VarReading::to_double (items->getReference (2));
    duration = VarReading::to_double (items->getReference (3));
    name = VarReading::to_string (items->getReference (4));

    for (int k = 0; k < 4; ++k)
        layers.add (WavLoader::get_from_wav_as_var (items->getReference (5 + k)));

    // Not a block of whole ints reads as no marks, which leaves the set unusable.
    pitch_marks = VarConverter<juce::Array<int>>::from_var (items->getReference (9));
}

bool Grain4Set::is_usable() const
{
    // Written as negations so that a NaN is refused too.
    if (layers.size() != 4 || ! (sample_rate > 0.0) || ! (pitch > 0.0) || ! (duration > 0.0))
        return false;

    const int layer_length = layers.getReference (0).size();
    if (layer_length > max_layer_length)
        return false;
    for (const auto& layer : layers)
        if (layer.size() != layer_length)
            return false;

    // The size test comes first, so both ends exist. Together with the ascending order checked
    // next, bounding the first and last mark bounds them all.
    if (pitch_marks.size() <= 2 || pitch_marks.getFirst() < 0 || pitch_marks.getLast() >= layer_length)
        return false;

    for (int i = 1; i < pitch_marks.size(); ++i)
        if (pitch_marks[i] <= pitch_marks[i - 1])
            return false;

    // Marks lie inside the layers, so the distances and their products stay well inside 64 bits.
    for (int i = 2; i < pitch_marks.size(); ++i)
    {
        const juce::int64 before = pitch_marks[i - 1] - pitch_marks[i - 2];
        const juce::int64 after = pitch_marks[i] - pitch_marks[i - 1];
        if (before > max_mark_distance_ratio * after || after > max_mark_distance_ratio * before)
            return false;
    }

    return true;
}

juce::var Grain4Set::as_var() const
{
    if (! is_usable())
        return {};

    const int layer_length = layers.getReference (0).size();

    juce::Array<juce::var> items;
    items.add (magic);
    items.add (sample_rate);
    items.add (pitch);
    items.add (duration);
    items.add (name);
    for (const auto& layer : layers)
        items.add (WavLoader::get_as_var_from_wav (layer.getRawDataPointer(), layer_length));
    // Five plain items and four layers precede the marks, which puts them at index 9, where the
    // constructor reads them.
    items.add (VarConverter<juce::Array<int>>::to_var (pitch_marks));

    return juce::var (std::move (items));
}

PsolaIndex::PsolaIndex (const FloatArray::Ints& marks_to_index, int length_in_samples)
    : marks (marks_to_index)
    , length (length_in_samples)
{
    const int n = marks.size();

    // One entry per started block of samples.
    const int blocks = length > 0 ? int ((juce::int64 (length) + block_size - 1) / block_size) : 0;
    // One entry fewer than `blocks`: length 100 gives 131 / 32 = 4 blocks but 99 >> 5 = 3 entries,
    // so the loop sets three and appends the fourth.
    block_table.insertMultiple (0, 0, length > 0 ? (length - 1) >> 5 : 0);

    int i = 0;
    for (int j = 0; j < blocks; ++j)
    {
        const juce::int64 block_start = juce::int64 (j) * block_size;
        // Marks 0, 10, 20, 100 and block starts 0, 32, 64, 96 give the entries 0, 1, 2, 2.
        if (i + 1 < n && block_start >= marks[i + 1])
            ++i;

        if (j < block_table.size())
            block_table.set (j, i);
        else
            block_table.add (i);
    }

    // Without two marks there is no period: median_period stays 0, while the table is already
    // filled.
    if (n < 2)
        return;

    std::vector<float> periods;
    periods.reserve (size_t (n - 1));
    for (int j = 1; j < n; ++j)
        periods.push_back (float (juce::int64 (marks[j]) - marks[j - 1]));

    // The upper of the two middle periods for an even count; a partial selection suffices.
    const auto middle = periods.begin() + std::ptrdiff_t (periods.size() / 2);
    std::nth_element (periods.begin(), middle, periods.end());
    median_period = *middle;
}

} // namespace tlvn
