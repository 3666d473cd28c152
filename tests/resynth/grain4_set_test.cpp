/*
 * Checks how a set of four grain layers is stored in a juce::var and read back, which sets count
 * as usable, and how PsolaIndex turns pitch marks into a table. usable_set() gives a set that
 * passes is_usable(); most cases spoil one part of it, or of the array its as_var() makes, and
 * look at the outcome. A stored form of the wrong outer shape must read as the default set that
 * expect_default() describes, while damage inside a well-shaped form is read as far as possible
 * and leaves the set unusable. The PsolaIndex test needs no grain set.
 */
#include "resynth/grain4_set.h"

#include "core/var_converter.h"
#include "resynth/wav_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace tlvn
{
namespace grain4_set_test
{

using Vars = juce::Array<juce::var>;

Grain4Set usable_set()
{
    Grain4Set set;
    for (int k = 0; k < 4; ++k)
    {
        FloatArray::Floats layer;
        // Layer k takes steps of k + 1 modulo 17, so the four layers differ and a round trip that
        // swapped two would fail. Layer 1 at i = 10 holds 20 % 17 = 3, stored as 3/17.
        for (int i = 0; i < 1000; ++i)
            layer.add (float ((i * (k + 1)) % 17) / 17.0f);
        set.layers.add (layer);
    }
    set.sample_rate = 44100.0;
    // 441 Hz at 44100 Hz is a period of 100 samples, the distance between the marks below.
    set.pitch = 441.0;
    set.duration = 1000.0 / 44100.0;
    set.name = "voice.wav";
    set.pitch_marks = { 0, 100, 200, 300 };
    return set;
}

void expect_default (const Grain4Set& set, const char* what)
{
    EXPECT_TRUE (set.layers.isEmpty()) << what;
    EXPECT_EQ (set.sample_rate, -1.0) << what;
    EXPECT_EQ (set.pitch, -1.0) << what;
    EXPECT_EQ (set.duration, -1.0) << what;
    EXPECT_TRUE (set.name.isEmpty()) << what;
    EXPECT_TRUE (set.pitch_marks.isEmpty()) << what;
    // The set keeps its own magic even after reading a form that carried a different one.
    EXPECT_EQ (set.magic, 2466621) << what;
}

TEST (Grain4Set, UsableSetRoundTripsThroughItsStoredForm)
{
    const auto set = usable_set();
    ASSERT_TRUE (set.is_usable());

    const auto v = set.as_var();
    ASSERT_TRUE (v.isArray());
    ASSERT_EQ (v.size(), 10);
    EXPECT_TRUE (v[0].isInt());
    EXPECT_EQ (int (v[0]), 2466621);
    EXPECT_TRUE (v[1].isDouble());
    EXPECT_EQ (int (v[5][1]), 1000);
    ASSERT_TRUE (v[9].isBinaryData());
    // Four marks of four bytes each. Byte 4 is the low byte of the second mark, 100; in big-endian
    // order it would be 0.
    EXPECT_EQ (v[9].getBinaryData()->getSize(), 16u);
    EXPECT_EQ (static_cast<const juce::uint8*> (v[9].getBinaryData()->getData())[4], 100); // little-endian

    const Grain4Set back (v);
    EXPECT_TRUE (back.is_usable());
    EXPECT_EQ (back.layers, set.layers);
    EXPECT_EQ (back.pitch_marks, set.pitch_marks);
    EXPECT_EQ (back.sample_rate, set.sample_rate);
    EXPECT_EQ (back.pitch, set.pitch);
    EXPECT_EQ (back.duration, set.duration);
    EXPECT_EQ (back.name, set.name);
}

TEST (Grain4Set, OnlyUsableSetsAreWritten)
{
    struct Case
    {
        const char* what;
        std::function<void (Grain4Set&)> spoil;
    };
    const Case cases[] = {
        { "a short layer", [] (Grain4Set& s) { s.layers.getReference (3).removeLast(); } },
        { "three layers", [] (Grain4Set& s) { s.layers.removeLast(); } },
        { "two marks", [] (Grain4Set& s) { s.pitch_marks = { 0, 100 }; } },
        { "pitch 0", [] (Grain4Set& s) { s.pitch = 0.0; } },
        { "no sample rate", [] (Grain4Set& s) { s.sample_rate = -1.0; } },
        { "NaN duration", [] (Grain4Set& s) { s.duration = std::nan (""); } },
        { "marks standing still", [] (Grain4Set& s) { s.pitch_marks = { 0, 100, 100, 300 }; } },
        { "marks going back", [] (Grain4Set& s) { s.pitch_marks = { 0, 300, 200, 400 }; } },
        { "a mark before the audio", [] (Grain4Set& s) { s.pitch_marks = { -1, 100, 200 }; } },
        { "a mark past the audio", [] (Grain4Set& s) { s.pitch_marks = { 0, 100, 1000 }; } },
    };

    for (const auto& c : cases)
    {
        // A fresh set for each case keeps the damage of one from hiding the next.
        auto set = usable_set();
        c.spoil (set);
        EXPECT_FALSE (set.is_usable()) << c.what;
        EXPECT_TRUE (set.as_var().isVoid()) << c.what;
    }

    auto edge = usable_set();
    edge.pitch_marks = { 0, 500, 999 }; // the last sample is still inside
    EXPECT_TRUE (edge.is_usable());
}

TEST (Grain4Set, FormsOfTheWrongShapeReadAsTheDefaultSet)
{
    // The array is copied while the temporary var still lives; a reference would dangle after this
    // statement. The dereference relies on the set being usable, since as_var() gives void
    // otherwise.
    const auto good = *usable_set().as_var().getArray();

    auto eleven = good;
    eleven.add (1);
    auto nine = good;
    nine.removeLast();
    auto wrong_magic = good;
    wrong_magic.set (0, 2466622);
    auto magic_as_array = good;
    magic_as_array.set (0, Vars { 2466621 });

    expect_default (Grain4Set (juce::var (eleven)), "eleven elements");
    expect_default (Grain4Set (juce::var (nine)), "nine elements");
    expect_default (Grain4Set (juce::var (wrong_magic)), "wrong magic");
    expect_default (Grain4Set (juce::var (magic_as_array)), "magic inside an array");
    expect_default (Grain4Set (juce::var()), "void");
    expect_default (Grain4Set (juce::var ("2466621")), "text");

    // The magic compares by value across number kinds.
    auto magic_as_double = good;
    magic_as_double.set (0, 2466621.0);
    EXPECT_TRUE (Grain4Set (juce::var (magic_as_double)).is_usable());
}

TEST (Grain4Set, DamagedPartsReadButLeaveTheSetUnusable)
{
    const auto good = *usable_set().as_var().getArray();

    auto ten_byte_marks = good;
    ten_byte_marks.set (9, juce::var (juce::MemoryBlock (10, true)));
    // With round brackets outside this line would declare a function, hence the braces. Ten bytes
    // are two and a half ints, and the two whole ones are not kept either.
    const Grain4Set odd_marks { juce::var (ten_byte_marks) };
    EXPECT_EQ (odd_marks.layers.size(), 4);
    EXPECT_TRUE (odd_marks.pitch_marks.isEmpty());
    EXPECT_FALSE (odd_marks.is_usable());

    auto marks_as_array = good;
    marks_as_array.set (9, Vars { 0, 100, 200 });
    EXPECT_TRUE (Grain4Set (juce::var (marks_as_array)).pitch_marks.isEmpty());

    // A layer that is not sample data reads as an empty layer.
    auto bad_layer = good;
    // Element 7 is layer 2, as the layers start at element 5. It stays in place as an empty layer,
    // so the count is still 4.
    bad_layer.set (7, "layer");
    const Grain4Set short_layer { juce::var (bad_layer) };
    EXPECT_EQ (short_layer.layers.size(), 4);
    EXPECT_TRUE (short_layer.layers[2].isEmpty());
    EXPECT_FALSE (short_layer.is_usable());

    // Marks beyond the layers, as damaged state could carry, are refused.
    auto far_marks = good;
    far_marks.set (9, VarConverter<juce::Array<int>>::to_var ({ 0, 100, 5000 }));
    EXPECT_FALSE (Grain4Set (juce::var (far_marks)).is_usable());
}

TEST (Grain4Set, MarksThatCrowdOrLayersLongerThanTheAnalysisMakesAreRefused)
{
    struct Case
    {
        const char* what;
        FloatArray::Ints marks;
        int layer_length;
        bool usable;
    };
    // The distances decide here: 4 beside 39995 is refused, 400 beside 100 is exactly four times
    // and passes, 401 beside 100 does not.
    const Case cases[] = {
        { "crowded start", { 0, 4, 39999 }, 40000, false },
        { "crowded end", { 0, 1000, 2000, 2004 }, 40000, false },
        { "distances four times apart", { 0, 400, 500, 900 }, 1000, true },
        { "just beyond four times", { 0, 401, 501 }, 1000, false },
        { "the longest layer", { 0, 100, 200 }, Grain4Set::max_layer_length, true },
        { "one sample longer", { 0, 100, 200 }, Grain4Set::max_layer_length + 1, false },
    };

    for (const auto& c : cases)
    {
        auto set = usable_set();
        // All four layers change together, because layers of unequal length would be refused for
        // that reason alone.
        for (auto& layer : set.layers)
            layer.resize (c.layer_length);
        set.pitch_marks = c.marks;
        EXPECT_EQ (set.is_usable(), c.usable) << c.what;

        // What the stored form of such a set would read as.
        auto stored = *usable_set().as_var().getArray();
        // The form is put together by hand: as_var() gives void for an unusable set, so the
        // refused cases could not be written through it.
        for (int k = 0; k < 4; ++k)
            stored.set (5 + k, WavLoader::get_as_var_from_wav (set.layers[k].getRawDataPointer(), c.layer_length));
        stored.set (9, VarConverter<juce::Array<int>>::to_var (c.marks));
        EXPECT_EQ (Grain4Set (juce::var (stored)).is_usable(), c.usable) << c.what;
    }
}

TEST (PsolaIndex, BlockTableAdvancesOneMarkPerBlock)
{
    struct Case
    {
        FloatArray::Ints marks;
        int length;
        FloatArray::Ints table;
        float median;
    };
    // The table has one entry for every 32 samples begun, so 400 gives 13 and 65 gives 3. An entry
    // is the last mark at or before the block start: block 4 starts at 128, past mark 100, and
    // holds 1. It rises by at most one per block, so with marks 10 apart the block at 32 holds 1,
    // not 3. The median does not depend on the length.
    const Case cases[] = {
        { { 0, 100, 200, 300 }, 400, { 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3 }, 100.0f },
        { { 0, 10, 20, 30 }, 64, { 0, 1 }, 10.0f },           // lags: one step per block
        { { 0, 10, 40 }, 96, { 0, 1, 2 }, 30.0f },            // upper middle of 10 and 30
        { { 50, 70, 75, 100 }, 65, { 0, 0, 0 }, 20.0f },      // before marks[1]: 0
        { { 5 }, 100, { 0, 0, 0, 0 }, 0.0f },
        { {}, 33, { 0, 0 }, 0.0f },
        { { 0, 10, 20 }, 0, {}, 10.0f },
        { { 0, 10, 20 }, -7, {}, 10.0f },
        { { 0, 7, 9, 30, 31 }, 32, { 0 }, 7.0f },             // periods 7, 2, 21, 1: upper middle of 1 2 7 21
    };

    for (const auto& c : cases)
    {
        const PsolaIndex index (c.marks, c.length);
        EXPECT_EQ (index.block_table, c.table) << "length " << c.length;
        EXPECT_EQ (index.marks, c.marks);
        // Even a length of -7 is kept as given; it only leaves the table empty.
        EXPECT_EQ (index.length, c.length);
        EXPECT_EQ (index.median_period, c.median) << "length " << c.length;
    }
}

} // namespace
} // namespace tlvn
