#pragma once

// What every host test shares: the built bundle, instances made the way a host makes them, a
// render loop that scans what comes out, the plug-in's own bytes inside a host's saved state, and
// the product log of this process. A failure message names the host habit that broke it (rate,
// block size, thread, blob), so a reader can reproduce it.

#include "support/test_environment.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace tlvn::host
{

/** The bundle under test: the build tree's, or TLVN_VST3_BUNDLE's when set. */
juce::File built_bundle();

/** "44100 Hz, blocks of 17 samples": the host habit in words. */
std::string habit (double rate, int block);

/** What came out of the instance, sample by sample. */
struct OutputScan
{
    int64_t samples = 0;
    int64_t non_finite = 0;
    /** Sub-normal sizes: not 0 but below 1e-30. */
    int64_t denormals = 0;
    /** The first non-finite sample, counted from the first sample scanned; −1 for none. */
    int64_t first_non_finite_at = -1;
    /** The first sample louder than 1e-4, counted likewise; −1 for none. */
    int64_t first_sound_at = -1;
    float peak = 0.0f;
    double sum_of_squares = 0.0;

    void add (const juce::AudioBuffer<float>& buffer, int num_samples);
    double rms() const;
    bool all_finite() const { return non_finite == 0; }
};

/** One event to play at an absolute sample position. */
struct TimedMidi
{
    int64_t position;
    juce::MidiMessage message;
};

/** Plays blocks through an instance as an audio callback does: a buffer of the prepared maximum,
    the events of each block re-timed into it, the output scanned. Keeps no allocation in the
    block loop once built (its buffers are sized up front). */
class Player
{
public:
    Player (juce::AudioPluginInstance& instance, int max_block);

    /** Renders `num_samples` in blocks whose sizes `next_block` picks (called with the samples
        left, the prepared maximum); the events at their positions; optional `between` runs
        before each block with the block's start. */
    void play (int64_t num_samples, const std::function<int (int64_t)>& next_block,
               const std::vector<TimedMidi>& events = {},
               const std::function<void (int64_t)>& between = {});

    /** Renders in blocks of one fixed size. */
    void play_blocks (int64_t num_samples, int block, const std::vector<TimedMidi>& events = {},
                      const std::function<void (int64_t)>& between = {});

    OutputScan scan;
    int64_t position = 0;
    /** Every rendered sample of both channels, when set before playing (for files). */
    juce::AudioBuffer<float>* recording = nullptr;

private:
    juce::AudioPluginInstance& _instance;
    int _max_block;
    juce::AudioBuffer<float> _buffer;
    juce::MidiBuffer _midi;
    size_t _next_event = 0;
};

/** A block size picker that keeps changing, 1 to `max_block`, from a fixed seed. */
std::function<int (int64_t)> random_blocks (int max_block, int seed);

/** The test host: the bundle scanned once, instances created and prepared as a host does. */
class BundleHost : public ::testing::Test
{
protected:
    void SetUp() override;

    /** A new instance at this rate and block size, prepared for playing. */
    std::unique_ptr<juce::AudioPluginInstance> open (double rate = 48000.0, int block = 512);

    juce::File bundle;
    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> types;
};

/** The bytes the plug-in itself wrote inside a host's saved state (JUCE's host keeps them
    base64 under "IComponent"; JUCE's plug-in side adds its private trailer, cut off here). */
juce::MemoryBlock plugin_bytes (const juce::MemoryBlock& host_state);

/** A host's saved state that hands exactly these bytes to the plug-in. */
juce::MemoryBlock host_state_holding (const void* data, size_t size);

/** Installs the factory default patch a new instance starts from (the build's own, made by the
    product's generator) into this process's factory folder, as a user installs it; the file,
    or a non-existent one when it could not be copied. */
juce::File install_factory_default_patch();

/** The test host with the factory default patch installed before any instance starts: the
    sound a player meets. */
class DefaultPatchHost : public BundleHost
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (install_factory_default_patch().existsAsFile());
        BundleHost::SetUp();
    }

    /** A new instance that has rendered `settle_seconds` of silence, as a host runs it before
        the song starts: in the bundle the load of the default patch may finish on the plug-in's
        own message thread after the instance is made, and the all-notes-off that ends it runs
        over the first 16 chunks. */
    std::unique_ptr<juce::AudioPluginInstance> open_settled (double rate, int block);

    static constexpr double settle_seconds = 0.25;
};

/** The product log this process writes (the plug-in logs into the test's own home). */
juce::File product_log();

/** The log's text from `offset` on. */
juce::String log_since (int64_t offset);

/** The product's own parameters in the host's order. JUCE's plug-in side adds stand-ins for the
    MIDI controllers of every channel ("MIDI CC 3|74"): they carry MIDI, not state, and are left
    out. So is the bypass switch: the host's state carries it, but it is no part of the sound
    (the state test checks it on its own). */
std::vector<juce::AudioProcessorParameter*> product_parameters (juce::AudioPluginInstance& instance);

/** Every product parameter's value, in the host's order. */
std::vector<float> parameter_values (juce::AudioPluginInstance& instance);

using test::run_off_message_thread;

} // namespace tlvn::host
