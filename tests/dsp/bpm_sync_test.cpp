#include "dsp/bpm_sync.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace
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
    for (const auto& c : cases)
        EXPECT_EQ (BpmSync::make_delay_time_text (c.host, c.own, c.sync, c.rate), juce::String (c.text));
}

TEST (BpmSync, HostTempoComesFromThePlayheadOr120)
{
    BpmSync sync;
    EXPECT_EQ (sync.get_host_bpm(), 120.0);
    sync.playhead = std::make_shared<Playhead>();
    EXPECT_EQ (sync.get_host_bpm(), 120.0);
    sync.playhead->_atomic_bpm = 97.5;
    EXPECT_EQ (sync.get_host_bpm(), 97.5);
}

} // namespace
} // namespace tlvn
