/*
 * Follows parameter descriptions from registration, through their range and text conversions, to
 * the host parameters that a test processor makes from them. The catalogue is one per process and
 * keeps the first description of an id, so rows of one test are still there in the next and ids
 * must not be reused by accident. Tests that need a processor add their rows first and build it
 * afterwards. Values cross between the normalised 0 to 1 that the host sees and the real range,
 * and the expected numbers depend on which side is read.
 */
#include "params/float_value.h"
#include "params/host_float_parameter.h"
#include "params/param_def.h"
#include "params/param_description.h"
#include "support/param_test_processor.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace tlvn
{
namespace param_description_test
{

// Built during static initialisation, as the modulation sources build theirs.
const ParamDescription static_amount ("test_static_amt", "AMT", "Amt", -1, false, true, false, 0.0f, 1.0f,
                                      1.0f, 0.5f, "", "");

ParamDescription host_description (const juce::String& id)
{
    // The description comes back unregistered, so a caller can still change it before handing it
    // to register_description.
    return ParamDef (id, id.toUpperCase(), "Name of " + id).to_description();
}

TEST (ParamCatalogue, StaticDescriptionsRegisterAndTheFirstRegistrationWins)
{
    const auto& catalogue = ParamDescription::get_all_param_descriptions();
    // Nothing in this test adds the id: constructing the static object has registered it. The
    // assertion stops here if it is missing, since a lookup would then return default values.
    ASSERT_TRUE (catalogue.contains ("test_static_amt"));

    const auto stored = catalogue["test_static_amt"];
    EXPECT_EQ (stored.short_name, "AMT");
    EXPECT_EQ (stored.daw_name, "Amt");
    EXPECT_EQ (stored.decimals, -1);
    EXPECT_FALSE (stored.is_host_param);
    EXPECT_FALSE (stored.bipolar);
    EXPECT_EQ (stored.default_01, 1.0f);
    EXPECT_EQ (stored.host_order, -666);
    EXPECT_TRUE (stored.choices.isEmpty());

    // Later registrations of the id, by either road, change nothing.
    const ParamDescription again ("test_static_amt", "X", "X", 3, true, true, true, 0.0f, 10.0f, 0.0f, 5.0f,
                                  "dB", "S");
    ParamDef::add (ParamDef ("test_static_amt", "Y", "Y").with_range (0.0f, 10.0f));
    EXPECT_FALSE (ParamDescription::register_description (again));

    // Looked up afresh, because stored is a copy made before the later registrations and could not
    // show a change.
    const auto after = catalogue["test_static_amt"];
    EXPECT_EQ (after.short_name, "AMT");
    EXPECT_EQ (after.max, 1.0f);
    EXPECT_FALSE (after.is_host_param);
}

TEST (ParamCatalogue, AnUnknownIdGivesTheDefaultDescription)
{
    // The lookup neither fails nor inserts anything. A mistyped id therefore shows only in this
    // type_id, or by asking contains first.
    const auto d = ParamDescription::get_all_param_descriptions()["no such parameter"];

    EXPECT_EQ (d.type_id, "*** INVALID ***");
    EXPECT_TRUE (d.short_name.isEmpty() && d.daw_name.isEmpty() && d.unit.isEmpty() && d.tooltip.isEmpty()
                 && d.section.isEmpty());
    EXPECT_EQ (d.decimals, -1);
    EXPECT_FALSE (d.is_host_param || d.automatable || d.bipolar);
    EXPECT_TRUE (d.choices.isEmpty());
    EXPECT_EQ (d.min, 0.0f);
    EXPECT_EQ (d.max, 1.0f);
    EXPECT_EQ (d.host_order, -666);
    EXPECT_EQ (d.mod_scale, 1.0f);
    EXPECT_EQ (d.default_01, 0.5f);
    EXPECT_EQ (d.centre, 0.5f);
    EXPECT_FALSE (ParamDescription::get_all_param_descriptions().contains ("no such parameter"));
}

TEST (ParamCatalogue, RegistrationFromManyThreadsKeepsEveryIdOnce)
{
    // Hosts may build instances, and with them the tables, on several threads at once.
    constexpr int threads = 8;
    // Each of the 8 threads adds 300 ids of its own and offers the same 300 shared ones.
    constexpr int ids_per_thread = 300;
    // Tests that ran earlier in this process may have left rows behind, so only the growth is
    // checked.
    const int before = ParamDescription::get_all_param_descriptions().size();
    std::atomic<int> stored_shared { 0 };
    std::vector<std::thread> workers;

    for (int t = 0; t < threads; ++t)
        workers.emplace_back (
            [t, &stored_shared]
            {
                for (int i = 0; i < ids_per_thread; ++i)
                {
                    ParamDescription::register_description (
                        host_description ("mt_" + juce::String (t) + "_" + juce::String (i)));

                    // The id is the same on all threads while the short name differs, so the
                    // threads compete to store the one description.
                    auto shared = host_description ("mt_shared_" + juce::String (i));
                    shared.short_name = juce::String (t);
                    // register_description returns true only to the thread whose description was
                    // stored, so the total has to come to one per shared id.
                    stored_shared += ParamDescription::register_description (shared) ? 1 : 0;

                    // A read while other threads are inserting. i / 2 is never above i, so this id
                    // has already been offered by this very thread; the result is not needed.
                    ParamDescription::get_all_param_descriptions()["mt_shared_" + juce::String (i / 2)];
                }
            });

    for (auto& w : workers)
        w.join();

    const auto& catalogue = ParamDescription::get_all_param_descriptions();
    // 8 × 300 own ids plus 300 shared ones: the catalogue grows by 2700, not by 4800.
    EXPECT_EQ (catalogue.size(), before + threads * ids_per_thread + ids_per_thread);
    EXPECT_EQ (stored_shared.load(), ids_per_thread);
    EXPECT_TRUE (catalogue.contains ("mt_7_299"));
    EXPECT_EQ (catalogue["mt_3_17"].type_id, "mt_3_17");
}

TEST (ParamCatalogue, TheSkewPutsTheCentreAtTheNormalisedMiddle)
{
    // The skew is log (0.5) / log (p), where p is the centre's place in the range. For 0 to 10
    // with centre 0.2, p is 0.02 and the skew 0.1772; for −80 to 48 with centre 6, p is 86 / 128
    // and the skew 1.7430.
    struct Case
    {
        float min, max, centre, expected_skew;
    };

    for (const auto& c : { Case { 0.0f, 10.0f, 0.2f, 0.1772f }, Case { 0.0f, 10.0f, 5.0f, 1.0f },
                          Case { -80.0f, 48.0f, 6.0f, 1.7430f }, Case { 0.0001f, 100.0f, 1.0f, 0.1505f } })
    {
        SCOPED_TRACE (juce::String (c.min) + " .. " + juce::String (c.max) + " centre "
                      + juce::String (c.centre));
        ParamDescription d;
        d.min = c.min;
        d.max = c.max;
        d.centre = c.centre;
        const auto range = d.get_range();

        EXPECT_NEAR (d.get_skew(), c.expected_skew, 1e-4f);
        // An interval of 0 means that values are not snapped to steps.
        EXPECT_EQ (range.interval, 0.0f);
        // The tolerance grows with the centre, and the small constant keeps it above 0 for centres
        // near 0.
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), c.centre, std::abs (c.centre) * 1e-5f + 1e-6f);
        EXPECT_NEAR (range.convertTo0to1 (c.centre), 0.5f, 1e-6f);
        EXPECT_EQ (range.convertFrom0to1 (0.0f), c.min);
        EXPECT_EQ (range.convertFrom0to1 (1.0f), c.max);
    }

    // A centre in the middle maps linearly.
    ParamDescription linear;
    // The centre has to follow when max is set directly: left at 0.5 in a range of 0 to 10, it
    // would skew the mapping.
    linear.max = 10.0f;
    linear.centre = 5.0f;
    EXPECT_FLOAT_EQ (linear.get_range().convertFrom0to1 (0.25f), 2.5f);
}

const juce::AudioProcessorParameter& host_view (const juce::AudioProcessorParameter& p)
{
    // juce::AudioParameterFloat overrides getText, getValueForText and getDefaultValue as private
    // methods. Through the base class they are public, and the virtual call still reaches the
    // override.
    return p;
}

// Stands in for the plugin's own text conversion: it records the last id and value it was asked
// for and returns a preset answer, which is empty until a test sets it.
struct TextAccessor : Value2StringAccessor
{
    juce::String get_specific_conversion (juce::String type_id, float value) override
    {
        asked_for = type_id;
        asked_value = value;
        return answer;
    }

    juce::String answer, asked_for;
    float asked_value = 0.0f;
};

TEST (ParamCatalogue, ValueTexts)
{
    struct Case
    {
        float value;
        int decimals;
        const char* unit;
        const char* accessor_answer; // null: no accessor
        const char* expected;
    };

    // Halves round away from zero, so 2.5 gives 3 and −2.5 gives −3, and a result that rounds to
    // zero loses its sign. With decimals at −1 the number gets six significant digits. An
    // accessor's answer replaces the number, whatever the decimals, and the unit still follows it
    // after a space.
    const Case cases[] = {
        { 0.5f, 2, "", nullptr, "0.50" },
        { 0.5f, 0, "", nullptr, "1" },
        { 2.5f, 0, "", nullptr, "3" },
        { -2.5f, 0, "", nullptr, "-3" },
        { -0.2f, 0, "", nullptr, "0" }, // never "-0"
        { 100.0f, -1, "", nullptr, "100" },
        { 1.0f / 3.0f, -1, "", nullptr, "0.333333" },
        { 1234567.0f, -1, "", nullptr, "1.23457e+06" },
        { 0.25f, -1, "ST", nullptr, "0.25 ST" },
        { 6.0f, 1, "dB", nullptr, "6.0 dB" },
        { -0.04f, 1, "dB", nullptr, "0.0 dB" },
        { 0.25f, -1, "ST", "1/4", "1/4 ST" },
        { 0.25f, 2, "", "1/4", "1/4" },
        { 0.25f, 2, "ST", "", "0.25 ST" }, // an empty answer leaves the number
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        TextAccessor accessor;
        if (c.accessor_answer != nullptr)
            accessor.answer = c.accessor_answer;

        const auto text = ParamDescription::value_as_string (
            "some_id", c.accessor_answer != nullptr ? &accessor : nullptr, c.value, c.decimals, c.unit);
        EXPECT_EQ (text, c.expected);

        if (c.accessor_answer != nullptr)
        {
            // The accessor is asked even when its answer is empty, and it gets the unrounded
            // value.
            EXPECT_EQ (accessor.asked_for, "some_id");
            EXPECT_EQ (accessor.asked_value, c.value);
        }
    }
}

TEST (ParamCatalogue, HostParametersCarryTheDescription)
{
    auto gain = ParamDef ("hp_gain", "OUT", "Out Gain")
                    .with_range (-80.0f, 48.0f)
                    .with_centre (6.0f)
                    .with_default_01 (0.5f);
    // The steps return changed copies, so the result has to be assigned back to take effect.
    gain = gain.with_decimals (1).with_unit ("dB");
    ParamDef::add (gain);
    ParamDef::add (ParamDef ("hp_mode", "MODE", "Mode").as_choice ({ "A", "B", "C" }, 2).with_unit ("x"));

    TextAccessor accessor;
    // The processor's parameters ask this accessor again on later calls, so it is declared first
    // and destroyed last.
    test::ParamTestProcessor processor (&accessor);

    auto* p = dynamic_cast<HostFloatParameter*> (&processor.parameter ("hp_gain"));
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getParameterID(), "hp_gain");
    EXPECT_EQ (p->getVersionHint(), 1);
    EXPECT_EQ (p->getName (100), "Out Gain");
    // The host sees the normalised default 0.5, which the skew turns into the centre, 6 dB.
    EXPECT_NEAR (p->convertFrom0to1 (host_view (*p).getDefaultValue()), 6.0f, 1e-4f);
    EXPECT_NEAR (p->get(), 6.0f, 1e-4f);
    EXPECT_EQ (p->getNormalisableRange().interval, 0.0f);
    EXPECT_NEAR (p->getNormalisableRange().skew, 1.7430f, 1e-4f);
    EXPECT_TRUE (p->isAutomatable());
    EXPECT_FALSE (p->isMetaParameter() || p->isDiscrete() || p->isBoolean()
                  || p->isOrientationInverted());
    EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
    // The unit is already part of getText's result; a host that appends the label would otherwise
    // show it twice.
    EXPECT_TRUE (p->getLabel().isEmpty());

    // The host's view: texts go through the accessor, then the decimals, and read back by their leading
    // number.
    EXPECT_EQ (host_view (*p).getText (p->convertTo0to1 (-12.34f), 3), "-12.3 dB");
    // From here on the answer takes the place of the number, with the unit still added. The length
    // of 3 passed to getText shortens neither text.
    accessor.answer = "loud";
    EXPECT_EQ (host_view (*p).getText (p->convertTo0to1 (40.0f), 3), "loud dB");
    EXPECT_EQ (accessor.asked_for, "hp_gain");
    EXPECT_NEAR (p->convertFrom0to1 (host_view (*p).getValueForText ("2.5 dB")), 2.5f, 1e-4f);
    // A text without a leading number reads as 0 dB, not as the bottom of the range, −80.
    EXPECT_EQ (p->convertFrom0to1 (host_view (*p).getValueForText ("dB")), 0.0f);

    // A choice row is a continuous float from 0 to its last index, closed to automation.
    auto* mode = dynamic_cast<juce::AudioParameterFloat*> (&processor.parameter ("hp_mode"));
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->getNormalisableRange().start, 0.0f);
    EXPECT_EQ (mode->getNormalisableRange().end, 2.0f);
    EXPECT_EQ (mode->getNormalisableRange().interval, 0.0f);
    EXPECT_EQ (mode->get(), 2.0f);
    EXPECT_FALSE (mode->isAutomatable());
    // The same accessor serves this parameter, so the earlier answer has to be cleared for the
    // number to show.
    accessor.answer = {};
    // Normalised 0.5 in the range 0 to 2 is index 1. The unit given to this row does not appear,
    // as choice rows lose it when they are added.
    EXPECT_EQ (host_view (*mode).getText (0.5f, 10), "1");
}

// A host may set a value that is no finite number, on any of its threads: the parameter keeps
// its last value, and neither its readers nor its listeners see the careless one.
TEST (ParamCatalogue, AHostValueThatIsNoFiniteNumberKeepsTheLastValue)
{
    ParamDef::add (ParamDef ("careless_gain", "OUT", "Careless Gain").with_range (-80.0f, 48.0f).with_centre (6.0f));
    test::ParamTestProcessor processor;
    auto& parameter = processor.parameter ("careless_gain");
    auto* raw = processor.apvts.getRawParameterValue ("careless_gain");

    HostParameter value (parameter, ParamDescription::get_all_param_descriptions()["careless_gain"], "Gain");
    Receiver receiver;
    std::vector<float> announced;
    value._on_value01_changed.connect (&receiver, [&announced] (float v) { announced.push_back (v); });

    parameter.setValueNotifyingHost (0.3f);
    // Read back after the conversions instead of assuming 0.3, so that the checks below can be
    // exact.
    const float held_01 = parameter.getValue();
    const float held = raw->load();

    for (const float careless : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity() })
    {
        // The host's own thread, as its processing call sets parameters; then the message thread.
        std::thread host ([&] { parameter.setValueNotifyingHost (careless); });
        // Joined before the reads, so the host thread's call is complete when the value is
        // checked.
        host.join();
        EXPECT_EQ (parameter.getValue(), held_01) << careless;
        // setValue changes the parameter without telling listeners, while setValueNotifyingHost
        // also tells them; the last value has to survive both.
        parameter.setValue (careless);
        parameter.setValueNotifyingHost (careless);
        EXPECT_EQ (parameter.getValue(), held_01) << careless;
        // A NaN never equals anything, so these comparisons would also fail if one had been
        // stored.
        EXPECT_EQ (raw->load(), held) << careless;
        EXPECT_EQ (value.get_value_01(), held_01) << careless;
    }

    // Three poll intervals of message loop give the value time to notice the change to 0.3 and
    // announce it.
    test::run_message_loop_for (3 * HostParameter::poll_interval_ms);
    // With nothing announced the loop below would check nothing, and back() on an empty vector is
    // undefined.
    ASSERT_FALSE (announced.empty());
    for (const float v : announced)
        EXPECT_TRUE (std::isfinite (v)) << v;
    EXPECT_EQ (announced.back(), held_01);

    // A finite value afterwards is taken as ever.
    parameter.setValueNotifyingHost (0.75f);
    EXPECT_NEAR (parameter.getValue(), 0.75f, 1e-6f);
}

TEST (ParamCatalogue, TheLayoutListsHostParametersSortedByCodePoints)
{
    for (const auto* id :
         { "lay_cfo1_BPM", "alpha_layout", "Zeta_layout", "lay_cfo1_BIPOLAR", "_under_layout" })
        ParamDef::add (ParamDef (id, "S", id));
    auto hidden = ParamDef ("ab_not_for_the_host", "S", "N");
    hidden.is_host_param = false;
    ParamDef::add (hidden);

    test::ParamTestProcessor processor;
    // The list may also hold rows from earlier tests, so positions are compared with each other
    // and not with fixed numbers.
    const auto ids = processor.parameter_ids();

    // By code points 'Z' (90) comes before '_' (95), and that before 'a' (97); ignoring case would
    // put alpha before Zeta.
    EXPECT_LT (ids.indexOf ("Zeta_layout"), ids.indexOf ("_under_layout"));
    EXPECT_LT (ids.indexOf ("_under_layout"), ids.indexOf ("alpha_layout"));
    EXPECT_LT (ids.indexOf ("lay_cfo1_BIPOLAR"), ids.indexOf ("lay_cfo1_BPM"));
    // indexOf gives −1 for an id that is not in the list.
    EXPECT_EQ (ids.indexOf ("ab_not_for_the_host"), -1);

    auto sorted = ids;
    // false means that case is not ignored, which matches the code point order.
    sorted.sort (false);
    EXPECT_EQ (ids, sorted);
}

TEST (ParamCatalogue, WithEveryHostOrderGivenTheLayoutFollowsIt)
{
    {
        const auto& catalogue = ParamDescription::get_all_param_descriptions();
        // Held for the whole iteration, as another thread's insertion could upset the iterator.
        // The block ends before the rows below are added.
        const juce::ScopedLock lock (catalogue.getLock());
        for (ParamDescription::Catalogue::Iterator it (catalogue); it.next();)
            if (it.getValue().is_host_param && it.getValue().host_order == ParamDescription::no_host_order)
                GTEST_SKIP()
                    << "needs a catalogue of its own: this process holds host parameters without an order";
    }

    // Counts down, so b gets 3, c gets 2 and a gets 1. The expected a, c, b is neither the order
    // of adding nor the alphabetical one, so only host_order can produce it.
    int order = 3;
    for (const auto* id : { "b_ordered", "c_ordered", "a_ordered" })
    {
        auto d = ParamDef (id, "S", id);
        d.host_order = order--;
        ParamDef::add (d);
    }

    test::ParamTestProcessor processor;
    EXPECT_EQ (processor.parameter_ids(), juce::StringArray ({ "a_ordered", "c_ordered", "b_ordered" }));
}

} // namespace
} // namespace tlvn
