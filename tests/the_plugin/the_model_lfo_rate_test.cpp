#include "core/to_string.h"
#include "dsp/playhead.h"
#include "state/ids.h"
#include "support/log_capture.h"
#include "the_plugin/factory_patch.h"
#include "the_plugin/the_processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tlvn
{
namespace the_model_lfo_rate_test
{

// The product's LFO ranges.
constexpr double rate_min = 1.0 / 64.0, rate_max = 48.0, bpm_min = 20.0, bpm_max = 400.0;

TEST (LfoRateFromDuration, FitsRateAndTempoIntoTheRangesOrGivesUp)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double seconds, host_bpm, rate, bpm;
        bool exhausted; // a search ran out of tries
    };
    const Case cases[] = {
        { 2.0, 120.0, 1.0, 120.0, false },
        { 0.05, 120.0, 40.0, 120.0, false },
        { 10.0, 120.0, 0.2, 120.0, false },
        { 1000.0, 120.0, 0.016, 30.0, false },  // halved once, then the tempo halved twice
        { 0.001, 120.0, -1.0, -1.0, false },    // doubled four times; the tempo would be 480
        { 0.0, 120.0, -1.0, -1.0, true },       // no doubling helps: the shortest cycle, tempo 480
        { 240.0 / 97.3, 97.3, 1.0, 97.3, false },
        { -3.0, 120.0, -1.0, -1.0, true },
        { nan, 120.0, -1.0, -1.0, false },
        { 1e300, 120.0, -1.0, -1.0, true },
        { inf, 120.0, -1.0, -1.0, true },
        { -inf, 120.0, -1.0, -1.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.seconds << " s at " << c.host_bpm);
        // The log counts a line repeated right after itself instead of writing it again.
        TheLog::log_static_msg ("case " + juce::String (c.seconds));
        const test::LogCapture log;
        const auto [rate, bpm] = TheModel::fit_rate_and_bpm (c.seconds, c.host_bpm, rate_min, rate_max, bpm_min, bpm_max);
        EXPECT_NEAR (rate, c.rate, 1e-12);
        EXPECT_NEAR (bpm, c.bpm, 1e-12);
        EXPECT_EQ (log.static_errors().contains ("inf loop protect!! "), c.exhausted);
    }

    // Every fitted pair keeps the cycle (the length doubled or halved).
    const auto [rate, bpm] = TheModel::fit_rate_and_bpm (1000.0, 120.0, rate_min, rate_max, bpm_min, bpm_max);
    EXPECT_DOUBLE_EQ (240.0 / (rate * bpm), 500.0);

    // A length no number is: the check after the searches says so.
    const test::LogCapture log;
    TheModel::fit_rate_and_bpm (nan, 120.0, rate_min, rate_max, bpm_min, bpm_max);
    EXPECT_TRUE (log.static_errors().contains ("Invalid length of sample after adjusting - dont set LFO rate"));
}

TEST (LfoRateFromDuration, LogTextsJoinWithoutBlanks)
{
    EXPECT_EQ (to_string_wo_space ("len_in_s", "=", juce::String (2.0, 10)), "len_in_s=2.0000000000");
    EXPECT_EQ (to_string_wo_space ("osc_1_or_2", "=", -5), "osc_1_or_2=-5");
}

struct ModelFixture
{
    ModelFixture()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    TheModel& model() { return *processor._model; }

    float ranged (const juce::String& id)
    {
        const auto p = model()._param_registry->get_param (id);
        return p->value->convert_from_01 (p->value->get_value_01());
    }

    TheProcessor processor;
};

TEST (LfoRateFromDuration, TheModelSetsOneLfoFromTheHostTempoInTheCallersStep)
{
    ModelFixture f;
    auto& m = f.model();
    auto& undo = *m._undo_manager;

    // The ranges come from the parameters, the tempo from the transport snapshot.
    const auto [rate, bpm] = m.compute_rate_and_bpm_for_sample_duration (2.0);
    EXPECT_DOUBLE_EQ (rate, 1.0);
    EXPECT_DOUBLE_EQ (bpm, 120.0);

    undo.clearUndoHistory();
    const float rate_before = f.ranged ("cfo2_RATE");
    {
        const test::LogCapture log;
        undo.start_new_transaction ("re-synthesis");
        m.set_lfo_rate_from_duration (2, 1000.0);
        undo.stop_transaction();
        EXPECT_TRUE (log.texts().contains ("set lfo: len_in_s=1000.0000000000 rate=0.0160000000 bpm=30.0000000000"))
            << log.texts().joinIntoString ("\n");
    }
    EXPECT_EQ (f.ranged ("cfo2_SYNC"), 0.0f);
    EXPECT_NEAR (f.ranged ("cfo2_BPM"), 30.0f, 1e-3f);
    EXPECT_NEAR (f.ranged ("cfo2_RATE"), 0.016f, 1e-5f);
    EXPECT_NE (f.ranged ("cfo1_RATE"), f.ranged ("cfo2_RATE")); // the other LFOs keep theirs

    // One step, the caller's, takes all three back.
    EXPECT_EQ (undo.getUndoDescription(), "re-synthesis");
    undo.undo();
    EXPECT_FALSE (undo.canUndo());
    EXPECT_FLOAT_EQ (f.ranged ("cfo2_RATE"), rate_before);

    // At the host's own tempo the LFO follows the host.
    f.processor._playhead->_atomic_bpm.store (97.3);
    {
        const test::LogCapture log;
        m.set_lfo_rate_from_duration (3, 240.0 / 97.3);
        EXPECT_TRUE (log.texts().contains ("set lfo: len_in_s=" + juce::String (240.0 / 97.3, 10)
                                           + " rate=1.0000000000 bpm=97.3000000000"))
            << log.texts().joinIntoString ("\n");
    }
    EXPECT_EQ (f.ranged ("cfo3_SYNC"), 1.0f);
    EXPECT_NEAR (f.ranged ("cfo3_BPM"), 97.3f, 1e-3f);
    EXPECT_NEAR (f.ranged ("cfo3_RATE"), 1.0f, 1e-5f);
}

TEST (LfoRateFromDuration, TheHostTempoIsHeldWithinTheTempoRangeBeforeARateComesFromIt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ModelFixture f;
    auto& m = f.model();

    struct Case
    {
        double host, used;
    };
    const Case cases[] {
        { 97.3, 97.3 },  { 20.0, 20.0 },  { 400.0, 400.0 }, { 1.0e9, 400.0 }, { 1.0e300, 400.0 },
        { 400.5, 400.0 }, { 19.5, 20.0 }, { 1.0e-300, 20.0 }, { 0.0, 120.0 }, { -120.0, 120.0 },
        { nan, 120.0 },  { inf, 120.0 },  { -inf, 120.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "host tempo " << c.host);
        // As the transport snapshot holds it, whoever stored it.
        f.processor._playhead->_atomic_bpm.store (c.host);
        EXPECT_EQ (m.get_host_bpm(), c.used);

        // A cycle of two seconds: the rate comes from the bounded tempo, inside both ranges.
        const auto [rate, bpm] = m.compute_rate_and_bpm_for_sample_duration (2.0);
        EXPECT_NEAR (bpm, c.used, 1e-9);
        EXPECT_NEAR (rate, 240.0 / (2.0 * c.used), 1e-9);
        EXPECT_TRUE (rate >= rate_min && rate <= rate_max && bpm >= bpm_min && bpm <= bpm_max);
    }
}

TEST (LfoRateFromDuration, DurationsNoPairFitsChangeNothing)
{
    ModelFixture f;
    auto& m = f.model();
    m._undo_manager->clearUndoHistory();

    juce::StringArray ids { "cfo1_SYNC", "cfo1_BPM", "cfo1_RATE" };
    juce::Array<float> before;
    for (const auto& id : ids)
        before.add (f.ranged (id));

    for (double seconds : { std::numeric_limits<double>::quiet_NaN(), -1.0, 0.0, 0.001, 1e300,
                            std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (seconds);
        const test::LogCapture log;
        m.set_lfo_rate_from_duration (1, seconds);
        bool logged = false;
        for (const auto& text : log.texts())
            logged = logged || text.contains ("set lfo: len_in_s=") && text.endsWith (" rate=-1.0000000000 bpm=-1.0000000000");
        EXPECT_TRUE (logged) << log.texts().joinIntoString ("\n");
        for (int k = 0; k < ids.size(); ++k)
            EXPECT_EQ (f.ranged (ids[k]), before[k]) << ids[k];
    }
    EXPECT_FALSE (m._undo_manager->canUndo());

    // An LFO that does not exist: its parameters are missing, which is logged; nothing changes.
    const test::LogCapture log;
    m.set_lfo_rate_from_duration (4, 2.0);
    EXPECT_TRUE (log.texts().joinIntoString ("\n").contains ("LFO rate: no parameter cfo4_SYNC"));
    for (int k = 0; k < ids.size(); ++k)
        EXPECT_EQ (f.ranged (ids[k]), before[k]) << ids[k];
    EXPECT_FALSE (m._undo_manager->canUndo());
}

TEST (LfoRateFromDuration, TheLfoEntriesOfTheStripInStripOrder)
{
    // Room for two more LFOs: the default patch already holds as many as a state keeps.
    const FactoryPatch::BareInstances bare;
    ModelFixture f;
    auto& m = f.model();
    auto& strip = *m._mod_strip_state;
    const auto before = m.get_all_active_lfo_vts();
    for (const auto& tree : before)
        EXPECT_TRUE (tree.hasType (ID::CFO_TYPE_ID));

    // A mixed strip, built as the user builds it.
    strip.user_action_append_mod_src (ID::ADSR_TYPE_ID.toString());
    const auto first = strip.user_action_append_mod_src (ID::CFO_TYPE_ID.toString());
    strip.user_action_append_mod_src (ID::KEYTRACK_TYPE_ID.toString());
    const auto second = strip.user_action_append_mod_src (ID::CFO_TYPE_ID.toString());
    ASSERT_TRUE (first.isValid() && second.isValid());

    const auto tree = strip.get_value_tree();
    const auto lfos = m.get_all_active_lfo_vts();
    ASSERT_EQ (lfos.size(), before.size() + 2);
    for (int k = 1; k < lfos.size(); ++k)
        EXPECT_LT (tree.indexOf (lfos[k - 1]), tree.indexOf (lfos[k]));
    EXPECT_TRUE (lfos.contains (first));
    EXPECT_TRUE (lfos.contains (second));
    EXPECT_LT (lfos.indexOf (first), lfos.indexOf (second));

    // Strip order, not the order of adding.
    const int from = tree.indexOf (second), to = tree.indexOf (first);
    juce::ValueTree (tree).moveChild (from, to, nullptr);
    const auto moved = m.get_all_active_lfo_vts();
    EXPECT_LT (moved.indexOf (second), moved.indexOf (first));
}

} // namespace
} // namespace tlvn
