/*
 * Checks the builder for parameter definitions, and what of a definition reaches the catalogue
 * when it is added. Both overloads of fields turn a whole definition or description into one
 * string, so a comparison also catches a field that changed unasked. The catalogue is shared by
 * the whole process and keeps the first registration of an id, so a test that adds rows needs ids
 * of its own.
 */
#include "params/param_def.h"

#include <gtest/gtest.h>

#include <functional>

namespace tlvn
{
namespace param_def_test
{

// Every field in one line, so a table row shows at once which field went wrong.
juce::String fields (const ParamDef& d)
{
    // Floats are printed with six decimals, so a smaller difference can go unseen here. A field
    // that is missing from this string is not compared by the tests that rely on it.
    return "id=" + d.type_id + " short=" + d.short_name + " daw=" + d.daw_name + " unit=" + d.unit
           + " tip=" + d.tooltip + " section=" + d.section + " extra=" + d.extra_text + " prefix=" + d.version_prefix
           + " decimals=" + juce::String (d.decimals) + " host=" + juce::String (int (d.is_host_param))
           + " auto=" + juce::String (int (d.automatable)) + " bipolar=" + juce::String (int (d.bipolar))
           + " choices=" + d.choices.joinIntoString ("|") + " min=" + juce::String (d.min, 6)
           + " max=" + juce::String (d.max, 6) + " order=" + juce::String (d.host_order)
           + " default=" + juce::String (d.default_01, 6) + " centre=" + juce::String (d.centre, 6)
           + " mod_scale=" + juce::String (d.mod_scale, 6);
}

juce::String fields (const ParamDescription& d)
{
    // Copying into a ParamDef lets both types print through the same formatter. The version prefix
    // is not copied and so prints empty. A field added to the description has to be copied here as
    // well, or its default is printed in place of the stored value.
    ParamDef as_def (d.type_id, d.short_name, d.daw_name);
    as_def.unit = d.unit;
    as_def.tooltip = d.tooltip;
    as_def.section = d.section;
    as_def.extra_text = d.extra_text;
    as_def.decimals = d.decimals;
    as_def.is_host_param = d.is_host_param;
    as_def.automatable = d.automatable;
    as_def.bipolar = d.bipolar;
    as_def.choices = d.choices;
    as_def.min = d.min;
    as_def.max = d.max;
    as_def.host_order = d.host_order;
    as_def.default_01 = d.default_01;
    as_def.centre = d.centre;
    as_def.mod_scale = d.mod_scale;
    return fields (as_def);
}

// Shared starting point of the builder rows. It is const, so the steps called on it have to return
// changed copies.
const ParamDef fresh ("id", "SHORT", "Daw");

TEST (ParamDef, AFreshDefinitionIsAnAutomatableLinearHostParameterDefaultingToZero)
{
    EXPECT_EQ (fields (fresh),
               "id=id short=SHORT daw=Daw unit= tip= section= extra= prefix= decimals=-1 host=1 auto=1 "
               "bipolar=0 choices= min=0.000000 max=1.000000 order=-666 default=0.000000 "
               "centre=0.500000 mod_scale=1.000000");
}

TEST (ParamDef, BuilderSteps)
{
    // A row holds the result of the real steps and a function that writes the same change straight
    // into the fields. The function runs on a copy of fresh, so a step that touches a field the
    // function doesn't name fails its row.
    struct Case
    {
        const char* step;
        ParamDef built;
        std::function<void (ParamDef&)> expected_change;
    };

    // with_range also sets the centre to the midpoint, (−2 + 4) / 2 = 1 in the row that calls it
    // last, so a centre of one's own has to be given after the range.
    const Case cases[] = {
        { "with_type_id", fresh.with_type_id ("other"), [] (ParamDef& d) { d.type_id = "other"; } },
        { "with_daw_name", fresh.with_daw_name ("Host"), [] (ParamDef& d) { d.daw_name = "Host"; } },
        { "with_unit", fresh.with_unit ("dB"), [] (ParamDef& d) { d.unit = "dB"; } },
        { "with_tooltip", fresh.with_tooltip ("Help $"), [] (ParamDef& d) { d.tooltip = "Help $"; } },
        { "with_section", fresh.with_section ("FX1"), [] (ParamDef& d) { d.section = "FX1"; } },
        { "with_extra_text", fresh.with_extra_text ("LPF 1"), [] (ParamDef& d) { d.extra_text = "LPF 1"; } },
        { "with_version_prefix", fresh.with_version_prefix ("v2"),
         [] (ParamDef& d) { d.version_prefix = "v2"; } },
        { "with_range is linear", fresh.with_range (0.0f, 10.0f),
         [] (ParamDef& d) { d.min = 0.0f, d.max = 10.0f, d.centre = 5.0f; } },
        { "with_centre after with_range", fresh.with_range (0.0f, 10.0f).with_centre (0.2f),
         [] (ParamDef& d) { d.min = 0.0f, d.max = 10.0f, d.centre = 0.2f; } },
        { "with_range after with_centre resets it", fresh.with_centre (0.2f).with_range (-2.0f, 4.0f),
         [] (ParamDef& d) { d.min = -2.0f, d.max = 4.0f, d.centre = 1.0f; } },
        { "with_default_01", fresh.with_default_01 (0.7f), [] (ParamDef& d) { d.default_01 = 0.7f; } },
        { "with_decimals", fresh.with_decimals (3), [] (ParamDef& d) { d.decimals = 3; } },
        { "as_bipolar", fresh.as_bipolar(), [] (ParamDef& d) { d.bipolar = true; } },
        { "with_mod_scale", fresh.with_mod_scale (0.5f), [] (ParamDef& d) { d.mod_scale = 0.5f; } },
        { "make_decibel", fresh.with_unit ("dB").make_decibel(),
         [] (ParamDef& d) {
             // The centre is 0 dB, not the midpoint −48, and a default of 0.5 lands on that
             // centre. The unit comes from with_unit in the row; make_decibel sets the decimals.
             d.unit = "dB", d.decimals = 1, d.min = -120.0f, d.max = 24.0f, d.centre = 0.0f,
             d.default_01 = 0.5f;
         } },
        { "make_pan", fresh.make_pan(),
         [] (ParamDef& d)
         { d.min = -1.0f, d.max = 1.0f, d.centre = 0.0f, d.bipolar = true, d.default_01 = 0.5f; } },
        { "as_choice", fresh.as_choice ({ "POLY 4", "POLY 8", "POLY 12", "POLY 16", "POLY 24" }, 4),
         [] (ParamDef& d)
         {
             d.choices = { "POLY 4", "POLY 8", "POLY 12", "POLY 16", "POLY 24" };
             // Five choices have the indices 0 to 4, so max is 4 and the centre 2. The default
             // index 4 becomes 4 / 4 = 1.
             d.automatable = false, d.max = 4.0f, d.centre = 2.0f, d.default_01 = 1.0f;
         } },
        { "as_choice keeps min", fresh.with_range (3.0f, 9.0f).as_choice ({ "A", "B", "C", "D", "E" }, 1),
         [] (ParamDef& d)
         {
             d.choices = { "A", "B", "C", "D", "E" };
             // Only min is left from the earlier range. Max 4, centre 2 and default 1 / 4 = 0.25
             // follow from the list alone, as if it started at 0; adding such a row to the
             // catalogue then sets min to 0.
             d.automatable = false, d.min = 3.0f, d.max = 4.0f, d.centre = 2.0f, d.default_01 = 0.25f;
         } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        auto expected = fresh;
        c.expected_change (expected);
        EXPECT_EQ (fields (c.built), fields (expected));
    }

    EXPECT_EQ (fresh.min, 0.0f); // steps leave the original alone
}

TEST (ParamDef, AddRegistersContinuousRowsWholeAndChoiceRowsInTheirOwnForm)
{
    const auto gain = ParamDef ("pd_gain", "GAIN", "Gain")
                          .with_unit ("dB")
                          .with_tooltip ("tip")
                          .with_section ("FX")
                          .with_extra_text ("Gain 2")
                          .with_version_prefix ("v3")
                          .make_decibel()
                          .as_bipolar()
                          .with_mod_scale (0.5f);
    ParamDef::add (gain);

    // A description prints no prefix, so the expected one is cleared to match. The checks on
    // contains show that the prefix isn't joined to the id either.
    auto expected = gain;
    expected.version_prefix = {};
    const auto& catalogue = ParamDescription::get_all_param_descriptions();
    EXPECT_EQ (fields (catalogue["pd_gain"]), fields (expected));
    EXPECT_FALSE (catalogue.contains ("v3pd_gain") || catalogue.contains ("v3_pd_gain"));
    // The default 0.5 goes through the skewed range, whose middle is the centre, and so gives 0
    // dB.
    EXPECT_FLOAT_EQ (catalogue["pd_gain"].get_ranged_default(), 0.0f);

    // A choice row starts at 0 and loses what only continuous rows have.
    auto choice = ParamDef ("pd_choice", "MODE", "Mode")
                      .with_unit ("ST")
                      .with_decimals (2)
                      .as_bipolar()
                      .with_mod_scale (0.5f)
                      .with_range (2.0f, 9.0f)
                      .as_choice ({ "A", "B", "C", "D", "E" }, 3)
                      .with_tooltip ("pick one")
                      .with_section ("S")
                      .with_extra_text ("Arp 1");
    choice.host_order = 7;
    ParamDef::add (choice);

    // Unit, decimals, bipolar and mod_scale are back at their defaults, while the texts and the
    // host order are kept. Min 2 has become 0, and index 3 of five choices is stored as 3 / 4 =
    // 0.75.
    const auto stored = catalogue["pd_choice"];
    EXPECT_EQ (fields (stored),
               "id=pd_choice short=MODE daw=Mode unit= tip=pick one section=S extra=Arp 1 prefix= decimals=-1 "
               "host=1 auto=0 bipolar=0 choices=A|B|C|D|E min=0.000000 max=4.000000 order=7 "
               "default=0.750000 centre=2.000000 mod_scale=1.000000");
    // Back from the normalised default to the index: 0.75 × 4 = 3.
    EXPECT_FLOAT_EQ (stored.get_ranged_default(), 3.0f);
}

TEST (ParamDef, EveryChoiceDefaultSurvivesRegistration)
{
    // Index / (n - 1) * (n - 1) comes out just below the index for some lists of 23 and more
    // choices (13 of 23 is one): the registered default must still be that index.
    for (int n = 2; n <= 40; ++n)
    {
        juce::StringArray choices;
        for (int i = 0; i < n; ++i)
            choices.add ("c" + juce::String (i));

        for (int k = 0; k < n; ++k)
        {
            // The id names both the list length and the index. With a repeated id the first
            // registration would win, and the lookup would return another row's default.
            const auto id = "pd_choices_" + juce::String (n) + "_" + juce::String (k);
            ParamDef::add (ParamDef (id, "C", id).as_choice (choices, k));

            const auto stored = ParamDescription::get_all_param_descriptions()[id];
            // Compared without a tolerance: index 3 of five choices has to be stored as exactly 3
            // / 4. The lists start at two choices, so the divisor n − 1 is never 0.
            ASSERT_EQ (stored.default_01, float (k) / float (n - 1)) << n << " choices, index " << k;
        }
    }
}

TEST (ParamDef, NumberInsertion)
{
    // digits is a least width, not a fixed one: 7 with three digits gives 007, 12 with two stays
    // 12, and 0 means no padding. Each $ in the text is replaced, and a text without one comes
    // back unchanged.
    struct Case
    {
        const char* text;
        int number, digits;
        const char* expected;
    };

    for (const auto& c :
         { Case { "x$", 7, 3, "x007" }, Case { "z01_ADSR_$_A", 1, 2, "z01_ADSR_01_A" }, Case { "z$", 12, 2, "z12" },
          Case { "cfo$_BPM", 3, 0, "cfo3_BPM" }, Case { "$ and $", 2, 1, "2 and 2" },
          Case { "no mark", 5, 2, "no mark" }, Case { "n$", -3, 0, "n-3" } })
        EXPECT_EQ (ParamDef::with_number_inserted (c.text, c.number, c.digits), c.expected) << c.text;
}

TEST (ParamDef, AddMultipleNumbersIdNamesAndSectionButSharesTheRest)
{
    const auto family = ParamDef ("pdm_$_A", "A$", "Env $ Attack")
                            .with_section ("ENV$")
                            .with_tooltip ("Attack of envelope $.")
                            .with_unit ("$s")
                            .with_range (0.0f, 10.0f)
                            .with_centre (2.0f)
                            .with_default_01 (0.4f);

    // The first argument is the count, with numbers starting at 1, and the second the digits. The
    // two calls make 01 and 02, then 1 and 2, so their ids don't collide.
    ParamDef::add_multiple (2, 2, family);
    ParamDef::add_multiple (2, 0, family);

    const auto& catalogue = ParamDescription::get_all_param_descriptions();
    for (const auto* id : { "pdm_01_A", "pdm_02_A", "pdm_1_A", "pdm_2_A" })
        EXPECT_TRUE (catalogue.contains (id)) << id;
    EXPECT_FALSE (catalogue.contains ("pdm_03_A") || catalogue.contains ("pdm_3_A")
                  || catalogue.contains ("pdm_0_A"));

    // Only these four texts get the number. The tooltip and the unit keep their $ as written, and
    // range, centre and default are the same for the whole family.
    auto expected = family;
    expected.type_id = "pdm_02_A";
    expected.short_name = "A02";
    expected.daw_name = "Env 02 Attack";
    expected.section = "ENV02";
    EXPECT_EQ (fields (catalogue["pdm_02_A"]), fields (expected));
}

} // namespace
} // namespace tlvn
