#include "the_plugin/the_processor.h"

#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace tlvn
{
namespace
{

TEST (TheProcessor, RendersChunksWithoutAllocatingAndCleansTheBuffer)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (256);

    for (int size : { 1, 31, 32, 33, 512 })
    {
        buffer.setSize (2, size, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, size);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

        test::AllocationCounter counter;
        processor->processBlock (buffer, midi);
        EXPECT_EQ (counter.allocations(), 0) << "block of " << size;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < size; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
    processor->releaseResources();
}

TEST (TheProcessor, KeepsItsStateWhenGivenDamagedOrForeignState)
{
    TheProcessor processor;

    juce::ValueTree stored (TheProcessor::state_type);
    stored.setProperty ("marker", 7, nullptr);
    juce::MemoryBlock good;
    {
        juce::MemoryOutputStream out (good, false);
        stored.writeToStream (out);
    }

    processor.setStateInformation (good.getData(), int (good.getSize()));
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    juce::MemoryBlock foreign;
    {
        juce::MemoryOutputStream out (foreign, false);
        juce::ValueTree ("SomethingElse").writeToStream (out);
    }
    const char garbage[] = "\x01\x02\x03 not a tree";

    processor.setStateInformation (foreign.getData(), int (foreign.getSize()));
    processor.setStateInformation (garbage, int (sizeof (garbage)));
    processor.setStateInformation (good.getData(), int (good.getSize()) - 1);
    processor.setStateInformation (nullptr, 0);

    juce::MemoryBlock after;
    processor.getStateInformation (after);
    EXPECT_EQ (after, before);
    EXPECT_EQ (after, good);
}

} // namespace
} // namespace tlvn
