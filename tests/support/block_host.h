#pragma once

#include "the_plugin/the_processor.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tlvn::test
{

/** A host that plays an instance's audio in blocks of 32 samples at 48 kHz, without notes, for
    tests that watch what the next block picks up. Prepares the processor when made and releases
    it when gone. Message thread (the tests play the audio thread's part there). */
struct BlockHost
{
    static constexpr int block = 32;

    explicit BlockHost (TheProcessor& p)
        : processor (p)
    {
        processor.setRateAndBufferSizeDetails (48000.0, block);
        processor.prepareToPlay (48000.0, block);
    }

    ~BlockHost() { processor.releaseResources(); }

    BlockHost (const BlockHost&) = delete;
    BlockHost& operator= (const BlockHost&) = delete;

    void play_block()
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    TheProcessor& processor;
    juce::AudioBuffer<float> buffer { 2, block };
    juce::MidiBuffer midi;
};

} // namespace tlvn::test
