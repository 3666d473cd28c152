/*
 * Checks that a key-tracking source turns a voice's note number into a value through its curve
 * when the note starts, and keeps it for that voice until its next start. Reads in between return
 * the stored value, whatever happens to the curve or the voice. The aggregate takes the largest
 * value among the sounding voices, and mono mode reads the voice that started last.
 */
#include "modulation/mod_src_keytrack.h"
#include "support/allocation_counter.h"
#include "support/source_fixture.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace keytrack_test
{

using test::SourceFixture;

TEST (ModSrcKeytrack, TheNoteScaledInSinglePrecisionThroughTheCurve)
{
    SourceFixture f;
    auto src = f.make<ModSrcKeytrack> ("KEYTRACK");
    EXPECT_EQ (src->_mod_src_index, 1);
    EXPECT_EQ (src->get_source_name(), "KEYTRACK 1");

    // Notes whose single-precision scaling lands one table entry low, and some that do not.
    const struct
    {
        int note, entry;
    } cases[] = { { 0, 0 },   { 9, 8 },   { 13, 12 }, { 18, 17 },  { 26, 25 },  { 36, 35 },
                  { 52, 51 }, { 72, 71 }, { 104, 103 }, { 60, 60 }, { 127, 127 } };
    // Note 9, scaled to 0..1 and then by 127 in single precision, lands just under 9; the table
    // index is cut off, so entry 8 is read. Note 60 does not fall short and keeps its entry.
    for (const auto& c : cases)
    {
        auto& voice = f.synth.start (3, c.note);
        src->on_note_started (&voice);
        EXPECT_FLOAT_EQ (src->get_value (&voice), float (c.entry) / 127.0f) << c.note;
    }
}

TEST (ModSrcKeytrack, ItsStoredCurveShapesTheValueAndFollowsEdits)
{
    SourceFixture f;
    juce::ValueTree tree ("KEYTRACK");
    tree.setProperty ("LINEAR_CURVE", juce::Array<juce::var> { "LINEAR_CURVE_ID", 2, 0.0, 1.0, 1.0, 0.0 }, nullptr);
    auto src = f.make<ModSrcKeytrack> ("KEYTRACK", tree);

    auto& voice = f.synth.start (0, 0);
    src->on_note_started (&voice);
    EXPECT_FLOAT_EQ (src->get_value (&voice), 1.0f) << "an inverted curve";

    // Both points now have height 0.5. The curve is applied when a note starts, so editing the
    // tree cannot move the value already stored for the voice.
    tree.setProperty ("LINEAR_CURVE", juce::Array<juce::var> { "LINEAR_CURVE_ID", 2, 0.0, 0.5, 1.0, 0.5 }, nullptr);
    EXPECT_FLOAT_EQ (src->get_value (&voice), 1.0f) << "the value is held until the next note";
    src->on_note_started (&voice);
    EXPECT_FLOAT_EQ (src->get_value (&voice), 0.5f);
}

TEST (ModSrcKeytrack, HeldUntilTheVoicesNextNoteAndTheLatestVoiceInMonoMode)
{
    SourceFixture f;
    auto src = f.make<ModSrcKeytrack> ("KEYTRACK");
    EXPECT_EQ (src->get_agg_value(), 0.0f);

    auto& low = f.synth.start (0, 0);
    src->on_note_started (&low);
    auto& high = f.synth.start (1, 127);
    src->on_note_started (&high);
    EXPECT_EQ (src->get_agg_value(), 1.0f) << "the largest value of the sounding voices";

    f.synth.release (1);
    src->on_note_stopped (&high);
    src->on_note_retriggered (&high);
    src->on_note_cleared (&high);
    f.synth.clear (1);
    EXPECT_EQ (src->get_value (&high), 1.0f) << "nothing but a note start changes it";
    EXPECT_EQ (src->get_agg_value(), 0.0f) << "voice 1 no longer sounds";

    f.synth.mono = true;
    // Voice 1 was cleared above, yet its stored 1 is what mono mode returns, both for the other
    // voice and for the aggregate.
    f.synth.last_started = 1;
    EXPECT_EQ (src->get_value (&low), 1.0f) << "mono mode: the voice that started last";
    EXPECT_EQ (src->get_agg_value(), 1.0f);

    test::AllocationCounter counter;
    for (int i = 0; i < 100; ++i)
    {
        src->on_note_started (&low);
        (void) src->get_value (&low);
        (void) src->get_agg_value();
    }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
}

} // namespace
} // namespace tlvn
