// The state as hosts handle it: saved twice in a row, the bypass switch and every parameter
// randomised brought back (in a fresh instance too), taken on a background thread while the
// audio thread plays, and bad blobs of every kind refused without harm.

#include "host/host_fixture.h"
#include "support/test_environment.h"

#include <functional>
#include <random>
#include <thread>

namespace tlvn::host
{
namespace host_state_test
{

juce::MemoryBlock host_state_of (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock blob;
    instance.getStateInformation (blob);
    return blob;
}

void restore (juce::AudioPluginInstance& instance, const juce::MemoryBlock& host_state)
{
    instance.setStateInformation (host_state.getData(), int (host_state.getSize()));
}

/** True when the patch in a host blob is marked as changed since it was loaded ("dirty" on any
    node of the plug-in's own tree). */
bool marked_changed (const juce::MemoryBlock& host_state)
{
    const auto bytes = plugin_bytes (host_state);
    std::function<bool (const juce::ValueTree&)> marked = [&] (const juce::ValueTree& node)
    {
        if ((bool) node.getProperty ("dirty", false))
            return true;
        for (const auto& child : node)
            if (marked (child))
                return true;
        return false;
    };
    return marked (juce::ValueTree::readFromData (bytes.getData(), bytes.getSize()));
}

/** Every parameter at a random value from the seed, as a host's randomiser sets them. */
void randomise_parameters (juce::AudioPluginInstance& instance, uint32_t seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    for (auto* parameter : product_parameters (instance))
        parameter->setValueNotifyingHost (value (generator));
}

/** Values and texts of two instances parameter by parameter; the failure names the parameter. */
void expect_same_parameters (juce::AudioPluginInstance& ours, juce::AudioPluginInstance& theirs, const std::string& how)
{
    const auto a = product_parameters (ours);
    const auto b = product_parameters (theirs);
    ASSERT_EQ (a.size(), b.size()) << how;
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_NEAR (a[i]->getValue(), b[i]->getValue(), 1e-6f) << how << ": parameter " << a[i]->getName (64);
        EXPECT_EQ (a[i]->getCurrentValueAsText(), b[i]->getCurrentValueAsText()) << how << ": parameter " << a[i]->getName (64);
    }
}

TEST_F (BundleHost, StateTakenTwiceInARowIsTheSameBytes)
{
    const auto log_start = product_log().getSize();
    auto instance = open();
    ASSERT_NE (instance, nullptr);

    for (const auto& when : { "fresh", "after randomising every parameter", "after playing" })
    {
        if (std::string (when) == "after randomising every parameter")
        {
            // No change marks the patch changed until its first load has settled, half a second
            // or more after it (the load's own echoes pass meanwhile); the product logs the end.
            // Randomised before that, on a loaded machine, the patch never showed the changes.
            ASSERT_TRUE (test::run_message_loop_until (
                [&] { return log_since (log_start).contains ("dirty flag counter after delay reached 0"); }));
            ASSERT_FALSE (marked_changed (host_state_of (*instance)));
            randomise_parameters (*instance, 7);
            // The host's changes reach the patch, and mark it changed, from the message
            // thread's poll: what this case compares is two saves once that has happened.
            ASSERT_TRUE (test::run_message_loop_until ([&] { return marked_changed (host_state_of (*instance)); }));
        }
        if (std::string (when) == "after playing")
        {
            Player player (*instance, 512);
            player.play_blocks (24000, 512, { { 10, juce::MidiMessage::noteOn (1, 60, 0.7f) } });
        }

        const auto first = host_state_of (*instance);
        const auto second = host_state_of (*instance);
        ASSERT_GT (plugin_bytes (first).getSize(), 0u) << when;
        EXPECT_EQ (plugin_bytes (first), plugin_bytes (second)) << "state saved twice in a row, " << when;
    }
}

/** The plug-in's own bytes of a host state, read as the tree they hold (this product writes the
    binary form). */
juce::ValueTree plugin_tree (const juce::MemoryBlock& host_state)
{
    const auto bytes = plugin_bytes (host_state);
    return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
}

TEST_F (BundleHost, BypassComesBackWithTheStateAndAStateWithoutItLeavesItOff)
{
    auto instance = open();
    ASSERT_NE (instance, nullptr);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the host finds no bypass parameter";

    const auto saved_off = host_state_of (*instance);

    // Switched on as a host does it: the parameter, carried to the processor with the next block.
    bypass->setValueNotifyingHost (1.0f);
    Player (*instance, 512).play_blocks (512, 512);
    const auto saved_on = host_state_of (*instance);
    ASSERT_EQ (plugin_tree (saved_on)["HOST_BYPASS"], juce::var (1)) << "the plug-in saved no bypass";

    restore (*instance, saved_off);
    EXPECT_EQ (bypass->getValue(), 0.0f) << "bypass on, then a state saved with it off restored";
    restore (*instance, saved_on);
    EXPECT_EQ (bypass->getValue(), 1.0f) << "bypass off, then a state saved with it on restored";

    auto fresh = open();
    ASSERT_NE (fresh, nullptr);
    restore (*fresh, saved_on);
    EXPECT_EQ (fresh->getBypassParameter()->getValue(), 1.0f) << "a fresh instance given a state saved with bypass on";

    // A state from before bypass was kept leaves it off, whatever it was.
    auto old_tree = plugin_tree (saved_on);
    old_tree.removeProperty ("HOST_BYPASS", nullptr);
    juce::MemoryBlock old_bytes;
    {
        juce::MemoryOutputStream out (old_bytes, false);
        old_tree.writeToStream (out);
    }
    restore (*fresh, host_state_holding (old_bytes.getData(), old_bytes.getSize()));
    EXPECT_EQ (fresh->getBypassParameter()->getValue(), 0.0f) << "bypass on, then a state without bypass restored";
    EXPECT_EQ (plugin_tree (host_state_of (*fresh))["HOST_BYPASS"], juce::var (0));
}

TEST_F (BundleHost, RandomisedParametersComeBackInAFreshInstance)
{
    auto ours = open();
    ASSERT_NE (ours, nullptr);

    for (const uint32_t seed : { 1u, 2u, 3u })
    {
        const auto how = "every parameter randomised from seed " + std::to_string (seed)
                         + ", saved on the message thread, restored into a fresh instance";
        randomise_parameters (*ours, seed);
        const auto saved = host_state_of (*ours);

        // The saving instance reads the values back as the plug-in holds them (a host reloading
        // its project does the same); the fresh one must arrive at exactly those.
        restore (*ours, saved);
        auto theirs = open();
        ASSERT_NE (theirs, nullptr);
        restore (*theirs, saved);

        expect_same_parameters (*ours, *theirs, how);

        // What was set is what came back, apart from a parameter's own steps.
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        int far_off = 0;
        for (auto* parameter : product_parameters (*theirs))
            if (std::abs (parameter->getValue() - value (generator)) > 0.02f)
                ++far_off;
        EXPECT_EQ (far_off, 0) << how << ": parameters that came back far from the value set";
    }
}

TEST_F (BundleHost, StateTakenOnABackgroundThreadWhileTheAudioThreadPlaysIsRestorable)
{
    auto ours = open (48000.0, 64);
    ASSERT_NE (ours, nullptr);
    randomise_parameters (*ours, 11);

    std::atomic<bool> stop { false };
    std::thread audio (
        [&]
        {
            Player player (*ours, 64);
            std::vector<TimedMidi> notes;
            for (int i = 0; i < 64; ++i)
                notes.push_back ({ int64_t (i) * 4800 + 3, i % 2 == 0 ? juce::MidiMessage::noteOn (1, 48 + i % 24, 0.8f)
                                                                      : juce::MidiMessage::noteOff (1, 48 + (i - 1) % 24) });
            while (! stop)
                player.play_blocks (64, 64, notes);
        });

    juce::MemoryBlock saved;
    const bool finished = run_off_message_thread ([&] { ours->getStateInformation (saved); }, 30000);
    stop = true;
    audio.join();
    ASSERT_TRUE (finished) << "state taken on a background thread while the audio thread plays (64-sample blocks) did not return within 30 s";
    ASSERT_GT (plugin_bytes (saved).getSize(), 0u);

    auto theirs = open();
    ASSERT_NE (theirs, nullptr);
    restore (*theirs, saved);
    restore (*ours, saved);
    expect_same_parameters (*ours, *theirs, "state taken on a background thread while the audio thread plays");
}

//==============================================================================
// Blobs a host may hand over: broken files, cut-off saves, another plug-in's data. Each must be
// refused with a log line, leave the previous state in place and leave the instance playing.

struct BadBlob
{
    std::string name;
    juce::MemoryBlock bytes;
};

std::vector<BadBlob> bad_blobs (const juce::MemoryBlock& good)
{
    std::vector<BadBlob> blobs;
    blobs.push_back ({ "empty", {} });
    blobs.push_back ({ "one byte", juce::MemoryBlock ("\x01", 1) });
    blobs.push_back ({ "truncated to half", juce::MemoryBlock (good.getData(), good.getSize() / 2) });
    blobs.push_back ({ "truncated by one byte", juce::MemoryBlock (good.getData(), good.getSize() - 1) });
    blobs.push_back ({ "the first 12 bytes", juce::MemoryBlock (good.getData(), 12) });

    std::mt19937 generator (5);
    juce::MemoryBlock noise (4096);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = char (generator() & 0xff);
    blobs.push_back ({ "4096 random bytes", noise });

    blobs.push_back ({ "XML text", juce::MemoryBlock ("<PARTS><x/></PARTS>", 19) });

    // After the root's type name come its property count and, past the properties, its child
    // count; a state has no root properties, so the child count's size byte follows at once. Its
    // sign bit makes the count negative.
    auto flipped_count = good;
    const auto name_end = std::strlen (static_cast<const char*> (good.getData())) + 1;
    const auto child_count_at = name_end + 1 + size_t (good[name_end] & 0x7f);
    flipped_count[child_count_at] = char (flipped_count[child_count_at] ^ 0x80);
    blobs.push_back ({ "the sign bit flipped in the root's child count", flipped_count });

    auto flipped_everywhere = good;
    for (size_t i = 3; i < flipped_everywhere.getSize(); i += 16)
        flipped_everywhere[i] = char (flipped_everywhere[i] ^ 0x10);
    blobs.push_back ({ "bit 4 flipped in every 16th byte", flipped_everywhere });

    // The fuzz target's corpus of the same reader, apart from its one complete state.
    for (const auto& file : juce::File (TLVN_HOST_STATE_CORPUS).findChildFiles (juce::File::findFiles, false))
    {
        if (file.getFileName() == "valid_host_state")
            continue;
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        blobs.push_back ({ "host-state fuzz corpus entry " + file.getFileName().toStdString(), bytes });
    }
    return blobs;
}

TEST_F (BundleHost, BadBlobsAreRefusedLoggedAndKeepThePreviousState)
{
    auto instance = open (48000.0, 128);
    ASSERT_NE (instance, nullptr);
    randomise_parameters (*instance, 23);
    const auto previous_host_state = host_state_of (*instance);
    restore (*instance, previous_host_state);
    const auto previous = plugin_bytes (host_state_of (*instance));
    const auto values = parameter_values (*instance);
    ASSERT_GT (previous.getSize(), 16u);

    const auto blobs = bad_blobs (previous);
    ASSERT_GT (blobs.size(), 15u) << "the host-state fuzz corpus is missing: " << TLVN_HOST_STATE_CORPUS;

    for (const auto& blob : blobs)
    {
        SCOPED_TRACE ("blob: " + blob.name);
        const auto log_start = product_log().getSize();

        restore (*instance, host_state_holding (blob.bytes.getData(), blob.bytes.getSize()));

        // JUCE's side of the plug-in passes on no empty stream; whatever reached the plug-in was
        // refused in the log.
        const auto log = log_since (log_start);
        if (log.contains ("received call for set_plugin_state"))
            EXPECT_TRUE (log.contains ("can't load plugin state")) << "no refusal in the log:\n" << log;

        EXPECT_EQ (plugin_bytes (host_state_of (*instance)), previous) << "the previous state did not stay";
        EXPECT_EQ (parameter_values (*instance), values) << "parameter values changed";

        Player player (*instance, 128);
        player.play_blocks (4800, 128, { { 5, juce::MidiMessage::noteOn (1, 64, 0.9f) }, { 4000, juce::MidiMessage::noteOff (1, 64) } });
        EXPECT_TRUE (player.scan.all_finite()) << "playing after the blob, 48000 Hz, blocks of 128 samples";
    }
}

TEST_F (BundleHost, CompleteStateFromTheFuzzCorpusLoadsPlaysAndTravels)
{
    auto instance = open();
    ASSERT_NE (instance, nullptr);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (TLVN_HOST_STATE_CORPUS).getChildFile ("valid_host_state").loadFileAsData (bytes));
    const auto log_start = product_log().getSize();
    restore (*instance, host_state_holding (bytes.getData(), bytes.getSize()));
    EXPECT_FALSE (log_since (log_start).contains ("can't load plugin state")) << "blob: host-state fuzz corpus entry valid_host_state";

    Player player (*instance, 256);
    player.play_blocks (9600, 256, { { 5, juce::MidiMessage::noteOn (1, 64, 0.9f) } });
    EXPECT_TRUE (player.scan.all_finite());

    // What the instance then saves, a fresh instance takes over.
    const auto saved = host_state_of (*instance);
    restore (*instance, saved);
    auto fresh = open();
    ASSERT_NE (fresh, nullptr);
    restore (*fresh, saved);
    expect_same_parameters (*instance, *fresh, "state saved after loading the fuzz corpus entry valid_host_state");
}

} // namespace
} // namespace tlvn::host
