// Opening, preparing, playing and closing the bundle the many ways hosts do: every common rate
// with awkward and changing block sizes, instances one after another and side by side, a live
// instance moved to another rate.

#include "host/host_fixture.h"

namespace tlvn::host
{
namespace host_lifecycle_test
{

constexpr double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
constexpr int block_sizes[] = { 1, 17, 32, 33, 64, 511, 1024, 4096 };

/** A few notes that start and end inside blocks. */
std::vector<TimedMidi> a_few_notes (double rate, double seconds)
{
    std::vector<TimedMidi> events;
    const auto at = [rate] (double s) { return int64_t (s * rate) + 7; };
    for (int i = 0; i < 3; ++i)
        events.push_back ({ at (0.01 + 0.03 * i), juce::MidiMessage::noteOn (1, 60 + 4 * i, 0.8f) });
    for (int i = 0; i < 3; ++i)
        events.push_back ({ at (seconds * 0.6 + 0.01 * i), juce::MidiMessage::noteOff (1, 60 + 4 * i) });
    return events;
}

void expect_sane (const OutputScan& scan, const std::string& what)
{
    EXPECT_TRUE (scan.all_finite()) << what << ": " << scan.non_finite << " samples not finite, the first at sample "
                                    << scan.first_non_finite_at;
    EXPECT_LE (scan.peak, 4.0f) << what;
}

class OpenClose : public BundleHost, public ::testing::WithParamInterface<double>
{
};

// Each block size plays a fixed size, then sizes that change at random from call to call, as
// hosts do around loops and automation. The block of 1 sample plays a shorter stretch: it costs a
// host call per sample (a choice about test time; every size still meets notes inside blocks).
TEST_P (OpenClose, PlaysAtEveryBlockSizeFixedAndChanging)
{
    const double rate = GetParam();

    for (const int block : block_sizes)
    {
        const auto what = habit (rate, block);
        SCOPED_TRACE (what);

        auto instance = open (rate, block);
        ASSERT_NE (instance, nullptr);

        const double seconds = block == 1 ? 0.05 : 0.25;
        const auto length = int64_t (seconds * rate);

        Player player (*instance, block);
        player.play_blocks (length, block, a_few_notes (rate, seconds));
        expect_sane (player.scan, what + ", fixed");

        Player changing (*instance, block);
        changing.play (length, random_blocks (block, int (rate) + block), a_few_notes (rate, seconds));
        expect_sane (changing.scan, what + ", sizes changing at random from 1 to " + std::to_string (block));

        instance->releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, OpenClose, ::testing::ValuesIn (rates),
                          [] (const auto& info) { return std::to_string (int (info.param)) + "Hz"; });

TEST_F (BundleHost, TenInstancesOneAfterAnother)
{
    for (int i = 0; i < 10; ++i)
    {
        const double rate = rates[i % std::size (rates)];
        const int block = block_sizes[(i * 3) % std::size (block_sizes)];
        const auto what = "instance " + std::to_string (i + 1) + " of 10 in a row, " + habit (rate, block);

        auto instance = open (rate, block);
        ASSERT_NE (instance, nullptr) << what;

        Player player (*instance, block);
        player.play_blocks (int64_t (0.1 * rate), block, a_few_notes (rate, 0.1));
        expect_sane (player.scan, what);

        instance->releaseResources();
    }
}

TEST_F (BundleHost, ThreeInstancesAliveAtOncePlayInTurn)
{
    struct Live
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::unique_ptr<Player> player;
        double rate;
        int block;
    };
    std::vector<Live> live;
    for (const auto& [rate, block] : { std::pair { 44100.0, 33 }, { 48000.0, 512 }, { 96000.0, 17 } })
    {
        auto instance = open (rate, block);
        ASSERT_NE (instance, nullptr) << habit (rate, block);
        auto player = std::make_unique<Player> (*instance, block);
        live.push_back ({ std::move (instance), std::move (player), rate, block });
    }

    // Interleaved as one host plays three tracks: each instance a block in turn.
    const auto events = a_few_notes (48000.0, 0.3);
    for (int round = 0; round < 400; ++round)
        for (auto& l : live)
            l.player->play_blocks (l.block, l.block, events);

    // Closed in another order than opened.
    for (const int i : { 1, 0, 2 })
    {
        expect_sane (live[size_t (i)].player->scan,
                     "instance " + std::to_string (i + 1) + " of 3 alive at once, " + habit (live[size_t (i)].rate, live[size_t (i)].block));
        live[size_t (i)].instance->releaseResources();
        live[size_t (i)].player.reset();
        live[size_t (i)].instance.reset();
    }
}

TEST_F (BundleHost, LiveInstanceMovesToOtherRatesAndBlockSizes)
{
    auto instance = open (44100.0, 256);
    ASSERT_NE (instance, nullptr);

    for (const auto& [rate, block] : { std::pair { 44100.0, 256 }, { 192000.0, 64 }, { 48000.0, 4096 },
                                       { 88200.0, 1 }, { 96000.0, 511 }, { 44100.0, 33 } })
    {
        const auto what = "released and prepared again at " + habit (rate, block);
        instance->releaseResources();
        instance->setRateAndBufferSizeDetails (rate, block);
        instance->prepareToPlay (rate, block);

        Player player (*instance, block);
        player.play (int64_t ((block == 1 ? 0.05 : 0.2) * rate), random_blocks (block, block), a_few_notes (rate, 0.2));
        expect_sane (player.scan, what);
    }
    instance->releaseResources();
}

} // namespace
} // namespace tlvn::host
