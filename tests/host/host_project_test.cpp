// A project as a host keeps it: an instance given a patch of three effects (the shimmer among
// them) before the host prepares it, saved through the host and reopened in a fresh instance,
// holds the same state and plays the same samples. Both instances take their effects in before
// they are prepared, so the effects that start fresh when inserted (the shimmer's convolution
// receives its impulse response as the host prepares it) have been in place equally long.

#include "host/host_fixture.h"
#include "support/test_environment.h"

#include <cstring>

namespace tlvn::host
{
namespace host_project_test
{

constexpr double rate = 48000.0;
constexpr int block = 256;

juce::ValueTree plugin_tree (const juce::MemoryBlock& host_state)
{
    const auto bytes = plugin_bytes (host_state);
    return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
}

juce::MemoryBlock host_state_of (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock blob;
    instance.getStateInformation (blob);
    return blob;
}

juce::MemoryBlock host_state_holding_tree (const juce::ValueTree& tree)
{
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        tree.writeToStream (out);
    }
    return host_state_holding (bytes.getData(), bytes.getSize());
}

/** The host parameter node of the tree with that id, in its own units. */
void set_param (juce::ValueTree& root, const char* id, double value)
{
    for (auto child : root)
        if (child.hasType ("PARAM") && child["id"].toString() == id)
        {
            child.setProperty ("value", value, nullptr);
            return;
        }
    ADD_FAILURE() << "no parameter " << id;
}

/** The patch a user saved with three effects in the effect chain, each switched on and turned. */
juce::ValueTree three_effects_project (juce::ValueTree tree)
{
    struct Effect
    {
        const char *iid, *tid, *name, *short_name;
    };
    const Effect effects[] { { "ShimmerFx_1", "ShimmerFx", "SHIMMER", "Shimmer" },
                             { "DelayFx_1", "DelayFx", "DELAY", "DELAY" },
                             { "ChorusFx_1", "ChorusFx", "CHORUS", "CHORUS" } };
    auto fx = tree.getChildWithName ("PARTS").getChildWithName ("fx1");
    EXPECT_TRUE (fx.isValid());
    fx.removeAllChildren (nullptr);
    for (const auto& e : effects)
    {
        juce::ValueTree b ("BLOCK_VT");
        b.setProperty ("BLOCK_IID", e.iid, nullptr);
        b.setProperty ("BLOCK_TID", e.tid, nullptr);
        b.setProperty ("BLOCK_NAME", e.name, nullptr);
        b.setProperty ("SHORT_NAME", e.short_name, nullptr);
        b.setProperty ("INSTANCE", 1, nullptr);
        fx.appendChild (b, nullptr);
        set_param (tree, (juce::String ("fx1_") + e.iid + "_IsOn").toRawUTF8(), 1.0);
    }
    set_param (tree, "fx1_on", 1.0);
    set_param (tree, "fx1_ShimmerFx_1_Size", 0.8);
    set_param (tree, "fx1_ShimmerFx_1_Shift", 7.0);
    set_param (tree, "fx1_ShimmerFx_1_Wet", 0.7);
    return tree;
}

/** The tree without what every instance makes anew: object ids and the author a new instance
    names. */
juce::ValueTree without_instance_ids (juce::ValueTree tree)
{
    tree.removeProperty ("object_id", nullptr);
    for (auto child : tree)
        without_instance_ids (child);
    return tree;
}

/** Prepares the instance as a host does and plays two chords, held and released; both channels. */
juce::AudioBuffer<float> prepare_and_play (juce::AudioPluginInstance& instance)
{
    instance.setRateAndBufferSizeDetails (rate, block);
    instance.prepareToPlay (rate, block);
    const auto length = int64_t (2.5 * rate);
    juce::AudioBuffer<float> recording (2, int (length));
    recording.clear();
    Player player (instance, block);
    player.recording = &recording;
    const auto at = int64_t (0.3 * rate);
    player.play_blocks (length, block,
                        { { at, juce::MidiMessage::noteOn (2, 48, 0.9f) },
                          { at + 7, juce::MidiMessage::noteOn (3, 55, 0.7f) },
                          { at + 24000, juce::MidiMessage::noteOn (4, 64, 0.8f) },
                          { at + 48000, juce::MidiMessage::noteOff (2, 48) },
                          { at + 48001, juce::MidiMessage::noteOff (3, 55) },
                          { at + 60000, juce::MidiMessage::noteOff (4, 64) } });
    EXPECT_TRUE (player.scan.all_finite());
    EXPECT_GT (player.scan.peak, 1e-3f) << "the project plays nothing";
    instance.releaseResources();
    return recording;
}

TEST_F (DefaultPatchHost, AProjectWithThreeEffectsReopensInAFreshInstanceWithTheSameStateAndSamples)
{
    juce::String error;
    auto ours = formats.createPluginInstance (*types[0], rate, block, error);
    ASSERT_NE (ours, nullptr) << error.toStdString();
    const auto project = host_state_holding_tree (three_effects_project (plugin_tree (host_state_of (*ours))));
    ours->setStateInformation (project.getData(), int (project.getSize()));
    const auto saved = host_state_of (*ours);
    const auto ours_played = prepare_and_play (*ours);

    auto theirs = formats.createPluginInstance (*types[0], rate, block, error);
    ASSERT_NE (theirs, nullptr) << error.toStdString();
    theirs->setStateInformation (saved.getData(), int (saved.getSize()));
    const auto theirs_saved = host_state_of (*theirs);
    const auto theirs_played = prepare_and_play (*theirs);

    const auto ours_tree = without_instance_ids (plugin_tree (saved));
    EXPECT_EQ (ours_tree.getChildWithName ("PARTS").getChildWithName ("fx1").getNumChildren(), 3)
        << "the project's effects did not arrive";
    EXPECT_TRUE (ours_tree.isEquivalentTo (without_instance_ids (plugin_tree (theirs_saved))))
        << "the reopened project holds another state";

    int64_t first_difference = -1;
    for (int ch = 0; ch < 2 && first_difference < 0; ++ch)
        for (int i = 0; i < ours_played.getNumSamples() && first_difference < 0; ++i)
            if (std::memcmp (ours_played.getReadPointer (ch) + i, theirs_played.getReadPointer (ch) + i, sizeof (float))
                != 0)
                first_difference = i;
    EXPECT_EQ (first_difference, -1) << "the reopened project plays other samples from sample " << first_difference
                                     << " on, " << habit (rate, block);
}

} // namespace host_project_test
} // namespace tlvn::host
