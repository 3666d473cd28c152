#include "the_plugin/the_processor.h"

#include "params/param_description.h"
#include "support/allocation_counter.h"
#include "support/log_capture.h"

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
        EXPECT_EQ (counter.frees(), 0) << "block of " << size;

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

TEST (TheProcessor, FillsTheCatalogueWithTheProductsTableAndSaysHowBigItIs)
{
    const auto& catalogue = ParamDescription::get_all_param_descriptions();
    test::LogCapture log;

    auto first = std::make_unique<TheProcessor>();
    const int after_first = catalogue.size();
    EXPECT_TRUE (catalogue.contains ("master_gain"));
    EXPECT_TRUE (catalogue.contains ("z01_ADSR_02_adsr_amt"));

    // A further instance registers nothing new.
    TheProcessor second;
    EXPECT_EQ (catalogue.size(), after_first);

    const auto texts = log.texts();
    const auto defined = "Defined " + juce::String (after_first) + " host parameters.";
    const int first_announcement = texts.indexOf ("TheProcessor::add params ... ");
    ASSERT_GE (first_announcement, 0) << texts.joinIntoString ("\n");
    EXPECT_EQ (texts.indexOf (defined), first_announcement + 1) << texts.joinIntoString ("\n");
    const int second_announcement = texts.indexOf ("TheProcessor::add params ... ", false, first_announcement + 1);
    ASSERT_GT (second_announcement, first_announcement) << "the second instance says the same";
    EXPECT_EQ (texts.indexOf (defined, false, second_announcement), second_announcement + 1);
}

} // namespace
} // namespace tlvn
