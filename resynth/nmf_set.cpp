/*
 * Builds the sparse spectra of a four-layer decomposition and moves whole decompositions to and
 * from flat juce::var arrays. Each stored array opens with a magic number, and the spectrum and
 * envelope arrays carry their own count, which must match the array's length exactly before any
 * element is read. NMFSet nests the layer arrays at fixed positions, so its writer and reader have
 * to change together. WtSpec keeps a sorted flag: adding a partial clears it, and both the writer
 * and the expansion to a full spectrum sort first, so either may reorder the partials.
 */
#include "resynth/nmf_set.h"

#include "core/var_reading.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tlvn
{

WtSpec::WtSpec (int size_in_bins)
    : size (std::max (0, size_in_bins))
{
}

WtSpec::WtSpec (FloatArray::Floats magnitudes, float, bool)
{
    const int m = magnitudes.size();
    // 1024 magnitudes keep size 1024; a count that is no power of two loses one, so 1025 also
    // gives 1024.
    size = (m > 0 && juce::isPowerOfTwo (m)) ? m : std::max (0, m - 1);

    if (size < 3)
        return;

    const float* mag = magnitudes.getRawDataPointer();
    const int last = size - 1;

    // Bins 0 and size − 1 never become partials. The outer neighbours are clamped, so bin 1 is
    // compared with bin 0 twice, and the extra last magnitude of a 2^n + 1 input is not read.
    for (int i = 1; i <= size - 2; ++i)
    {
        const float x = mag[i];
        if (x > mag[i - 1] && x > mag[std::max (i - 2, 0)] && x > mag[i + 1] && x > mag[std::min (i + 2, last)]
            && x > 1e-5f)
        {
            add (i, { x, 0.0f });
        }
    }
}

void WtSpec::add (int bin, std::complex<float> value)
{
    // Cleared for a replacement too, since the new value can change the partial's rank.
    sorted = false;

    for (auto& partial : partials)
    {
        if (partial.bin == bin)
        {
            partial.value = value;
            return;
        }
    }

    partials.add ({ bin, value });
}

void WtSpec::sort_by_descending_mag()
{
    if (sorted)
        return;

    // NaN magnitudes (from damaged stored values) rank below every real one, so the comparison
    // stays a strict weak order.
    const auto rank = [] (const Partial& p)
    {
        const float mag = p.get_mag();
        return std::isnan (mag) ? -1.0f : mag;
    };

    std::sort (partials.begin(), partials.end(),
               [&rank] (const Partial& a, const Partial& b) { return rank (a) > rank (b); });
    sorted = true;
}

juce::Array<std::complex<float>> WtSpec::create_spec_with_strongest_mags (float amount)
{
    const int count = partials.size();
    // With 40 partials, 0.5 becomes 20 and 1.0 becomes all 40, while 1.5 is already a count and
    // keeps one.
    if (amount <= 1.0f)
        amount *= float (count);

    sort_by_descending_mag();

    juce::Array<std::complex<float>> spectrum;
    spectrum.insertMultiple (0, {}, size);

    // Compared before converting, so that no amount (huge, NaN) reaches an undefined cast.
    int keep = 1;
    if (amount >= float (count))
        keep = count;
    else if (amount >= 2.0f)
        keep = int (amount);
    // An empty spectrum ends with keep at 0 here, whatever the amount was.
    keep = std::min (keep, count);

    for (int p = 0; p < keep; ++p)
    {
        const auto& partial = partials.getReference (p);
        // add() accepts any bin, so the range is checked here: Array::set past the end would
        // append and make the spectrum longer than size. A skipped partial still uses up one of
        // the kept places.
        if (partial.bin >= 0 && partial.bin < size)
            spectrum.set (partial.bin, partial.value);
    }

    return spectrum;
}

std::unique_ptr<WtSpec> WtSpec::create_from_var (const juce::var& v)
{
    const auto* items = v.getArray();
    if (items == nullptr || items->size() < 4 || VarReading::to_int (items->getReference (0)) != magic_number)
        return nullptr;

    const int n = VarReading::to_int (items->getReference (1));
    // n & (n − 1) is zero just for powers of two and for 0: 6 & 5 leaves 4, so 6 is refused. Size
    // 0 passes, and every partial is then dropped as out of range.
    if (n < 0 || (n & (n - 1)) != 0 || n > max_stored_size)
        return nullptr;

    const int count = VarReading::to_int (items->getReference (2));
    // Four header items and three per partial, so two partials need exactly 10. The 64-bit sum
    // keeps a huge stored count from overflowing and passing the test.
    if (count < 0 || juce::int64 (items->size()) != 4 + 3 * juce::int64 (count))
        return nullptr;

    auto spec = std::make_unique<WtSpec> (n);
    // ARGB is stored as a signed int, so opaque colours are negative there; the cast to uint32
    // restores the bits.
    spec->colour = juce::Colour (juce::uint32 (VarReading::to_int (items->getReference (3))));

    // Where each bin's partial sits, so that a repeated bin replaces its value in one step
    // instead of a search through all partials.
    std::vector<int> slot_of_bin (size_t (n), -1);

    for (int p = 0; p < count; ++p)
    {
        const int bin = VarReading::to_int (items->getReference (4 + 3 * p));
        if (bin < 0 || bin >= n)
            continue; // outside the spectrum: no table could hold it

        const std::complex<float> value { VarReading::to_float (items->getReference (5 + 3 * p)),
                                          VarReading::to_float (items->getReference (6 + 3 * p)) };
        auto& slot = slot_of_bin[size_t (bin)];

        if (slot < 0)
        {
            slot = spec->partials.size();
            spec->partials.add ({ bin, value });
        }
        else
        {
            spec->partials.getReference (slot).value = value;
        }

        spec->sorted = false;
    }

    // Sorting has to wait until the loop is done, because slot_of_bin holds positions in the
    // unsorted array.
    spec->sort_by_descending_mag();
    return spec;
}

juce::var WtSpec::get_as_var()
{
    sort_by_descending_mag();

    juce::Array<juce::var> items;
    items.ensureStorageAllocated (4 + 3 * partials.size());
    items.add (magic_number);
    items.add (size);
    items.add (partials.size());
    items.add (int (colour.getARGB()));

    for (const auto& partial : partials)
    {
        items.add (partial.bin);
        items.add (double (partial.value.real()));
        items.add (double (partial.value.imag()));
    }

    return juce::var (std::move (items));
}

std::unique_ptr<WtEnv> WtEnv::create_from_var (const juce::var& v)
{
    const auto* items = v.getArray();
    if (items == nullptr || items->size() < 2 || VarReading::to_int (items->getReference (0)) != magic_number)
        return nullptr;

    const int count = VarReading::to_int (items->getReference (1));
    // An envelope of three values needs exactly five items; a count of 0 is valid and gives an
    // empty envelope.
    if (count < 0 || juce::int64 (items->size()) != 2 + juce::int64 (count))
        return nullptr;

    auto env = std::make_unique<WtEnv>();
    env->values.resize (count);
    for (int i = 0; i < count; ++i)
        env->values.set (i, VarReading::to_float (items->getReference (2 + i)));

    return env;
}

juce::var WtEnv::get_as_var() const
{
    juce::Array<juce::var> items;
    items.ensureStorageAllocated (2 + values.size());
    items.add (magic_number);
    items.add (values.size());
    for (const auto value : values)
        items.add (double (value));

    return juce::var (std::move (items));
}

NMFSet::NMFSet (bool placeholder)
{
    if (! placeholder)
        return;

    sample_rate = 44100.0;
    pitch = 110.0;
    duration = 0.2;
    name = "empty";

    // Each layer gets an object of its own, so changing one leaves the others alone. The equal
    // sizes and lengths let the placeholder pass is_valid().
    for (auto& spectrum : spectra)
        spectrum = std::make_shared<WtSpec> (1024);
    for (auto& envelope : envelopes)
        envelope = std::make_shared<WtEnv>();
}

NMFSet::~NMFSet() = default;

bool NMFSet::is_valid() const
{
    // All pointers are checked before the next loop dereferences them to compare with layer 0.
    for (int k = 0; k < 4; ++k)
        if (spectra[size_t (k)] == nullptr || envelopes[size_t (k)] == nullptr)
            return false;

    for (int k = 1; k < 4; ++k)
        if (spectra[size_t (k)]->size != spectra[0]->size
            || envelopes[size_t (k)]->values.size() != envelopes[0]->values.size())
            return false;

    // A NaN fails these comparisons, so it makes the set invalid as well.
    return sample_rate > 0.0 && pitch > 0.0 && duration > 0.0;
}

juce::var NMFSet::get_as_var()
{
    juce::Array<juce::var> items;
    items.add (magic_number);
    items.add (sample_rate);
    items.add (pitch);
    items.add (duration);
    items.add (name);

    // A missing part is written as void, which reads back as missing.
    for (auto& spectrum : spectra)
        items.add (spectrum != nullptr ? spectrum->get_as_var() : juce::var());
    for (auto& envelope : envelopes)
        items.add (envelope != nullptr ? envelope->get_as_var() : juce::var());

    // A missing grain set adds no item, unlike a missing layer: the array has 13 items without it
    // and 14 with it, which is how the reader tells.
    if (grain_set != nullptr)
        items.add (grain_set->as_var());

    return juce::var (std::move (items));
}

std::shared_ptr<NMFSet> NMFSet::create_from_var (const juce::var& v)
{
    const auto* items = v.getArray();
    if (items == nullptr || (items->size() != 13 && items->size() != 14)
        || VarReading::to_int (items->getReference (0)) != magic_number)
        return nullptr;

    auto set = std::make_shared<NMFSet> (false);
    set->sample_rate = VarReading::to_double (items->getReference (1));
    set->pitch = VarReading::to_double (items->getReference (2));
    set->duration = VarReading::to_double (items->getReference (3));
    set->name = VarReading::to_string (items->getReference (4));

    for (int k = 0; k < 4; ++k)
    {
        // Spectra sit at items 5 to 8 and envelopes at 9 to 12, in the order get_as_var() adds
        // them.
        set->spectra[size_t (k)] = WtSpec::create_from_var (items->getReference (5 + k));
        set->envelopes[size_t (k)] = WtEnv::create_from_var (items->getReference (9 + k));
    }

    if (items->size() == 14)
        set->grain_set = std::make_shared<Grain4Set> (items->getReference (13));

    return set;
}

} // namespace tlvn
