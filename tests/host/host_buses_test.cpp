// Bus layouts a host may ask for: the instrument's own (stereo out, MIDI in) and the empty one
// are accepted; mono or an input bus are refused, and the instance keeps playing as it was.

#include "host/host_fixture.h"

namespace tlvn::host
{
namespace host_buses_test
{

struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet input;  // disabled(): no input bus asked for
    juce::AudioChannelSet output;
    bool accepted;
};

juce::AudioProcessor::BusesLayout layout_of (const LayoutCase& c)
{
    juce::AudioProcessor::BusesLayout layout;
    if (c.input != juce::AudioChannelSet::disabled())
        layout.inputBuses.add (c.input);
    layout.outputBuses.add (c.output);
    return layout;
}

TEST_F (BundleHost, BusLayoutsAreAcceptedOrRefusedAndTheInstanceKeepsPlaying)
{
    const LayoutCase cases[] = {
        { "stereo out, MIDI in", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), true },
        { "mono out", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::mono(), false },
        { "stereo in, stereo out", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false },
        { "mono in, stereo out", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
        { "5.1 out", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::create5point1(), false },
        { "stereo out again", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), true },
    };

    auto instance = open (48000.0, 256);
    ASSERT_NE (instance, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("layout asked for: ") + c.name);

        instance->releaseResources();
        EXPECT_EQ (instance->setBusesLayout (layout_of (c)), c.accepted);

        // Whatever was answered, the instance holds the instrument's own layout and plays.
        EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
        EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

        instance->prepareToPlay (48000.0, 256);
        Player player (*instance, 256);
        player.play_blocks (9600, 256, { { 9, juce::MidiMessage::noteOn (1, 57, 0.8f) }, { 8000, juce::MidiMessage::noteOff (1, 57) } });
        EXPECT_TRUE (player.scan.all_finite());
    }
}

TEST_F (BundleHost, EmptyLayoutIsAcceptedAndStereoComesBack)
{
    // A host that parks an instrument turns its output bus off; the plug-in accepts that and
    // plays nothing into the empty buffer, then takes stereo back.
    auto instance = open (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    instance->releaseResources();

    juce::AudioProcessor::BusesLayout empty;
    empty.outputBuses.add (juce::AudioChannelSet::disabled());
    EXPECT_TRUE (instance->checkBusesLayoutSupported (empty)) << "the plug-in refused the empty layout";

    juce::AudioProcessor::BusesLayout stereo;
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (instance->setBusesLayout (stereo));

    instance->prepareToPlay (48000.0, 256);
    Player player (*instance, 256);
    player.play_blocks (4800, 256, { { 9, juce::MidiMessage::noteOn (1, 57, 0.8f) } });
    EXPECT_TRUE (player.scan.all_finite());
}

} // namespace
} // namespace tlvn::host
