/*
 * Checks how a tempo and a rate become the text for a delay time. The first test calls the text
 * function with plain numbers, the second covers the host tempo and its limits, and the last goes
 * through real parameters, where the sync switch picks the tempo and modulation shifts the rate.
 * The expected periods fit 240000 / (bpm × rate) milliseconds, so 120 bpm at rate 4 gives 500 ms.
 */
#include "dsp/bpm_sync.h"
#include "state/ids.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace bpm_sync_test
{

TEST (BpmSync, DelayTimeTextRoundsThePeriodHalfAwayFromZero)
{
    struct Case
    {
        double host, own;
        bool sync;
        double rate;
        const char* text;
    };
    const Case cases[] {
        { 90.0, 120.0, false, 4.0, "500 ms = 2.0 hz" },
        { 90.0, 120.0, false, 1.0, "2000 ms = 0.5 hz" },
        { 60.0, 120.0, true, 4.0, "1000 ms = 1.0 hz" },        // synced: the host's tempo
        { 90.0, 120.0, false, 0.0, "3600000 ms = 0.0 hz" },    // no frequency
        { 90.0, 0.0, false, 4.0, "3600000 ms = 0.0 hz" },
        { 240.0, 0.0, true, 1000.0 / 333.5, "334 ms = 3.0 hz" }, // exactly 333.5 ms
        { 240.0, 0.0, true, 1000.0 / 332.5, "333 ms = 3.0 hz" }, // half away, not to even
        { 120.0, 120.0, false, 16.0, "125 ms = 8.0 hz" },
        { 20.0, 20.0, false, 0.015625, "768000 ms = 0.0 hz" },  // the period is not limited
    };
    // A tempo or rate of zero has no period and gives the fixed 3600000 ms text. The frequency is
    // 1000 / period to one decimal, so 768000 ms also reads 0.0 hz.
    for (const auto& c : cases)
        EXPECT_EQ (BpmSync::make_delay_time_text (c.host, c.own, c.sync, c.rate), juce::String (c.text));
}

TEST (BpmSync, HostTempoComesFromThePlayheadOr120)
{
    BpmSync sync;
    // Two cases lead to the default of 120: no playhead at all, and a playhead that has not been
    // given a tempo.
    EXPECT_EQ (sync.get_host_bpm(), 120.0);
    sync.playhead = std::make_shared<Playhead>();
    EXPECT_EQ (sync.get_host_bpm(), 120.0);
    sync.playhead->_atomic_bpm = 97.5;
    EXPECT_EQ (sync.get_host_bpm(), 97.5);

    // Usable but beyond the Bpm rows: held at their ends; not usable: 120.
    const std::pair<double, double> cases[] { { 1.0e9, 400.0 }, { 400.5, 400.0 }, { 19.5, 20.0 }, { 1.0e-300, 20.0 },
                                              { 400.0, 400.0 }, { 20.0, 20.0 }, { -1.0, 120.0 } };
    for (const auto& [host, expected] : cases)
    {
        // The same object is asked again after each store, so the tempo has to be read afresh on
        // every call.
        sync.playhead->_atomic_bpm = host;
        EXPECT_EQ (sync.get_host_bpm(), expected) << host;
    }
}

// Linear ranges, so normalised values are easy to read: tempo 20..400, rate 0..48, sync 0..1.
std::shared_ptr<PluginParam> make_param (const char* id, float min, float max, float ranged, float modulation = 0.0f)
{
    const ParamDescription description (id, id, id, 2, false, false, false, min, max, 0.5f, 0.5f * (min + max), "", "");
    auto value = std::make_shared<ValueTreeParameter> (juce::ValueTree (ID::DYN_PARAM), description, nullptr, "");
    // The value is stored normalised: a tempo of 120 in 20..400 becomes 100 / 380, about 0.263.
    value->set_value_01_wo_um (value->convert_to_01 (ranged));

    auto param = std::make_shared<PluginParam> (description, value, 1);
    // Modulation adds to the normalised value. Rate 4 of 48 is 0.083; with 0.25 added it is 0.333,
    // which is rate 16, hence 125 ms at 120 bpm.
    param->modulated_value._agg_sum.store (modulation);
    return param;
}

TEST (BpmSync, TheTextFollowsTheSyncSwitchAndTheModulatedRate)
{
    struct Case
    {
        const char* name;
        bool has_sync;
        float sync_value, rate, rate_modulation;
        const char* text;
    };
    const Case cases[] {
        { "own tempo while the switch is off", true, 0.0f, 4.0f, 0.0f, "500 ms = 2.0 hz" },
        { "the middle of the switch is still off", true, 0.5f, 4.0f, 0.0f, "500 ms = 2.0 hz" },
        { "the host's tempo while it is on", true, 1.0f, 4.0f, 0.0f, "1000 ms = 1.0 hz" },
        { "without a switch the own tempo counts", false, 1.0f, 4.0f, 0.0f, "500 ms = 2.0 hz" },
        { "the rate carries its global modulation", true, 0.0f, 4.0f, 0.25f, "125 ms = 8.0 hz" },
        { "the modulated rate is clamped to its range", true, 0.0f, 4.0f, -1.0f, "3600000 ms = 0.0 hz" },
    };

    auto playhead = std::make_shared<Playhead>();
    // Differs from the own tempo of 120, so the text tells which of the two was used: 1000 ms for
    // the host, 500 ms for the own tempo.
    playhead->_atomic_bpm = 60.0;

    for (const auto& c : cases)
    {
        const BpmSync bpm_sync (make_param ("bpm_sync_test_tempo", 20.0f, 400.0f, 120.0f),
                                make_param ("bpm_sync_test_rate", 0.0f, 48.0f, c.rate, c.rate_modulation),
                                c.has_sync ? make_param ("bpm_sync_test_sync", 0.0f, 1.0f, c.sync_value) : nullptr,
                                playhead);
        EXPECT_EQ (bpm_sync.get_delay_time_as_string (true, true), juce::String (c.text)) << c.name;
        EXPECT_EQ (bpm_sync.get_delay_time_as_string (false, false), juce::String (c.text)) << "the flags change nothing";
    }
}

} // namespace
} // namespace tlvn
