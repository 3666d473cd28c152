/*
 * Opens the built VST3 bundle as a host would, plays MIDI into it block by block and measures what
 * comes out. SetUp must have found the bundle's one type before open can create an instance, which
 * it returns already prepared. A Player then drives that instance; its position and scan run on
 * from one play call to the next. The remaining helpers unwrap and build saved state, install a
 * patch, read the log from an offset and choose which parameters the tests touch.
 */
#include "host/host_fixture.h"

#include "support/test_environment.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

namespace tlvn::host
{

// An empty variable counts as unset, so the path fixed at build time is used.
juce::File built_bundle()
{
    // A test run may point at another build of the bundle.
    if (const char* path = std::getenv ("TLVN_VST3_BUNDLE"); path != nullptr && *path != 0)
        return juce::File (path);
    return juce::File (TLVN_BUILT_VST3_BUNDLE);
}

std::string habit (double rate, int block)
{
    return (juce::String (rate, 0) + " Hz, blocks of " + juce::String (block) + " samples").toStdString();
}

//==============================================================================
void OutputScan::add (const juce::AudioBuffer<float>& buffer, int num_samples)
{
    // Goes frame by frame, channels inside, so the recorded positions count frames since the scan
    // began, across calls.
    for (int i = 0; i < num_samples; ++i)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const float x = buffer.getSample (ch, i);
            if (! std::isfinite (x))
            {
                if (first_non_finite_at < 0)
                    first_non_finite_at = samples;
                ++non_finite;
                // Kept out of the peak and the sum: a single NaN added there would make every
                // later RMS NaN.
                continue;
            }

            const float size = std::abs (x);
            // The bound lies far above the smallest normal float (about 1.2e-38), so tiny normal
            // values are counted too.
            if (x != 0.0f && size < 1e-30f)
                ++denormals;
            if (size > 1e-4f && first_sound_at < 0)
                first_sound_at = samples;
            peak = std::max (peak, size);
            sum_of_squares += double (x) * double (x);
        }
        ++samples;
    }
}

double OutputScan::rms() const
{
    // The 2 stands for two channels: 100 stereo frames of constant 0.5 sum to 50, and 50 / 200
    // gives an RMS of 0.5.
    return samples > 0 ? std::sqrt (sum_of_squares / double (2 * samples)) : 0.0;
}

//==============================================================================
Player::Player (juce::AudioPluginInstance& instance, int max_block)
    : _instance (instance)
    , _max_block (max_block)
{
    // Sized through setSize, whose room later calls of setSize check against (the constructor
    // counts the channel list a few bytes shorter, so the first full-size block would allocate).
    _buffer.setSize (juce::jmax (2, instance.getTotalNumOutputChannels()), max_block);
    _midi.ensureSize (4096);
}

void Player::play (int64_t num_samples, const std::function<int (int64_t)>& next_block,
                   const std::vector<TimedMidi>& events, const std::function<void (int64_t)>& between)
{
    // Event positions count from the Player's first sample, not from this call, so events already
    // passed are not sent again. The list must be sorted by position, as both loops stop at the
    // first later event.
    _next_event = 0;
    while (_next_event < events.size() && events[_next_event].position < position)
        ++_next_event;

    const int64_t end = position + num_samples;
    while (position < end)
    {
        // With 100 samples left, a request for 256 becomes 100; a request for 0 becomes 1, so the
        // loop always advances.
        const int n = int (juce::jlimit<int64_t> (1, juce::jmin<int64_t> (_max_block, end - position),
                                                  next_block (end - position)));

        if (between)
            between (position);

        _midi.clear();
        // The plug-in gets offsets within the block: at position 480 with 32 samples, an event at
        // 500 goes in at 20, and one at 512 waits for the next block.
        for (; _next_event < events.size() && events[_next_event].position < position + n; ++_next_event)
            _midi.addEvent (events[_next_event].message, int (events[_next_event].position - position));

        _buffer.setSize (_buffer.getNumChannels(), n, false, false, true);
        _buffer.clear();
        _instance.processBlock (_buffer, _midi);

        scan.add (_buffer, n);
        // A block that would run past the recording's end is left out whole: with room for 1000
        // samples and blocks of 256, copying ends at 768.
        if (recording != nullptr)
            for (int ch = 0; ch < juce::jmin (2, recording->getNumChannels()); ++ch)
                if (position + n <= recording->getNumSamples())
                    recording->copyFrom (ch, int (position), _buffer, ch, 0, n);

        position += n;
    }
}

void Player::play_blocks (int64_t num_samples, int block, const std::vector<TimedMidi>& events,
                          const std::function<void (int64_t)>& between)
{
    play (num_samples, [block] (int64_t) { return block; }, events, between);
}

std::function<int (int64_t)> random_blocks (int max_block, int seed)
{
    // Shared, so copies of the returned function continue one sequence instead of each repeating
    // it; the same seed gives the same block sizes.
    auto generator = std::make_shared<std::mt19937> (uint32_t (seed));
    return [generator, max_block] (int64_t)
    { return std::uniform_int_distribution<int> (1, max_block) (*generator); };
}

//==============================================================================
void BundleHost::SetUp()
{
    bundle = built_bundle();
    ASSERT_TRUE (bundle.isDirectory()) << "no bundle at " << bundle.getFullPathName();
    ASSERT_EQ (bundle.getFileName(), "Gravok.vst3");

    formats.addFormat (new juce::VST3PluginFormat());
    formats.getFormat (0)->findAllTypesForFile (types, bundle.getFullPathName());
    ASSERT_EQ (types.size(), 1) << "the bundle must hold exactly one instrument";
}

std::unique_ptr<juce::AudioPluginInstance> BundleHost::open (double rate, int block)
{
    juce::String error;
    auto instance = formats.createPluginInstance (*types[0], rate, block, error);
    // Only an EXPECT, since ASSERT cannot be used in a function that returns a value; callers must
    // check for null themselves.
    EXPECT_NE (instance, nullptr) << "opening at " << habit (rate, block) << ": " << error;
    if (instance != nullptr)
    {
        instance->setRateAndBufferSizeDetails (rate, block);
        instance->prepareToPlay (rate, block);
    }
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> DefaultPatchHost::open_settled (double rate, int block)
{
    auto instance = open (rate, block);
    if (instance != nullptr)
    {
        // This Player is dropped afterwards, so the caller's own starts at position 0 with an
        // empty scan while the instance has already played.
        Player settle (*instance, block);
        settle.play_blocks (int64_t (settle_seconds * rate), block);
    }
    return instance;
}

//==============================================================================
namespace
{
const char* const juce_private_tag = "JUCEPrivateData";
}

juce::MemoryBlock plugin_bytes (const juce::MemoryBlock& host_state)
{
    const auto head = juce::AudioProcessor::getXmlFromBinary (host_state.getData(), int (host_state.getSize()));
    if (head == nullptr)
        return {};

    const auto* component = head->getChildByName ("IComponent");
    juce::MemoryBlock bytes;
    if (component == nullptr || ! bytes.fromBase64Encoding (component->getAllSubText()))
        return {};

    // JUCE's plug-in side ends the stream with its own section: a zero, private data, their size
    // and the tag.
    const auto tag_size = std::strlen (juce_private_tag);
    auto size = bytes.getSize();
    // The length check comes first, so that neither the tag nor the size before it is read from
    // ahead of the data.
    if (size >= tag_size + 2 * sizeof (uint64_t)
        && std::memcmp (static_cast<const char*> (bytes.getData()) + size - tag_size, juce_private_tag, tag_size) == 0)
    {
        uint64_t private_size = 0;
        std::memcpy (&private_size, static_cast<const char*> (bytes.getData()) + size - tag_size - sizeof (uint64_t),
                     sizeof (uint64_t));
        // With 1000 bytes and 40 of private data, 40 + 15 + 16 = 71 are cut and 929 remain. The
        // cap keeps the unsigned subtraction from wrapping.
        size -= juce::jmin<uint64_t> (size, private_size + tag_size + 2 * sizeof (uint64_t));
        bytes.setSize (size);
    }
    return bytes;
}

juce::MemoryBlock host_state_holding (const void* data, size_t size)
{
    // The reverse of plugin_bytes, but without JUCE's closing section.
    juce::XmlElement head ("VST3PluginState");
    head.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (data, size).toBase64Encoding());
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (head, blob);
    return blob;
}

juce::File install_factory_default_patch()
{
    const char* data_home = std::getenv ("XDG_DATA_HOME");
    const auto target = juce::File (juce::String (data_home != nullptr ? data_home : ""))
                            .getChildFile ("Tolvane/Factory/Gravok/FACTORY/THE GRAVOK.gravok");
    const juce::File made (TLVN_FACTORY_PATCH);
    if (! target.getParentDirectory().createDirectory() || ! made.copyFileTo (target))
        return {};
    return target;
}

juce::File product_log()
{
    const char* state_home = std::getenv ("XDG_STATE_HOME");
    return juce::File (juce::String (state_home != nullptr ? state_home : ""))
        .getChildFile ("Tolvane/Gravok_logfile.txt");
}

juce::String log_since (int64_t offset)
{
    juce::FileInputStream in (product_log());
    if (! in.openedOk())
        return {};
    // If the log is now shorter than the offset, reading starts at its end and gives an empty
    // text.
    in.setPosition (juce::jmin<int64_t> (offset, in.getTotalLength()));
    return in.readEntireStreamAsString();
}

std::vector<juce::AudioProcessorParameter*> product_parameters (juce::AudioPluginInstance& instance)
{
    // Keeps the instance's own order, which lets tests compare values of two instances by index.
    // The pointers belong to the instance and must not outlive it.
    std::vector<juce::AudioProcessorParameter*> parameters;
    for (auto* parameter : instance.getParameters())
        if (! parameter->getName (64).startsWith ("MIDI CC ") && parameter != instance.getBypassParameter())
            parameters.push_back (parameter);
    return parameters;
}

std::vector<float> parameter_values (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* parameter : product_parameters (instance))
        values.push_back (parameter->getValue());
    return values;
}

} // namespace tlvn::host
