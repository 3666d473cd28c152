/*
 * Checks the stored juce::var forms of NMFSet and of its parts, the sparse spectra and the
 * envelopes, along with peak picking and the choice of the strongest partials. spectrum_form() and
 * envelope_form() write stored parts by hand, and placeholder_form() gives a whole valid set to
 * put them into. Three outcomes are kept apart: a wrong outer shape reads as null, a bad part
 * gives a set that is_valid() refuses, and a partial outside its spectrum is dropped while the
 * rest is kept. A set holds four spectra, four envelopes and, if present, a grain set as the last
 * element.
 */
#include "resynth/nmf_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tlvn
{
namespace nmf_set_test
{

using Vars = juce::Array<juce::var>;

// The form is a head of magic, size, count and colour, then bin, real and imaginary part for each
// partial. A negative count means that it is worked out from the triples; any other is written as
// given, even if it does not match them.
juce::var spectrum_form (int size, std::vector<juce::var> triples, int count = -1, int colour = 0)
{
    Vars items { WtSpec::magic_number, size, count >= 0 ? count : int (triples.size() / 3), colour };
    for (const auto& t : triples)
        items.add (t);
    return items;
}

juce::var envelope_form (std::vector<float> values)
{
    // The count is taken from the values, so forms with a wrong count are written out as Vars in
    // the tests.
    Vars items { WtEnv::magic_number, int (values.size()) };
    for (const auto v : values)
        items.add (double (v));
    return items;
}

Vars placeholder_form()
{
    // The array is returned by value, so it is copied before the temporary var that owns it goes
    // away.
    return *NMFSet (true).get_as_var().getArray();
}

// Keeps the order of the partials, so comparing the result checks the sorting as well as the bins.
std::vector<int> bins_of (const WtSpec& spec)
{
    std::vector<int> bins;
    for (const auto& p : spec.partials)
        bins.push_back (p.bin);
    return bins;
}

/** A small usable grain set: four equal layers and three ascending marks. */
std::shared_ptr<Grain4Set> small_grain_set()
{
    auto grains = std::make_shared<Grain4Set>();
    for (int k = 0; k < 4; ++k)
    {
        FloatArray::Floats layer;
        for (int i = 0; i < 64; ++i)
            layer.add (float (k) + float (i) / 64.0f);
        grains->layers.add (layer);
    }
    grains->sample_rate = 44100.0;
    grains->pitch = 220.0;
    grains->duration = 64.0 / 44100.0;
    grains->name = "grains.wav";
    // Three marks at distances 17 and 20, all inside the 64 samples, are enough for a usable set.
    grains->pitch_marks = { 3, 20, 40 };
    return grains;
}

TEST (NMFSet, PlaceholderWritesItsExactThirteenElementForm)
{
    NMFSet placeholder (true);
    ASSERT_TRUE (placeholder.is_valid());
    EXPECT_EQ (placeholder.grain_set, nullptr);

    const auto v = placeholder.get_as_var();
    const Vars expected_head { 555666, 44100.0, 110.0, 0.2, "empty" };
    ASSERT_TRUE (v.isArray());
    ASSERT_EQ (v.size(), 13);
    for (int i = 0; i < expected_head.size(); ++i)
    {
        // A plain comparison would let 555666.0 or a text pass for the int; this one also checks
        // the kind of each element.
        EXPECT_TRUE (v[i].equalsWithSameType (expected_head[i])) << "element " << i;
    }
    for (int k = 0; k < 4; ++k)
    {
        // An empty spectrum still states its size of 1024, while an empty envelope has only its
        // magic and a count of 0.
        EXPECT_EQ (*v[5 + k].getArray(), (Vars { 72367789, 1024, 0, 0 }));
        EXPECT_TRUE (v[5 + k][1].isInt());
        EXPECT_EQ (*v[9 + k].getArray(), (Vars { 525354, 0 }));
    }

    const auto back = NMFSet::create_from_var (v);
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->is_valid());
    EXPECT_EQ (back->name, "empty");
    EXPECT_EQ (back->grain_set, nullptr);

    // Every detail of an empty spectrum is all zeros.
    for (const float amount : { 0.0f, 0.05f, 1.0f, 1.0001f, 4.0f })
    {
        const auto full = back->spectra[0]->create_spec_with_strongest_mags (amount);
        ASSERT_EQ (full.size(), 1024);
        for (const auto& c : full)
            ASSERT_EQ (c, std::complex<float> ());
    }
}

TEST (NMFSet, FullSetWithGrainSetRoundTrips)
{
    NMFSet set (false);
    set.sample_rate = 44100.0;
    set.pitch = 196.0;
    set.duration = 1.5;
    set.name = "cello.wav";
    for (int k = 0; k < 4; ++k)
    {
        auto spec = std::make_shared<WtSpec> (16);
        // Added out of order: the magnitudes are 0.5, 2 and about 0.14, so strongest first means
        // bins 7 + k, 3, 1.
        spec->add (3, { 0.5f, 0.0f });
        spec->add (7 + k, { 0.0f, -2.0f });
        spec->add (1, { 0.1f, 0.1f });
        spec->colour = juce::Colour (0xff102030u + juce::uint32 (k));
        set.spectra[size_t (k)] = spec;

        auto env = std::make_shared<WtEnv>();
        // The envelopes are equally long and the spectra equally large, since a set whose parts
        // differ in size is not valid.
        env->values = { 0.0f, 0.5f * float (k), 1.0f };
        set.envelopes[size_t (k)] = env;
    }
    set.grain_set = small_grain_set();
    ASSERT_TRUE (set.is_valid());

    // These spectra are still in the order of adding, yet the set read back, which is sorted, must
    // write the same value at the end. So writing has to put the strongest partial first too.
    const auto v = set.get_as_var();
    ASSERT_EQ (v.size(), 14);
    // 0xff102030 is 4279246896, beyond the largest int, and wraps to -15720400.
    EXPECT_LT (int (v[5][3]), 0); // an opaque colour is a negative int

    const auto back = NMFSet::create_from_var (v);
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->is_valid());
    EXPECT_EQ (back->sample_rate, 44100.0);
    EXPECT_EQ (back->pitch, 196.0);
    EXPECT_EQ (back->duration, 1.5);
    EXPECT_EQ (back->name, "cello.wav");

    for (int k = 0; k < 4; ++k)
    {
        const auto& spec = *back->spectra[size_t (k)];
        EXPECT_EQ (spec.size, 16);
        EXPECT_EQ (spec.colour, juce::Colour (0xff102030u + juce::uint32 (k)));
        EXPECT_TRUE (spec.sorted);
        EXPECT_EQ (bins_of (spec), (std::vector<int> { 7 + k, 3, 1 })); // strongest first
        EXPECT_EQ (spec.partials[0].value, std::complex<float> (0.0f, -2.0f));
        EXPECT_EQ (back->envelopes[size_t (k)]->values, (FloatArray::Floats { 0.0f, 0.5f * float (k), 1.0f }));
    }

    // Stops the test here, as the lines below dereference the pointer.
    ASSERT_NE (back->grain_set, nullptr);
    const auto& grains = *back->grain_set;
    EXPECT_TRUE (grains.is_usable());
    EXPECT_EQ (grains.pitch_marks, (FloatArray::Ints { 3, 20, 40 }));
    EXPECT_EQ (grains.layers, set.grain_set->layers);
    EXPECT_EQ (grains.name, "grains.wav");

    // Written again it is the same value.
    EXPECT_EQ (back->get_as_var(), v);
}

TEST (NMFSet, FormsOfTheWrongShapeReadAsNull)
{
    const auto good = placeholder_form();
    ASSERT_EQ (good.size(), 13);

    auto twelve = good;
    twelve.removeLast();
    // 13 elements, or 14 with a grain set, are the two lengths that are read, so the cases go one
    // below and one above.
    auto fifteen = good;
    fifteen.add (juce::var());
    fifteen.add (juce::var());
    auto wrong_magic = good;
    wrong_magic.set (0, 555667);
    auto magic_as_text = good;
    magic_as_text.set (0, "555666");

    EXPECT_EQ (NMFSet::create_from_var (juce::var (twelve)), nullptr);
    EXPECT_EQ (NMFSet::create_from_var (juce::var (fifteen)), nullptr);
    EXPECT_EQ (NMFSet::create_from_var (juce::var (wrong_magic)), nullptr);
    EXPECT_EQ (NMFSet::create_from_var (juce::var()), nullptr);
    // Bare text is not an array and gives null, although the same text is accepted as the first
    // element below.
    EXPECT_EQ (NMFSet::create_from_var ("555666"), nullptr);

    // Numbers read through the var conversions whatever kind they are stored as.
    EXPECT_NE (NMFSet::create_from_var (juce::var (magic_as_text)), nullptr);

    // A void grain-set element reads as a grain set without layers.
    auto with_void_grains = good;
    with_void_grains.add (juce::var());
    const auto set = NMFSet::create_from_var (juce::var (with_void_grains));
    ASSERT_NE (set, nullptr);
    // The grain set exists but is empty, and the whole set is valid all the same: is_valid() does
    // not ask for usable grains.
    ASSERT_NE (set->grain_set, nullptr);
    EXPECT_TRUE (set->grain_set->layers.isEmpty());
    EXPECT_TRUE (set->is_valid());
}

TEST (NMFSet, ABadPartLeavesTheSetNotValid)
{
    struct Case
    {
        const char* what;
        int element;
        juce::var part;
    };
    // Elements 5 to 8 are spectra and 9 to 12 envelopes. Three partials need 4 + 9 = 13 elements,
    // so 12 are one short. A spectrum of 512 or an envelope of one value is well formed by itself,
    // but differs from the other three in its set. The count of -1 is written out because
    // spectrum_form() would replace it.
    const Case cases[] = {
        { "spectrum size 1025", 5, spectrum_form (1025, {}) },
        { "spectrum size -2", 6, spectrum_form (-2, {}) },
        { "spectrum too big to build tables from", 7, spectrum_form (1 << 20, {}) },
        { "P = 3 with 12 elements", 5, spectrum_form (1024, { 1, 0.5, 0.0, 2, 0.5, 0.0, 3, 0.5 }, 3) },
        { "P = -1", 5, juce::var (Vars { 72367789, 1024, -1, 0 }) },
        { "spectrum of another size", 8, spectrum_form (512, {}) },
        { "spectrum with the wrong magic", 5, juce::var (Vars { 72367788, 1024, 0, 0 }) },
        { "envelope count beyond its values", 9, juce::var (Vars { 525354, 3, 1.0, 2.0 }) },
        { "negative envelope count", 10, juce::var (Vars { 525354, -1 }) },
        { "envelope of another length", 12, envelope_form ({ 1.0f }) },
        { "envelope not an array", 11, juce::var ("525354") },
    };

    for (const auto& c : cases)
    {
        auto form = placeholder_form();
        form.set (c.element, c.part);
        const auto set = NMFSet::create_from_var (juce::var (form));
        // The outer shape is intact, so a set must come back; only its validity suffers.
        ASSERT_NE (set, nullptr) << c.what;
        EXPECT_FALSE (set->is_valid()) << c.what;
    }

    // Size 0 is a size like any other.
    auto all_empty = placeholder_form();
    // All four are replaced together, because one spectrum of another size would make the set not
    // valid.
    for (int k = 0; k < 4; ++k)
        all_empty.set (5 + k, spectrum_form (0, {}));
    const auto set = NMFSet::create_from_var (juce::var (all_empty));
    ASSERT_NE (set, nullptr);
    EXPECT_TRUE (set->is_valid());

    // Numbers that are not positive make the set not valid.
    for (const int element : { 1, 2, 3 })
    {
        auto form = placeholder_form();
        // Elements 1 to 3 are the sample rate, the pitch and the duration.
        form.set (element, 0.0);
        EXPECT_FALSE (NMFSet::create_from_var (juce::var (form))->is_valid()) << element;
    }
}

TEST (WtSpec, StoredPartialsAreCheckedAndDeduplicated)
{
    // Bin 10 twice: the later value wins and the bin counts once.
    const auto twice = WtSpec::create_from_var (spectrum_form (16, { 10, 1.0, 0.0, 4, 0.5, 0.0, 10, 0.0, 3.0 }));
    ASSERT_NE (twice, nullptr);
    // Bin 10 leads with the magnitude 3 of its later value; the earlier 1.0 is gone.
    EXPECT_EQ (bins_of (*twice), (std::vector<int> { 10, 4 }));
    EXPECT_EQ (twice->partials[0].value, std::complex<float> (0.0f, 3.0f));

    // Bins outside the spectrum are dropped on reading; they would write outside every table.
    const auto outside = WtSpec::create_from_var (spectrum_form (16, { 16, 9.0, 0.0, -1, 9.0, 0.0, 15, 1.0, 0.0 }));
    ASSERT_NE (outside, nullptr);
    // 16 is one past the last bin, which is 15, and -1 is one before the first.
    EXPECT_EQ (bins_of (*outside), (std::vector<int> { 15 }));

    // Damaged numbers never break the sort or the conversions.
    const auto nan = std::nan ("");
    const auto odd = WtSpec::create_from_var (spectrum_form (8, { 1, nan, 0.0, 2, 1e300, 0.0, 1e300, 1.0, 1.0, 3, 0.5, 0.0 }));
    ASSERT_NE (odd, nullptr);
    // The value 1e300 becomes infinite as a float and sorts first, the NaN sorts last, and the
    // partial whose bin is 1e300 is dropped.
    EXPECT_EQ (bins_of (*odd), (std::vector<int> { 2, 3, 1 }));
    EXPECT_TRUE (std::isinf (odd->partials[0].value.real()));

    // An alpha of 255 is stored as a negative int and comes back as the same colour.
    WtSpec coloured (8);
    coloured.colour = juce::Colour (0xff804020u);
    const auto v = coloured.get_as_var();
    EXPECT_EQ (int (v[3]), int (0xff804020u));
    EXPECT_EQ (WtSpec::create_from_var (v)->colour, coloured.colour);
}

// The single partial at bin 3 fits every size in the list, so the size alone decides.
TEST (WtSpec, StoredSizesBeyondTwiceTheAnalysisAreRefused)
{
    // Each analysis makes 1024 bins; a few hundred bytes claiming 65536 would cost seconds and
    // hundreds of megabytes of tables.
    for (const auto& [size, accepted] : { std::pair { 1024, true }, { 2048, true }, { 4096, false }, { 65536, false } })
        EXPECT_EQ (WtSpec::create_from_var (spectrum_form (size, { 3, 1.0, 0.0 })) != nullptr, accepted) << size;
}

TEST (WtSpec, PeakPickingKeepsStrictMaximaOverTwoNeighboursEachSide)
{
    struct Case
    {
        FloatArray::Floats magnitudes;
        int size;
        std::vector<int> bins;
    };
    // In the third case the 9 at index 8 does not count even as a neighbour, or bin 6 with its 3
    // would fall. Bin 6 also shows that a bin next to the upper edge can be kept with one
    // neighbour on that side. In the sixth case a size of 2 gives no peak, although the 4 stands
    // out.
    const std::vector<Case> cases {
        { { 0, 1, 5, 1, 0, 0, 3, 0 }, 8, { 2, 6 } },
        { { 0, 1, 5, 5, 0, 0, 3, 0 }, 8, { 6 } },               // equal neighbouring maxima: none
        { { 0, 1, 5, 1, 0, 0, 3, 0, 9 }, 8, { 2, 6 } },         // 2^n + 1 values: the last is left out
        { { 0, 2, 1, 3, 0, 0, 0, 0 }, 8, { 3 } },               // bin 1 sees the 3 two bins on
        { { 0, 5e-6f, 0, 0, 0, 2e-5f, 0, 0 }, 8, { 5 } },      // 1e-5 is the floor
        { { 0, 4, 0 }, 2, {} },
        { {}, 0, {} },
    };

    for (const auto& c : cases)
    {
        WtSpec spec (c.magnitudes, 0.0f, false);
        EXPECT_EQ (spec.size, c.size);
        EXPECT_EQ (bins_of (spec), c.bins);
        // Picked partials are in bin order, not by strength, so the flag is set only when there
        // are none.
        EXPECT_EQ (spec.sorted, c.bins.empty());
        for (const auto& p : spec.partials)
            EXPECT_EQ (p.value, std::complex<float> (c.magnitudes[p.bin], 0.0f));
    }
}

TEST (WtSpec, StrongestPartialsKeepAFractionOrACount)
{
    // Seven partials of magnitudes 7 (bin 1) down to 1 (bin 7), added weakest first.
    WtSpec spec (16);
    for (int m = 1; m <= 7; ++m)
        spec.add (8 - m, { float (m), 0.0f });

    // Each partial added has a magnitude above zero, so a bin that is not zero in the full
    // spectrum is one that was kept. Rising bins are also falling magnitudes here.
    const auto kept_bins = [&spec] (float amount)
    {
        std::vector<int> bins;
        const auto full = spec.create_spec_with_strongest_mags (amount);
        EXPECT_EQ (full.size(), 16);
        for (int i = 0; i < full.size(); ++i)
            if (std::abs (full[i]) > 0.0f)
                bins.push_back (i);
        return bins;
    };

    struct Case
    {
        float amount;
        std::vector<int> bins;
    };
    // Up to 1 the amount is a fraction of the seven partials, above 1 a count, and both are cut to
    // a whole number: 0.5 · 7 = 3.5 keeps 3. The result is then held between 1 and 7, so 0.05 · 7
    // = 0.35 still keeps one and 100 keeps all. A negative amount or NaN keeps one.
    const Case cases[] = {
        { 0.0f, { 1 } },                           // at least one
        { 0.05f, { 1 } },                          // 0.35 of a partial
        { 0.5f, { 1, 2, 3 } },                     // 3.5 partials
        { 1.0f, { 1, 2, 3, 4, 5, 6, 7 } },         // the fraction 1: all
        { 1.0001f, { 1 } },                        // a count of one
        { 3.0f, { 1, 2, 3 } },
        { 100.0f, { 1, 2, 3, 4, 5, 6, 7 } },
        { -4.0f, { 1 } },
        { std::nanf (""), { 1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kept_bins (c.amount), c.bins) << c.amount;

    EXPECT_FLOAT_EQ (spec.create_spec_with_strongest_mags (1.0001f)[1].real(), 7.0f);

    // A partial added outside the spectrum is skipped, not appended.
    spec.add (40, { 100.0f, 0.0f });
    // The amount 1 asks for all partials, so the one at bin 40 is not just cut off by the count;
    // with magnitude 100 it would have come first.
    const auto full = spec.create_spec_with_strongest_mags (1.0f);
    EXPECT_EQ (full.size(), 16);
    EXPECT_EQ (full[1], std::complex<float> (7.0f, 0.0f));
}

TEST (WtEnv, RoundTripsAndRejectsMiscounts)
{
    WtEnv env;
    env.values = { 0.25f, -1.0f, 3.0f };
    const auto v = env.get_as_var();
    // Two head elements, the magic and the count, then the three values.
    ASSERT_EQ (v.size(), 5);
    EXPECT_TRUE (v[2].isDouble());
    EXPECT_EQ (WtEnv::create_from_var (v)->values, env.values);

    // The count must match the values that follow: 2 with one value is refused, as is 1e12, which
    // does not fit an int. An envelope with no count or another magic is refused too, while a
    // count of 0 with no values is a good empty envelope.
    EXPECT_EQ (WtEnv::create_from_var (juce::var (Vars { 525354, 2, 1.0 })), nullptr);
    EXPECT_EQ (WtEnv::create_from_var (juce::var (Vars { 525354, 1e12, 1.0 })), nullptr);
    EXPECT_EQ (WtEnv::create_from_var (juce::var (Vars { 525354 })), nullptr);
    EXPECT_EQ (WtEnv::create_from_var (juce::var (Vars { 525355, 0 })), nullptr);
    EXPECT_NE (WtEnv::create_from_var (juce::var (Vars { 525354, 0 })), nullptr);
}

} // namespace
} // namespace tlvn
