// The modal resonator bank: the default bank and its stored form, forged forms, tuning, the mode
// count fade, the output stage, training from a sample, and the allocation-free audio path.

#include "dsp/modal_bank.h"
#include "support/allocation_counter.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tlvn
{
namespace modal_bank_test
{

using Floats = ModalBank::Floats;

// Builds the stored form: tag, mode count and name, then ratio and gain in turn for each mode. The
// count is passed apart from the values, so a case can make the two disagree.
juce::var stored (juce::var tag, juce::var count, juce::var name, const std::vector<double>& values)
{
    juce::Array<juce::var> items { tag, count, name };
    for (double v : values)
        items.add (v);
    return items;
}

// Gives n modes as ratio, gain, ratio, gain and so on, with ratios at whole multiples of `ratio`:
// pairs (2) is 1, 0.5, 2, 0.5.
std::vector<double> pairs (int n, double ratio = 1.0, double gain = 0.5)
{
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
    {
        v.push_back (ratio * (i + 1));
        v.push_back (gain);
    }
    return v;
}

TEST (ModalBank, TheDefaultBankIsSixteenOvertonesAndRoundTrips)
{
    ModalBank bank (0);
    ASSERT_EQ (bank.num_modes(), 16);
    float gain = 1.0f;
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_FLOAT_EQ (bank.ratios[k], (float) (k + 1));
        // Compared exactly, so the expected gain has to be built by the same repeated float
        // multiplication; a power function could differ in the last bit.
        EXPECT_EQ (bank.gains[k], gain);
        gain *= 0.97f;
    }
    EXPECT_EQ (bank.name, "OVERTONES");

    const auto v = bank.get_as_var();
    // Three header elements and two for each of the 16 modes: 3 + 2 × 16 = 35.
    ASSERT_EQ (v.size(), 35);
    EXPECT_EQ ((int) v[0], 2678132);
    EXPECT_EQ ((int) v[1], 16);
    std::unique_ptr<ModalBank> back (ModalBank::create_from_var (v));
    EXPECT_EQ (back->ratios, bank.ratios);
    EXPECT_EQ (back->gains, bank.gains);
    EXPECT_EQ (back->name, "OVERTONES");
    EXPECT_EQ (ModalBank::get_name_from_var (juce::var()), "OVERTONES");
    EXPECT_EQ (ModalBank::get_name_from_var (v), "OVERTONES");

    std::unique_ptr<ModalBank> fresh (ModalBank::create_default());
    EXPECT_EQ (fresh->ratios, bank.ratios);
}

TEST (ModalBank, AStoredBankKeepsItsModesAndName)
{
    const auto v = stored (2678132, 3, "Bell", { 1.0, 0.9, 2.76, 0.5, 5.4, 0.25 });
    std::unique_ptr<ModalBank> bank (ModalBank::create_from_var (v));
    EXPECT_EQ (bank->name, "Bell");
    EXPECT_EQ (bank->ratios, (Floats { 1.0f, 2.76f, 5.4f }));
    EXPECT_EQ (bank->gains, (Floats { 0.9f, 0.5f, 0.25f }));
    // 0.9 + 0.5 + 0.25: the sum covers the gains only, not the ratios.
    EXPECT_FLOAT_EQ (bank->gain_sum, 1.65f);
    EXPECT_EQ (ModalBank::get_name_from_var (v), "Bell");
    EXPECT_EQ (bank->get_as_var().size(), 9);
}

TEST (ModalBank, ForgedStoredFormsGiveTheDefaultBank)
{
    struct Case
    {
        const char* what;
        juce::var form;
        bool logs;
    };
    // Forms whose shape is wrong (tag, types, or an element count other than 3 + 2N) fall back
    // silently. Those with a consistent shape but a mode count outside 2 to 32, or a value that is
    // not finite as a float, also leave one line in the log. 1e300 is finite as a double but
    // overflows a float, so it belongs to the second group.
    const Case cases[] {
        { "void", juce::var(), false },
        { "a number", 2678132, false },
        { "two elements", stored (2678132, 0, juce::var(), {}), false },
        { "wrong tag", stored (2678133, 2, "x", pairs (2)), false },
        { "N of 2 with 6 elements", stored (2678132, 2, "x", { 1.0, 1.0, 2.0 }), false },
        { "name a number", stored (2678132, 2, 7, pairs (2)), false },
        { "negative N", stored (2678132, -1, "x", {}), false },
        { "N of 1e300", stored (2678132, 1.0e300, "x", pairs (2)), false },
        { "N not a number", stored (2678132, std::nan (""), "x", pairs (2)), false },
        { "N of 0", stored (2678132, 0, "x", {}), true },
        { "N of 1", stored (2678132, 1, "x", pairs (1)), true },
        { "N of 33", stored (2678132, 33, "x", pairs (33)), true },
        { "N of 10^6", stored (2678132, 1000000, "x", pairs (1000000)), true },
        { "ratio not a number", stored (2678132, 2, "x", { 1.0, 1.0, std::nan (""), 1.0 }), true },
        { "infinite gain", stored (2678132, 2, "x", { 1.0, INFINITY, 2.0, 1.0 }), true },
        { "gain beyond float", stored (2678132, 2, "x", { 1.0, 1.0e300, 2.0, 1.0 }), true },
    };
    for (const auto& c : cases)
    {
        // A line of its own first: the log counts a repeat of the line before instead of
        // writing it again.
        TheLog::log_static_msg (juce::String ("case ") + c.what);
        // Capturing starts after the case's own line, so that line is not among the new ones
        // counted below.
        test::LogCapture log;
        std::unique_ptr<ModalBank> bank (ModalBank::create_from_var (c.form));
        EXPECT_EQ (bank->name, "OVERTONES") << c.what;
        EXPECT_EQ (bank->num_modes(), 16) << c.what;
        EXPECT_EQ (ModalBank::get_name_from_var (c.form), "OVERTONES") << c.what;
        EXPECT_EQ (log.new_lines().size(), c.logs ? 1 : 0) << c.what;
    }
    // The most modes a bank may hold is the trainer's maximum.
    std::unique_ptr<ModalBank> full (ModalBank::create_from_var (stored (2678132, 32, "full", pairs (32))));
    EXPECT_EQ (full->num_modes(), 32);
}

struct BankFixture : ::testing::Test
{
    ModalBank bank { 0 };

    // Takes the input by value and filters the copy in place, in blocks of at most 32 samples:
    // 1000 samples make 31 full blocks and one of 8. The filter states carry over from block to
    // block and from one run to the next within a test.
    std::vector<float> run (std::vector<float> x)
    {
        for (size_t at = 0; at < x.size(); at += 32)
            bank.process (x.data() + at, (int) std::min<size_t> (32, x.size() - at));
        return x;
    }
};

TEST_F (BankFixture, TheRateSetsRampsOf20MsOnceAndKeepsTheStates)
{
    bank.set_sample_rate (44100.0);
    // 20 ms at 44100 Hz is 882 samples, and the ramp takes one step fewer. At 48000 Hz, below, 960
    // gives 959.
    EXPECT_EQ (bank.gain_ramp.steps_to_target, 881);
    EXPECT_EQ (bank.mode_ramp.steps_to_target, 881);
    EXPECT_FLOAT_EQ (bank.frequency_limit, 0.499f * 44100.0f);
    bank.set_params (440.0f, 0.5f, 0.0f, 0.0f);
    std::vector<float> x (1000, 0.0f);
    x[0] = 1.0f;
    run (x);
    bank.set_params (440.0f, 0.5f, 0.0f, 0.0f);
    const auto states = bank.modes.s1;
    const auto ramp = bank.gain_ramp.current;
    // Setting the same rate again must not disturb a sounding bank: states and ramp position stay,
    // and no jump to the target is requested. A different rate does request the jump, but still
    // keeps the states, so the ringing is not cut off.
    bank.set_sample_rate (44100.0);
    EXPECT_EQ (bank.modes.s1, states);
    EXPECT_EQ (bank.gain_ramp.current, ramp);
    EXPECT_FALSE (bank.gain_ramp.jump_next) << "a second equal call changes nothing";

    bank.set_sample_rate (48000.0);
    EXPECT_EQ (bank.modes.s1, states) << "retuned without clearing";
    EXPECT_EQ (bank.gain_ramp.steps_to_target, 959);
    EXPECT_TRUE (bank.gain_ramp.jump_next);
}

TEST_F (BankFixture, Resonance0GivesQ201AndA43DbCut)
{
    bank.set_sample_rate (48000.0);
    bank.set_params (440.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ (bank.resonance_value, 0.1f);
    EXPECT_FLOAT_EQ (bank.quality(), 201.0f);
    float sum = 0.0f, g = 1.0f;
    for (int k = 0; k < 16; ++k, g *= 0.97f)
        sum += g;
    // The gains sum to (1 - 0.97^16) / 0.03, about 12.858. That leaves 16 - 12.858 = 3.142, which
    // the 4.3 dB cut (a factor of about 0.6095) brings to a target of about 1.915.
    EXPECT_NEAR (bank.gain_ramp.target, (16.0f - sum) * std::pow (10.0f, -4.3f / 20.0f), 1e-5f);
    EXPECT_EQ (bank.mode_ramp.target, 16.0f);

    // Mode 0 at 440 Hz: the bilinear band-pass with k = g / Q.
    const float w = std::tan (juce::MathConstants<float>::pi * 440.0f / 48000.0f);
    const float k = w / 201.0f;
    EXPECT_FLOAT_EQ (bank.modes.c0[0], k / (1.0f + k + w * w));
}

TEST_F (BankFixture, TuningStopsAt20HzAndAtTheLimit)
{
    bank.set_sample_rate (48000.0);
    // Returns all three coefficients of mode 0, so that equal arrays mean equal tuning and not
    // just one matching number.
    const auto mode0 = [this] (float pitch) {
        bank.set_params (pitch, 0.2f, 0.0f, 0.0f);
        return std::array<float, 3> { bank.modes.c0[0], bank.modes.c1[0], bank.modes.c2[0] };
    };
    const auto at_20 = mode0 (20.0f);
    EXPECT_EQ (mode0 (10.0f), at_20);
    EXPECT_EQ (mode0 (-300.0f), at_20);
    EXPECT_EQ (mode0 (NAN), at_20) << "not a number tunes as below 20 Hz";
    // The limit, 23952 Hz here, stays just below half the sample rate, where the tangent used for
    // tuning has its pole. An infinite pitch and one of 30000 Hz both end there.
    EXPECT_EQ (mode0 (INFINITY), mode0 (0.499f * 48000.0f));
    EXPECT_EQ (mode0 (30000.0f), mode0 (0.499f * 48000.0f));
    // Guards the checks above: they would also pass if the coefficients did not depend on the
    // pitch at all.
    EXPECT_NE (mode0 (1000.0f), at_20);

    // Whatever the pitch, the bank rings finite.
    for (const float pitch : { NAN, INFINITY, -INFINITY, 0.0f, 1.0e9f })
    {
        // The pitch value is passed as the offset too, so both parameters receive the not-a-number
        // and infinite values, at full resonance.
        bank.set_params (pitch, 1.0f, pitch, 0.0f);
        auto y = run (std::vector<float> (256, 0.5f));
        for (float v : y)
            ASSERT_TRUE (std::isfinite (v)) << pitch;
    }
}

TEST_F (BankFixture, TheOffsetPhasesInOverTheFirstTenModes)
{
    bank.set_sample_rate (48000.0);
    bank.set_params (100.0f, 0.2f, 0.0f, 0.0f);
    const auto plain = bank.modes;
    bank.set_params (100.0f, 0.2f, 50.0f, 0.0f);
    EXPECT_EQ (bank.modes.c0[0], plain.c0[0]) << "mode 0 takes none of it";
    for (int i = 1; i < 16; ++i)
    {
        // (pitch + s) × ratio - s with s = min(0.1 i, 1) × offset
        const float s = std::min (0.1f * (float) i, 1.0f) * 50.0f;
        // Mode 1 takes a tenth of the offset: s = 5, so f = 105 × 2 - 5 = 205 Hz instead of 200.
        // From mode 10 on s is the whole 50, giving 150 × 11 - 50 = 1600 Hz instead of 1100. For
        // mode 0 the ratio is 1 and s cancels out.
        const float f = (100.0f + s) * (float) (i + 1) - s;
        const float w = std::tan (juce::MathConstants<float>::pi * f / 48000.0f);
        const float k = w / bank.quality();
        EXPECT_FLOAT_EQ (bank.modes.c0[(size_t) i], k / (1.0f + k + w * w)) << i;
    }
}

TEST (ModalBank, TheLastModeIsComputedButSilent)
{
    // Only the last of three modes has a gain: with the full count it is not heard.
    const auto output = [] (Floats gains) {
        // With a count of exactly 3 the boundary mode is the last one, and its fade is the square
        // of the count's fraction, here 0. That is why a full bank leaves its last mode unheard.
        ModalBank bank (Floats { 1.0f, 2.0f, 3.0f }, gains, "three");
        bank.set_sample_rate (48000.0);
        bank.set_params (500.0f, 0.3f, 0.0f, 0.0f);
        std::vector<float> x (4800, 0.0f);
        x[0] = 0.5f;
        bank.process (x.data(), 4800);
        double e = 0.0;
        for (float v : x)
            e += (double) v * v;
        return std::make_pair (e, bank.modes.s1[2]);
    };
    const auto [last_energy, last_state] = output ({ 0.0f, 0.0f, 1.0f });
    EXPECT_EQ (last_energy, 0.0);
    EXPECT_NE (last_state, 0.0f) << "the mode still rings inside";
    // The counterpart: the same gain on the middle mode is heard, so the zero energy above comes
    // from the mode's position and not from a bank that puts out nothing.
    EXPECT_GT (output ({ 0.0f, 1.0f, 0.0f }).first, 1e-4);
}

TEST_F (BankFixture, AGrowingModeCountFadesTheBoundaryModeInByTheSquare)
{
    bank.set_sample_rate (48000.0);
    bank.set_params (200.0f, 0.2f, 0.0f, 0.0f);
    // Set after set_params, which aims the ramp at the bank's full count. At 5.5, modes 0 to 3
    // have full weight, mode 4 has 0.5² = 0.25 of its gain, and mode 5 has none. The weights are
    // read after one processed sample.
    bank.mode_ramp.set_value (5.5f);
    std::vector<float> x (1, 0.0f);
    bank.process (x.data(), 1);
    EXPECT_EQ (bank.modes.weight[3], bank.gains[3]);
    EXPECT_FLOAT_EQ (bank.modes.weight[4], 0.25f * bank.gains[4]);
    EXPECT_EQ (bank.modes.weight[5], 0.0f);
}

TEST_F (BankFixture, TinyOutputIsFlushedToZeroAndLoudOutputSaturates)
{
    bank.set_sample_rate (48000.0);
    bank.set_params (300.0f, 0.5f, 0.0f, 0.0f);
    // The three runs share one bank, so the loud one starts from the quiet one's states and the
    // broken one from the loud one's. The 64 broken samples fill two blocks, so the second also
    // has to cope with whatever the first left in the states.
    auto quiet = run (std::vector<float> (2000, 1.0e-12f));
    for (float v : quiet)
        ASSERT_EQ (v, 0.0f);
    auto loud = run (std::vector<float> (2000, 1.0e5f));
    for (float v : loud)
        ASSERT_LE (std::abs (v), 1.0f);
    auto broken = run (std::vector<float> (64, NAN));
    for (float v : broken)
        ASSERT_TRUE (std::isfinite (v));
}

/** A sample of K values holding a 1 kHz tone between `from` and `to`, silence elsewhere. */
Floats tone (int k, int from, int to, double sr = 44100.0)
{
    Floats x;
    for (int i = 0; i < k; ++i)
        x.add (i >= from && i < to ? (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sr) : 0.0f);
    return x;
}

TEST (ModalBankTraining, TheFrameStartsAtAFifthOnlyForShortSamples)
{
    // 100,000 samples: the frame starts at 20,000, so a tone before that is not seen.
    EXPECT_EQ (ModalBank::create_from_wav (tone (100000, 0, 20000), 44100.0, 0, 0, "early", 220.0f).name, "OVERTONES");
    const auto late = ModalBank::create_from_wav (tone (100000, 20000, 100000), 44100.0, 0, 0, "late", 220.0f);
    EXPECT_EQ (late.name, "late");
    // 200,000 samples: the frame starts at 0.
    const auto long_sample = ModalBank::create_from_wav (tone (200000, 0, 40000), 44100.0, 0, 0, "long", 220.0f);
    EXPECT_EQ (long_sample.name, "long");
    for (const auto* bank : { &late, &long_sample })
    {
        EXPECT_EQ (bank->ratios[0], 1.0f) << "the strongest peak is the reference";
        EXPECT_EQ (bank->gains[0], 1.0f);
        EXPECT_LE (bank->num_modes(), 32);
    }
}

TEST (ModalBankTraining, ANoisySampleGivesAtMost32ModesSpacedApart)
{
    Floats noise;
    // The fixed seed makes the noise, and with it the chosen peaks, the same in every run.
    juce::Random random (9);
    for (int i = 0; i < 150000; ++i)
        noise.add (random.nextFloat() - 0.5f);
    test::LogCapture log;
    const auto bank = ModalBank::create_from_wav (noise, 44100.0, 0, 0, "noise", 220.0f);
    EXPECT_EQ (bank.num_modes(), 32);
    EXPECT_EQ (bank.ratios[0], 1.0f);
    const auto texts = log.texts();
    ASSERT_EQ (texts.size(), 2);
    EXPECT_TRUE (texts[0].endsWith ("compute modal filter with fame_size=131072")) << texts[0];
    EXPECT_TRUE (texts[1].contains ("Modal bank trainer - second pitch adjustment: ")) << texts[1];

    // Chosen peaks lie more than 6 bins (of 22050 / 65537 Hz) apart, strongest first.
    const float reference = (float) texts[1].fromLastOccurrenceOf (" ", false, false).getDoubleValue();
    const float bin = 22050.0f / 65537.0f;
    for (int i = 1; i < 32; ++i)
    {
        EXPECT_LE (bank.gains[i], bank.gains[i - 1]);
        // More than 6 whole bins means at least 7, so 6.5 leaves half a bin for rounding in the
        // ratios and in the logged number.
        for (int j = 0; j < i; ++j)
            EXPECT_GT (std::abs (bank.ratios[i] - bank.ratios[j]) * reference / bin, 6.5f) << i << " " << j;
    }
}

TEST (ModalBankTraining, TheToneIsFoundAtItsFrequency)
{
    test::LogCapture log;
    const auto bank = ModalBank::create_from_wav (tone (100000, 0, 100000), 44100.0, 0, 0, "sine", 220.0f);
    const auto texts = log.texts();
    ASSERT_EQ (texts.size(), 2);
    const double reference = texts[1].fromLastOccurrenceOf (" ", false, false).getDoubleValue();
    // The tolerance is about one and a half bins of 0.336 Hz. The result is also far from the 220
    // passed as the last argument, so the reference comes from the sample.
    EXPECT_NEAR (reference, 1000.0, 0.5);
    EXPECT_EQ (bank.ratios[0], 1.0f);
}

TEST (ModalBankTraining, SilenceOrABrokenSampleGivesTheDefaultBank)
{
    struct Case
    {
        const char* what;
        Floats samples;
        double rate;
        float fallback;
    };
    Floats with_nan = tone (50000, 0, 50000);
    with_nan.set (20000, NAN); // inside the frame, which starts at 10,000
    // Each row spoils one input: the samples hold no peak, no data or a bad value, or the rate
    // cannot give a frequency. All of them end in the default bank.
    const Case cases[] {
        { "silence", Floats (std::vector<float> (50000, 0.0f).data(), 50000), 44100.0, 220.0f },
        { "empty", Floats(), 44100.0, 220.0f },
        { "not a number inside", with_nan, 44100.0, 220.0f },
        { "rate 0", tone (50000, 0, 50000), 0.0, 220.0f },
        { "rate not a number", tone (50000, 0, 50000), std::nan (""), 220.0f },
    };
    for (const auto& c : cases)
    {
        const auto bank = ModalBank::create_from_wav (c.samples, c.rate, 0, 0, "x", c.fallback);
        EXPECT_EQ (bank.name, "OVERTONES") << c.what;
    }
}

TEST (ModalBank, ProcessingAllocatesNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    // Built before the counter starts, because creating a bank may allocate; only the calls made
    // while audio runs are counted.
    std::unique_ptr<ModalBank> bank (ModalBank::create_from_var (stored (2678132, 32, "full", pairs (32, 1.3))));
    float x[32] {};
    test::AllocationCounter counter;
    bank->set_sample_rate (48000.0);
    for (int k = 0; k < 2000; ++k)
    {
        // The pitch, resonance and offset cycle with periods of 50, 10 and 3 blocks, so nearly
        // every block has to retune all 32 modes.
        bank->set_params (100.0f + (float) (k % 50), (float) (k % 10) / 10.0f, (float) (k % 3), 0.0f);
        // Only the first sample is written anew. The other 31 still hold the previous block's
        // output, since process works in place, and become input again.
        x[0] = k % 7 == 0 ? 1.0f : 0.0f;
        bank->process (x, 32);
        // A change of rate in the middle of the run must not allocate either.
        if (k == 1000)
            bank->set_sample_rate (44100.0);
    }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
}

} // namespace
} // namespace tlvn
