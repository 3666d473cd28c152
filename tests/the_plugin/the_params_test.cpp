/*
 * Checks the plugin's global host parameters against a hand-written table, so that a changed id,
 * name, range or default makes a test fail. The table holds templates; all_rows expands each into
 * one entry per number, and table_ids reduces those to bare ids in the same order. The first test
 * compares the catalogue field by field, the second runs TheParams::add_all twice and compares
 * sizes and contents, and the third looks at the order, defaults and texts that a processor
 * reports. Each test fills the catalogue through add_all itself, so none depends on another having
 * run first.
 */
#include "params/param_description.h"
#include "support/param_test_processor.h"
#include "the_plugin/the_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace tlvn
{
namespace the_params_test
{

// One builder row of the product's tables, as stored in presets and host projects. "$" stands
// for each of `numbers`; `value` is the ranged default (four significant digits) or, for a
// choice row, the default index.
struct Row
{
    // A row expands to one parameter per entry, so this list must not be empty: the row would
    // silently drop out of every comparison and only the total of 79 would tell.
    juce::StringArray numbers;
    // The expanded id is the key into the catalogue: "osc$_oct" with "1" becomes "osc1_oct".
    const char* id;
    const char* short_name;
    // Has to differ between all expanded rows, which the second test checks. The short name may
    // repeat, as "WET" and "GAIN" do.
    const char* daw_name;
    // May hold a "$" too and cannot be derived from the id: osc1_gain belongs to ROZO1, osc1_oct
    // to OSC1 and z05_rozo1_coarse to PRESET.
    const char* section;
    // For a choice row the range runs from 0 to the number of choices minus one, so z04_Poly with
    // five choices spans 0 to 4. The centre is often the arithmetic midpoint, such as 210 for 20
    // to 400, but legato_time has 0.2 in a range of 0 to 10, so it has to be written out.
    float min, max, value, centre;
    // With 1 the last test expects a value of 6 to read "6.0"; with -1 it expects 120 to read
    // "120".
    int decimals;
    // Does not follow from the sign of min: osc$_gain starts at -120 and is not bipolar, while
    // osc$_wtf runs from 0.125 to 0.875 and is.
    bool bipolar;
    float mod_scale;
    const char* unit;
    // Also decides the expected automatable flag: a row with choices must not be automatable.
    // Switches such as mono_mode list no choices and so must be.
    juce::StringArray choices;
    const char* tooltip;
};

// These lists must stay above the table: objects at namespace scope in one source file are
// initialised in the order of their definitions, and the table copies them. The first list has a
// single entry, so a row without a "$" expands exactly once. Entries are inserted as text, which
// is why the envelopes keep their leading zero, as in z01_ADSR_01_A.
const juce::StringArray one { "" }, osc { "1" }, lfos { "1", "2", "3" }, envs { "01", "02" };
const juce::StringArray none;

// clang-format off
const Row rows[] = {
    { one, "mono_mode", "MONO", "Mono Mode", "PRESET", 0, 1, 0, 0.5f, -1, false, 1, "", none, "If active it behaves like a monophonic synth." },
    { one, "porta_mode", "GLISS", "Glissando", "PRESET", 0, 1, 0, 0.5f, -1, false, 1, "", none, "If active the pitch moves continuously between notes that are played legato." },
    { one, "legato_time", "TIME", "Legato Time", "PRESET", 0, 10, 0.2f, 0.2f, -1, false, 1, "", none, "The time it takes for the pitch to move between two notes." },
    { one, "fil_chain_mix", "WET", "Filter Chain Wet", "FIL", 0, 1, 1, 0.5f, -1, false, 1, "", none, "The dry/wet of the entire filter-section." },
    { one, "z03_03_fil_gain", "GAIN", "Filter Gain", "FIL", -3, 3, 0, 0, -1, true, 1, "", none, "You can adjust the gain of the entire filter-section." },
    { osc, "osc$_active", "ACTIVE", "OSC$ active", "ROZO$", 0, 1, 1, 0.5f, -1, false, 1, "", { "OFF", "ON" }, "You can switch the ROZO on and off." },
    { osc, "osc$_chain_mix", "WET", "OSC$ Chain Wet", "OSC$", 0, 1, 1, 0.5f, -1, false, 1, "", none, "The dry/wet of the entire OSC chain." },
    { osc, "osc$_oct", "OCT", "OSC$ Oct", "OSC$", -2, 2, 0, 0, 0, true, 1, "", none, "Transposition in octaves." },
    { osc, "osc$_p0", "SAW", "OSC$ Saw", "ROZO$", 0, 1, 0, 0.5f, -1, false, 1, "", none, "This transformer makes the timbre more saw-like." },
    { osc, "osc$_p1", "SQ", "OSC$ Square", "ROZO$", 0, 1, 0, 0.3f, -1, false, 1, "", none, "This transformer tries to make the timbre more square like." },
    { osc, "osc$_p2", "ANIM", "OSC$ Anim", "ROZO$", 0, 1, 0, 0.1f, -1, false, 1, "", none, "This transformer animates the signal." },
    { osc, "osc$_p3", "DIRT", "OSC$ Dirt", "ROZO$", 0, 1, 0, 0.5f, -1, false, 1, "", none, "This transformer adds digital dirt and noise." },
    { osc, "osc$_p4", "FM AMT", "OSC$ FM Amt", "ROZO$", 0, 1, 0, 0.1f, -1, false, 1, "", none, "This transformer applies frequency modulation to the ROZO." },
    { osc, "osc$_p5", "BRIGHT", "OSC$ FM Ratio", "ROZO$", -4, 4, 0, 0, -1, true, 1, "", none, "This transformer changes the harmonic ratio of the frequency modulation." },
    { osc, "osc$_p6", "INHARM", "OSC$ Inharm", "ROZO$", -0.3f, 1, 0, 0, -1, true, 1, "", none, "This transformer adds inharmonics." },
    { osc, "osc$_p7", "SYNC", "OSC$ Sync", "ROZO$", 0, 1, 0, 0.2f, -1, false, 1, "", none, "This transformer modifies the timbre similar to classical oscillator sync." },
    { osc, "osc$_p8", "STRING", "OSC$ String", "ROZO$", 0, 1, 0, 0.05f, -1, false, 1, "", none, "This transformer modifies the timbre by mangling the phase and produces a string like timbre." },
    { osc, "osc$_pos", "POS", "OSC$ Pos", "ROZO$", -1, 1, 0, 0, -1, true, 0.5f, "", none, "The position of playback on the ROZO." },
    { osc, "osc$_pA", "PURE", "OSC$ Pure", "ROZO$", 0, 1, 0, 0.5f, -1, false, 1, "", none, "This transformer purifies the signal like in a wind instrument towards a sine wave." },
    { osc, "osc$_pB", "SPREAD", "OSC$ Spread", "ROZO$", 0, 1, 1, 0.5f, -1, false, 1, "", none, "This transformer widens the stereo image." },
    { osc, "osc$_brass", "BRASS", "OSC$ Brass", "ROZO$", 0, 0.7f, 0, 0.35f, -1, false, 1, "", none, "This transformer modifies the timbre like in a brass instrument." },
    { osc, "osc$_wtf", "WTF", "OSC$ WTF", "ROZO$", 0.125f, 0.875f, 0.5f, 0.5f, -1, true, 1, "", none, "This allows to suppress timbral / temporal layers in the ROZO." },
    { osc, "osc$_gain", "GAIN", "OSC$ Gain", "ROZO$", -120, 24, 11.1f, 0, 1, false, 1, "", none, "The gain of the ROZO." },
    { osc, "osc$_pan", "PAN", "OSC$ Pan", "ROZO$", -1, 1, 0, 0, -1, true, 1, "", none, "The panning between left and right of the ROZO." },
    { osc, "osc$_smooth", "SMOOTH", "OSC$ Smooth", "ROZO$", 0, 1, 0, 0.5f, -1, false, 1, "", none, "This transformer smoothes the temporal layers of the ROZO." },
    { osc, "z05_rozo$_coarse", "COARSE", "ROZO$ Coarse", "PRESET", -6, 6, 0, 0, -1, true, 1, "ST", none, "Coarse tuning for the ROZO (+-6 semitones) - w/o impacting the OSC section." },
    { osc, "z05_rozo$_fine", "FINE", "ROZO$ Fine", "PRESET", -100, 100, 0, 0, -1, true, 1, "C", none, "Fine tuning for the ROZO (+-100 cents) - w/o impacting the OSC section." },
    { osc, "z07_rozo$_oct", "OCT", "ROZO$ Oct", "PRESET", -2, 2, 0, 0, -1, true, 1, "OCT", none, "Octave tuning for the ROZO (+-2 octs) - w/o impacting the OSC section." },
    { osc, "z08_rozo$_i2_mode", "MODE", "ROZO$ Mode", "ROZO$", 0, 3, 0, 1.5f, -1, false, 1, "", { "WAVE", "SOFT", "GRAIN", "FLAT" }, "" },
    { one, "fx1_wet", "SEND", "FX 1 send", "FX1", 0, 1, 1, 0.5f, -1, false, 1, "", none, "The amount of signal thats been sent to FX 1. Can be modulated - per voice." },
    { one, "fx1_mix", "WET", "FX 1 wet", "FX1", 0, 1, 1, 0.5f, -1, false, 1, "", none, "The dry/wet for the output of the FX 1 chain." },
    { one, "master_gain", "OUT", "Out Gain", "PRESET", -80, 48, 6, 6, 1, false, 1, "", none, "The master gain." },
    { one, "minus_6db", "-6dB", "Minus 6dB", "PRESET", 0, 1, 0, 0.5f, -1, false, 1, "", none, "If active the output is reduced by 6 dB." },
    { one, "limiter_on", "ON", "Limiter On", "PRESET", 0, 1, 0, 0.5f, -1, false, 1, "", none, "This enables an analog, coloring limiter. You can also use this to drive the output hot." },
    { one, "osc_mix", "FADE", "Osc Fade", "ROZO2", -1, 1, 0, 0, -1, true, 1, "", none, "This sets the relation between ROZO / OSC 1 and ROZO / OSC 2." },
    { one, "osc_mix_mode", "MIX", "Osc Mix Mode", "ROZO2", 0, 1, 0, 0.5f, -1, false, 1, "", { "FADE", "RING" }, "The combination mode for the two ROZO." },
    { one, "z00_main_adsr_A", "A", "Main Adsr Attack", "MOD", 0, 10, 1.191f, 2, -1, false, 1, "", none, "The ATTACK time of the envelope." },
    { one, "z00_main_adsr_D", "D", "Main Adsr Decay", "MOD", 0.001f, 10, 2.036f, 3, -1, false, 1, "", none, "The DECAY time of the envelope." },
    { one, "z00_main_adsr_S", "S", "Main Adsr Sustain", "MOD", 0, 1, 0.2f, 0.2f, -1, false, 1, "", none, "The SUSTAIN level of the envelope." },
    { one, "z00_main_adsr_R", "R", "Main Adsr Release", "MOD", 0.01f, 20, 0.9569f, 2, -1, false, 1, "", none, "The RELEASE time of the envelope." },
    { one, "z00_main_adsr_ratio_a", "SLEW A", "Main Adsr Slope A", "MOD", 0.0001f, 100, 0.2271f, 1, -1, false, 1, "", none, "The slope of the attack curve." },
    { one, "z00_main_adsr_ratio_dr", "SLEW D", "Main Adsr Slope DR", "MOD", 0.0001f, 100, 100, 1, -1, false, 1, "", none, "The slope of the decay and release curve." },
    { one, "z00_main_adsr_amt", "AMT", "Main Adsr AMT", "MOD", 0, 1, 1, 0.5f, -1, false, 1, "", none, "The AMOUNT of the envelope signal." },
    { envs, "z01_ADSR_$_A", "A", "Adsr $ Attack", "MOD", 0, 10, 1.191f, 2, -1, false, 1, "", none, "The ATTACK time of the envelope." },
    { envs, "z01_ADSR_$_D", "D", "Adsr $ Decay", "MOD", 0.001f, 10, 2.036f, 3, -1, false, 1, "", none, "The DECAY time of the envelope." },
    { envs, "z01_ADSR_$_S", "S", "Adsr $ Sustain", "MOD", 0, 1, 0.5f, 0.5f, -1, false, 1, "", none, "The SUSTAIN level of the envelope." },
    { envs, "z01_ADSR_$_R", "R", "Adsr $ Release", "MOD", 0.01f, 20, 0.9569f, 2, -1, false, 1, "", none, "The RELEASE time of the envelope." },
    { envs, "z01_ADSR_$_ratio_a", "SLEW A", "Adsr $ Slope A", "MOD", 0.0001f, 100, 0.2271f, 1, -1, false, 1, "", none, "The slope of the attack curve." },
    { envs, "z01_ADSR_$_ratio_dr", "SLEW D", "Adsr $ Slope DR", "MOD", 0.0001f, 100, 100, 1, -1, false, 1, "", none, "The slope of the decay and release curve." },
    { envs, "z01_ADSR_$_adsr_amt", "AMT", "Adsr $ AMT", "MOD", 0, 1, 1, 0.5f, -1, false, 1, "", none, "The AMOUNT of the envelope signal." },
    { lfos, "cfo$_BPM", "BPM", "LFO $ BPM", "MOD", 20, 400, 120, 210, -1, false, 1, "", none, "The tempo of the LFO." },
    { lfos, "cfo$_RATE", "RATE", "LFO $ Rate", "MOD", 0.015625f, 48, 1, 1, -1, true, 1, "", none, "The rate of the LFO. Right-click to set it to an exact division." },
    { lfos, "cfo$_SYNC", "SYNC", "LFO $ Sync", "MOD", 0, 1, 0, 0.5f, -1, false, 1, "", none, "If active the LFO tempo is synced to the host." },
    { lfos, "cfo$_POLY", "POLY", "LFO $ Poly", "MOD", 0, 1, 0, 0.5f, -1, false, 1, "", none, "If active each note played has its own independent LFO. Otherwise there is one shared LFO for all voices." },
    { lfos, "cfo$_RETRIG", "TRIG", "LFO $ Retrig", "MOD", 0, 1, 1, 0.5f, -1, false, 1, "", none, "If active the LFO restarts when a new note is played." },
    { lfos, "cfo$_LOOPS", "LOOP", "LFO $ Loop", "MOD", 0, 1, 1, 0.5f, -1, false, 1, "", none, "If active the LFO loops." },
    { lfos, "cfo$_BIPOLAR", "BIP", "LFO $ Bipolar", "MOD", 0, 1, 1, 0.5f, -1, false, 1, "", none, "If active the LFO generates bi-polar signal." },
    { one, "z04_Poly", "POLY", "Poly", "PRESET", 0, 4, 4, 2, -1, false, 1, "", { "POLY 4", "POLY 8", "POLY 12", "POLY 16", "POLY 24" }, "This allows to limit the polyphony." },
};
// clang-format on

struct Expanded
{
    // Points into the static table, which outlives every Expanded. Fields that need no replacement
    // are read through it.
    const Row* row;
    juce::String id, daw_name, short_name, section;
};

// Walks the table in its order and, within a row, the numbers in theirs, so cfo$_BPM gives
// cfo1_BPM, cfo2_BPM and cfo3_BPM next to each other. Tooltip and unit are not expanded; a "$" in
// them would be compared literally.
std::vector<Expanded> all_rows()
{
    std::vector<Expanded> out;
    for (const auto& row : rows)
        for (const auto& n : row.numbers)
            out.push_back ({ &row, juce::String (row.id).replace ("$", n), juce::String (row.daw_name).replace ("$", n),
                             juce::String (row.short_name).replace ("$", n), juce::String (row.section).replace ("$", n) });
    return out;
}

// Repeated calls give the same order, so an index stays valid from one call to the next. The
// snapshot comparison relies on that.
juce::StringArray table_ids()
{
    juce::StringArray ids;
    for (const auto& e : all_rows())
        ids.add (e.id);
    return ids;
}

// Entries of the catalogue that are not in the table go unnoticed here, because only the table's
// ids are looked up. The second test looks for surplus entries through the size.
TEST (TheParams, EveryGlobalHostParameterIsExactlyAsStored)
{
    TheParams::add_all();
    const auto& catalogue = ParamDescription::get_all_param_descriptions();
    // Guards the table itself against a lost or doubled row: 20 rows expand once, 24 belong to the
    // single oscillator, 7 to two envelopes and 7 to three LFOs, so 20 + 24 + 14 + 21 = 79.
    ASSERT_EQ (all_rows().size(), 79u);

    for (const auto& e : all_rows())
    {
        SCOPED_TRACE (e.id);
        const Row& r = *e.row;
        // An ASSERT, so that a missing id ends the test here instead of adding a failure for each
        // field below.
        ASSERT_TRUE (catalogue.contains (e.id));
        const auto d = catalogue[e.id];

        EXPECT_EQ (d.type_id, e.id);
        EXPECT_EQ (d.short_name, e.short_name);
        EXPECT_EQ (d.daw_name, e.daw_name);
        EXPECT_EQ (d.section, e.section);
        EXPECT_EQ (d.tooltip, r.tooltip);
        EXPECT_EQ (d.unit, r.unit);
        EXPECT_EQ (d.choices, r.choices);
        // The bounds must compare equal, whereas the centre gets the few units in the last place
        // that EXPECT_FLOAT_EQ allows.
        EXPECT_EQ (d.min, r.min);
        EXPECT_EQ (d.max, r.max);
        EXPECT_FLOAT_EQ (d.centre, r.centre);
        // Rounding to four significant digits shifts a value by at most 0.05 percent, which is the
        // relative part of the tolerance: 1.191 may be off by about 0.0006. The absolute part
        // keeps a little room for defaults of 0, where the relative part vanishes.
        EXPECT_NEAR (d.get_ranged_default(), r.value, std::abs (r.value) * 5e-4f + 1e-6f);
        EXPECT_EQ (d.decimals, r.decimals);
        EXPECT_EQ (d.bipolar, r.bipolar);
        EXPECT_EQ (d.mod_scale, r.mod_scale);
        EXPECT_TRUE (d.is_host_param);
        // osc1_active, with its choices OFF and ON, is therefore expected not to be automatable,
        // while minus_6db is.
        EXPECT_EQ (d.automatable, r.choices.isEmpty());
        // The same value in every row, so it gives the rows no order among themselves; the last
        // test expects them sorted by id.
        EXPECT_EQ (d.host_order, -666);
    }
}

// Works on differences in size rather than on absolute sizes, because the catalogue may already
// hold entries from earlier tests in the same process or from elsewhere.
TEST (TheParams, AddAllAddsExactlyTheTableOnceAndNothingTheSecondTime)
{
    const auto& catalogue = ParamDescription::get_all_param_descriptions();
    int already_there = 0; // none when this test has its process to itself
    for (const auto& id : table_ids())
        already_there += catalogue.contains (id) ? 1 : 0;

    // Has to be read before add_all. Together with already_there it fixes the expected size for
    // both runs.
    const int before = catalogue.size();
    TheParams::add_all();
    // Run alone, the catalogue must grow by 79 - 0 = 79 entries; after another test of this file
    // it must grow by 79 - 79 = 0. Starting from none, an entry that the table does not list would
    // break the equality as well.
    EXPECT_EQ (catalogue.size(), before + 79 - already_there);

    // Distinct ids and distinct names for the host.
    std::set<juce::String> ids, names;
    for (const auto& e : all_rows())
    {
        ids.insert (e.id);
        names.insert (e.daw_name);
    }
    // A set drops duplicates, so a full count means that no two rows collide. This checks the
    // table; the first test ties the table to the catalogue.
    EXPECT_EQ (ids.size(), 79u);
    EXPECT_EQ (names.size(), 79u);

    // One oscillator; LFOs 1 to 3; envelopes numbered with two digits.
    for (const auto* absent : { "osc2_active", "osc2_gain", "z05_rozo2_coarse", "z08_rozo2_i2_mode", "cfo4_BPM",
                                "cfo0_BPM", "z01_ADSR_1_A", "z01_ADSR_03_A", "z01_ADSR_02_amt" })
        EXPECT_FALSE (catalogue.contains (absent)) << absent;

    // A second run, as a second instance makes, changes no entry.
    juce::StringArray snapshot;
    // Takes one string per id, joined from the fields that a repeated registration could alter, in
    // the order of table_ids.
    for (const auto& id : table_ids())
    {
        const auto d = catalogue[id];
        snapshot.add (d.daw_name + d.tooltip + juce::String (d.min) + juce::String (d.max)
                      + juce::String (d.default_01) + juce::String (d.centre));
    }

    TheParams::add_all();
    // The same expected size as after the first run, so the second run must add nothing.
    EXPECT_EQ (catalogue.size(), before + 79 - already_there);
    for (int i = 0; i < snapshot.size(); ++i)
    {
        // The fields must be joined in the same order as in the snapshot, or equal entries would
        // compare as different.
        const auto d = catalogue[table_ids()[i]];
        EXPECT_EQ (d.daw_name + d.tooltip + juce::String (d.min) + juce::String (d.max) + juce::String (d.default_01)
                       + juce::String (d.centre),
                   snapshot[i]);
    }
}

// Covers what a host gets to see: the parameters of a real processor object rather than the
// descriptions in the catalogue.
TEST (TheParams, TheHostSeesTheTableSortedByIdWithItsDefaults)
{
    // Comes before the processor is constructed, so the descriptions are in place when it sets up
    // its parameters.
    TheParams::add_all();
    test::ParamTestProcessor processor;

    juce::StringArray listed;
    // Keeps the processor's own order and only skips ids outside the table, so the comparison
    // below tests order as well as completeness.
    for (const auto& id : processor.parameter_ids())
        if (table_ids().contains (id))
            listed.add (id);

    auto sorted = table_ids();
    // The argument false makes the sort case-sensitive, so capitals come before small letters:
    // osc1_pB precedes osc1_pan, which ignoring case would reverse.
    sorted.sort (false);
    EXPECT_EQ (listed, sorted);
    EXPECT_EQ (listed[0], "cfo1_BIPOLAR");
    // Index 78 is the last of the 79 entries. The two fixed ids pin both ends of the list
    // independently of the sort above.
    EXPECT_EQ (listed[78], "z08_rozo1_i2_mode");

    // Ranged defaults as the host sees them, and texts with their units and decimals.
    struct Case
    {
        const char* id;
        float ranged_default;
        // The text for the current value, which in a freshly built processor is expected to be the
        // default.
        const char* text;
    };

    for (const auto& c : { Case { "master_gain", 6.0f, "6.0" }, Case { "z04_Poly", 4.0f, "4" },
                           Case { "osc1_gain", 11.1f, "11.1" }, Case { "z05_rozo1_coarse", 0.0f, "0 ST" },
                           Case { "osc1_oct", 0.0f, "0" }, Case { "cfo2_BPM", 120.0f, "120" },
                           Case { "cfo3_RATE", 1.0f, "1" }, Case { "osc1_active", 1.0f, "1" } })
    {
        SCOPED_TRACE (c.id);
        auto& p = processor.parameter (c.id);
        // getDefaultValue is normalised to 0 to 1 and has to be mapped back to the range first.
        // The tolerance leaves room for the rounding of that round trip.
        EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), c.ranged_default, 1e-2f);
        // The unit follows after a space, as in "0 ST". Choice parameters show their index, not
        // the label: z04_Poly reads "4" rather than "POLY 24", and osc1_active "1" rather than
        // "ON".
        EXPECT_EQ (p.getCurrentValueAsText(), c.text);
    }
}

} // namespace
} // namespace tlvn
