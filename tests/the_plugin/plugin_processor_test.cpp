/*
 * Treats one plug-in instance, processor and model together, as a host would: it asks its
 * questions, prepares it, saves and restores its state, and destroys it. Each test builds its own
 * TestProcessor and reads the outcome from the processor, its model or the captured log. A
 * LogCapture has to exist before the action whose lines are counted. Parameter changes from
 * another thread arrive only when the message loop runs, so those tests pump it before they look.
 * The literal serials, such as 1 and 2, need the instance count to begin at 1 for the test that
 * uses them.
 */
#include "params/param_description.h"
#include "state/ids.h"
#include "support/allocation_counter.h"
#include "support/host_poll.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "support/test_plugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tlvn
{
namespace plugin_processor_test
{

using test::TestProcessor;

// Matches are case-sensitive and keep the order of the log, so a caller may index them by
// occurrence. A line that holds the text twice still counts once. No match gives an empty array,
// which is why callers assert the size before they index.
juce::StringArray lines_containing (const test::LogCapture& log, const juce::String& text)
{
    juce::StringArray found;
    for (const auto& line : log.new_lines())
        if (line.contains (text))
            found.add (line);
    return found;
}

TEST (PluginProcessor, BusLayouts)
{
    TestProcessor processor;
    // The flag picks the direction: true counts input buses, false output buses.
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());

    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        juce::Array<Set> inputs;
        juce::Array<Set> outputs;
        bool supported;
    };
    // The rule behind the table: an input must be absent or disabled, and an output must be
    // absent, disabled or stereo. "stereo out, mono in" therefore fails on its input alone, while
    // "mono out" fails on its output alone.
    const Case cases[] {
        { "no buses at all", {}, {}, true },
        { "disabled input and output", { Set::disabled() }, { Set::disabled() }, true },
        { "stereo out", {}, { Set::stereo() }, true },
        { "stereo out, disabled input", { Set::disabled() }, { Set::stereo() }, true },
        { "stereo out, mono in", { Set::mono() }, { Set::stereo() }, false },
        { "stereo out, stereo in", { Set::stereo() }, { Set::stereo() }, false },
        { "mono out", {}, { Set::mono() }, false },
        { "5.1 out", {}, { Set::create5point1() }, false },
        { "stereo in, no out", { Set::stereo() }, {}, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        // The expectation doesn't stop the loop, so one run reports every layout that disagrees,
        // each by its name.
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported) << c.name;
    }
}

TEST (PluginProcessor, InstancesLogTheirLoadAndCloseWithSerialsAndOpenCounts)
{
    // The capture comes before the first instance because the load lines are written during
    // construction.
    test::LogCapture log;

    auto first = std::make_unique<TestProcessor>();
    auto second = std::make_unique<TestProcessor>();
    EXPECT_EQ (first->get_instance_nbr(), 1);
    EXPECT_EQ (second->get_instance_nbr(), 2);
    EXPECT_EQ (first->model().get_instance_nbr(), 1) << "the model logs under its processor's tag";

    // Closing one instance between two loads separates the serial from the open count: the third
    // instance gets serial 3, but the count goes 1, 2, back to 1, then 2.
    first.reset();
    auto third = std::make_unique<TestProcessor>();
    EXPECT_EQ (third->get_instance_nbr(), 3);

    const auto loads = lines_containing (log, "Load instance (");
    ASSERT_EQ (loads.size(), 3);
    EXPECT_TRUE (loads[0].contains ("Load instance (1) ... now 1 plugin(s) open in ")) << loads[0];
    EXPECT_TRUE (loads[1].contains ("Load instance (2) ... now 2 plugin(s) open in ")) << loads[1];
    EXPECT_TRUE (loads[2].contains ("Load instance (3) ... now 2 plugin(s) open in ")) << loads[2];

    const auto closes = lines_containing (log, "Close instance ... now ");
    // Only the first instance has been destroyed so far. Its line gives the count after it left:
    // two were open, so one remains.
    ASSERT_EQ (closes.size(), 1);
    EXPECT_TRUE (closes[0].contains ("(1) Close instance ... now 1 plugin(s) open in ")) << closes[0];

    // Each instance says how it was loaded and when it was built, under its own tag.
    EXPECT_EQ (lines_containing (log, "(2) Loaded as ").size(), 1);
    // The tag in the search text keeps the stamps of the first and third instances out of the
    // count.
    const auto stamps = lines_containing (log, "(2) COMPILATION TIMESTAMP: --------------------- ");
    ASSERT_EQ (stamps.size(), 1);
    EXPECT_TRUE (stamps[0].endsWith (" ---------------------------------")) << stamps[0];
    EXPECT_TRUE (stamps[0].contains ("am ") || stamps[0].contains ("pm ")) << stamps[0];

    // The vector checks run once per process: 23 of them, all passing, and none for later
    // instances.
    EXPECT_EQ (lines_containing (log, "Performed 23 SIMD checks w/o any issue.").size(), 1);
    // The summary line itself contains "SIMD check", so a total of one means that no other line
    // speaks of the checks. An instance built earlier in the same process would have used up the
    // single run, and both counts would be zero.
    EXPECT_EQ (lines_containing (log, "SIMD check").size(), 1);
}

TEST (PluginProcessor, AnswersTheHostsQuestions)
{
    TestProcessor processor;

    EXPECT_EQ (processor.getName(), "Gravok");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Any index is accepted and ignored, even one out of range: the name is the same text for
    // -1000 as for 0, and the current program stays 0.
    for (int index : { 0, 1, -1, -1000, 99999 })
    {
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getProgramName (index), "USE PRESET CHOOSER IN PLUGIN") << index;
        EXPECT_EQ (processor.getCurrentProgram(), 0);
    }

    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.supportsMPE());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    // The editor is the product's: the host's call reaches create_plugin_ui, and the host owns
    // what it returns.
    EXPECT_TRUE (processor.hasEditor());
    {
        // The unique_ptr takes the host's part as owner and deletes the editor at the end of this
        // block. A second createEditorIfNeeded while it lives returns the same editor, so the
        // creation count stays at 1.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_NE (dynamic_cast<TestProcessor::PlainEditor*> (editor.get()), nullptr);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());
        EXPECT_EQ (processor.createEditorIfNeeded(), editor.get());
        EXPECT_EQ (processor.editors_created, 1);
    }
    // The editor's destructor tells the processor that it is gone. Otherwise a stale pointer would
    // be handed out here.
    EXPECT_EQ (processor.getActiveEditor(), nullptr);

    // The bypass switch reaches the host only through getBypassParameter.
    auto* bypass = dynamic_cast<juce::AudioParameterBool*> (processor.getBypassParameter());
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterID(), "byps");
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_FALSE (bypass->get());
    EXPECT_TRUE (bypass->isAutomatable());
    EXPECT_FALSE (processor.getParameters().contains (bypass));

    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.model().prepared_rate, 48000.0);
    processor.reset();
    // Exactly one stop after both calls: reset() passes through to the model once, and
    // prepareToPlay adds none of its own.
    EXPECT_EQ (processor.model().stop_calls, 1);

    // What the base holds for its model and the audio callback.
    EXPECT_EQ (processor._max_chunk_size, 32);
    EXPECT_EQ (processor._num_voices, 24);
    {
        // The chunk MIDI holds ordinary traffic without touching the heap.
        test::AllocationCounter counter;
        // One note-on for each sample position of a 32-sample chunk: channels 1 to 16 twice over,
        // notes 40 to 71. The counter covers building the messages as well as adding them, and it
        // is read before clear() so that only the filling is measured.
        for (int i = 0; i < 32; ++i)
            processor._chunk_midi.addEvent (juce::MidiMessage::noteOn (1 + i % 16, 40 + i, 0.5f), i);
        EXPECT_EQ (counter.allocations(), 0);
        processor._chunk_midi.clear();
    }
    EXPECT_EQ (processor._latency_samples.load(), 0);
    EXPECT_EQ (processor._mpe_instrument, nullptr);
    EXPECT_TRUE (processor.isTimerRunning());
    EXPECT_EQ (processor.getTimerInterval(), 1000);
    EXPECT_TRUE (processor._user_message->isTimerRunning());

    // The output buffer is as long as the largest chunk, 32 samples, and has to be silent before
    // anything has been rendered.
    auto& out = processor.model()._out_buffer;
    ASSERT_EQ (out.length, 32);
    for (int i = 0; i < out.length; ++i)
        ASSERT_TRUE (out.channels[0][i] == 0.0f && out.channels[1][i] == 0.0f);
}

TEST (PluginProcessor, BypassedProcessingLeavesAudioAndMidiUntouched)
{
    TestProcessor processor;
    juce::AudioBuffer<float> buffer (2, 64);
    // Every sample gets a value of its own: the left channel runs from 0.00 to 0.63 and the right
    // from 1.00 to 1.63. Swapped, shifted or cleared audio would therefore show in the comparison.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, float (ch * 100 + i) * 0.01f);
    // Processing works in place, so the reference must be a copy with its own samples, taken
    // before the call.
    const juce::AudioBuffer<float> before (buffer);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);

    processor.processBlockBypassed (buffer, midi);

    // The comparison is exact, with no tolerance, since untouched samples keep their bits.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), before.getSample (ch, i));
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_TRUE ((*midi.begin()).getMessage().isNoteOn());
}

TEST (PluginProcessor, PlayheadStartsWithItsDefaults)
{
    TestProcessor processor;
    const auto& playhead = *processor._playhead;
    EXPECT_EQ (playhead._processor, &processor);

    const auto& info = playhead._info;
    EXPECT_EQ (info.bpm, 120.0);
    EXPECT_EQ (info.time_sig_numerator, 4);
    EXPECT_EQ (info.time_sig_denominator, 4);
    EXPECT_EQ (info.time_in_samples, 0);
    EXPECT_EQ (info.time_in_seconds, 0.0);
    EXPECT_EQ (info.edit_origin_time, 0.0);
    EXPECT_EQ (info.ppq_position, 0.0);
    EXPECT_EQ (info.ppq_of_last_bar_start, 0.0);
    EXPECT_EQ (info.frame_rate.getBaseRate(), 24);
    EXPECT_FALSE (info.frame_rate.isDrop());
    // Pull-down slows the base rate by 1000/1001, so 24 frames become about 23.976 per second,
    // which the next check allows for with its tolerance.
    EXPECT_TRUE (info.frame_rate.isPullDown());
    EXPECT_NEAR (info.frame_rate.getEffectiveRate(), 23.976, 1e-3);
    EXPECT_FALSE (info.is_playing || info.is_recording || info.is_looping);
    EXPECT_EQ (info.ppq_loop_start, 0.0);
    EXPECT_EQ (info.ppq_loop_end, 0.0);

    // The atomics begin at the same values as the matching fields of _info, 120 bpm and positions
    // of zero, even though _is_valid is still false.
    EXPECT_FALSE (playhead._is_valid.load());
    EXPECT_FALSE (playhead._atomic_is_playing.load());
    EXPECT_EQ (playhead._atomic_bpm.load(), 120.0);
    EXPECT_EQ (playhead._atomic_ppq_position.load(), 0.0);
    EXPECT_EQ (playhead._atomic_time_in_samples.load(), 0.0);
    EXPECT_EQ (playhead._atomic_ppq_of_last_bar_start.load(), 0.0);
}

TEST (Model, HostParametersAreTheCataloguesHostEntriesInCodePointOrder)
{
    TestProcessor processor;
    auto& model = processor.model();

    juce::StringArray ids;
    // The list keeps the order in which the host sees the parameters, and the order check below
    // depends on that.
    for (auto* p : processor.getParameters())
        ids.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getParameterID());

    juce::StringArray host_entries, other_entries;
    // The order of this walk doesn't matter, as both lists are only counted and looked up by id.
    for (ParamDescription::Catalogue::Iterator it (ParamDescription::get_all_param_descriptions()); it.next();)
        (it.getValue().is_host_param ? host_entries : other_entries).add (it.getKey());

    // Without such entries the "not in the registry" checks below would pass without having tested
    // anything.
    ASSERT_FALSE (other_entries.isEmpty()) << "the product table has entries that are not for the host";
    EXPECT_EQ (ids.size(), host_entries.size());

    // std::string compares bytes as unsigned values, and for UTF-8 that is code point order: "B"
    // comes before "a", unlike in a sort that ignores case. The strict comparison also rules out
    // duplicate ids.
    for (int i = 1; i < ids.size(); ++i)
        EXPECT_LT (std::string (ids[i - 1].toRawUTF8()), std::string (ids[i].toRawUTF8()))
            << ids[i - 1] << " before " << ids[i];

    // Every host parameter is in the registry and the tree; nothing else is.
    for (const auto& id : host_entries)
        EXPECT_TRUE (model._param_registry->has_param (id)) << id;
    for (const auto& id : other_entries)
    {
        EXPECT_FALSE (model._param_registry->has_param (id)) << id;
        EXPECT_EQ (model._apvts->getParameter (id), nullptr) << id;
    }
    EXPECT_EQ (model._apvts->state.getType(), juce::Identifier ("Kelb_Plugin"));
    EXPECT_EQ (model._apvts->state.getChildWithName (ID::PARTS).isValid(), true);
    // The modulation system must point at the model's own registry. With a second one it would
    // look up different parameter objects.
    EXPECT_EQ (model._mod_sys->_param_registry, model._param_registry.get());
}

TEST (Model, SpecificConversionsAreEmptyUnlessRegistered)
{
    TestProcessor processor;
    auto& model = processor.model();
    auto* gain = processor.model()._apvts->getParameter ("master_gain");
    ASSERT_NE (gain, nullptr);

    const auto default_text = gain->getText (0.5f, 100);
    // An empty string means that nothing is registered for this id. It is separate from the
    // parameter's own text, which exists all the same.
    EXPECT_EQ (model.get_specific_conversion ("master_gain", 0.5f), "");
    EXPECT_FALSE (default_text.isEmpty());

    // A registration affects its own id only: master_gain now answers "gain 0.25" for 0.25, while
    // fx1_wet stays empty.
    model._specific_conversions["master_gain"] = [] (float v) { return "gain " + juce::String (v); };
    EXPECT_EQ (model.get_specific_conversion ("master_gain", 0.25f), "gain 0.25");
    EXPECT_EQ (model.get_specific_conversion ("fx1_wet", 0.25f), "");
}

TEST (Model, HostChangesFromAnotherThreadReachListenersOnTheMessageThreadOncePerBurst)
{
    TestProcessor processor;
    auto& model = processor.model();

    // The two parameters take turns, each serving as the other's sentinel.
    for (const juce::String id : { "master_gain", "osc_mix_mode" })
    {
        auto param = model._param_registry->get_param (id);
        ASSERT_NE (param, nullptr) << id;
        auto* host = model._apvts->getParameter (id);

        // The listener dies at the end of each round, but the signal lives on with the parameter.
        // The destructor unlinks it, so a later change can't call into a dead object, even when an
        // assertion leaves the test early.
        struct Listener : Receiver
        {
            ~Listener() override { unlink_from_all(); }
            std::vector<float> values;
            bool all_on_message_thread = true;
        } listener;
        param->value->_on_value01_changed.connect (&listener, [&listener] (float v) {
            listener.all_on_message_thread &= juce::MessageManager::getInstance()->isThisTheMessageThread();
            listener.values.push_back (v);
        });

        // Ten values from 0.1 to 1.0 are sent and the thread is joined before the message loop
        // runs. Nothing may have been delivered yet, which the next check confirms.
        std::thread ([host] {
            for (int i = 1; i <= 10; ++i)
                host->setValueNotifyingHost (float (i) / 10.0f);
        }).join();
        EXPECT_TRUE (listener.values.empty()) << id;

        // The wait for a poll is done with the other parameter, so that it adds no change to the
        // one under test and can't spoil its count.
        const juce::String sentinel = id == "master_gain" ? "osc_mix_mode" : "master_gain";
        ASSERT_TRUE (test::a_host_poll_passed (*model._param_registry->get_param (sentinel)->value,
                                               *model._apvts->getParameter (sentinel)));
        // The burst of ten arrives as one call with the latest value. It is compared with what the
        // host parameter reads back, not with a literal, so the check also fits a parameter with
        // steps.
        ASSERT_EQ (listener.values.size(), 1u) << id;
        EXPECT_FLOAT_EQ (listener.values[0], host->getValue()) << id;
        EXPECT_TRUE (listener.all_on_message_thread) << id;
    }
}

// The parameter chooses the stored form: true for XML, false for binary.
class HostState : public ::testing::TestWithParam<bool>
{
};

TEST_P (HostState, ABlobIsReadBackByTheReaderOfItsOwnForm)
{
    const bool use_xml = GetParam();
    TestProcessor writer (use_xml);
    writer.model()._apvts->getParameter ("master_gain")->setValueNotifyingHost (0.75f);
    writer.model()._state->set_and_validate_patch_name ("Glass Bells", false);

    juce::MemoryBlock blob;
    writer.getStateInformation (blob);
    ASSERT_GT (blob.getSize(), 0u);
    // getXmlFromBinary gives null unless the blob carries JUCE's XML wrapping, so this shows which
    // form was really written.
    EXPECT_EQ (juce::AudioProcessor::getXmlFromBinary (blob.getData(), int (blob.getSize())) != nullptr, use_xml);

    TestProcessor reader (use_xml);
    // The reader gets a preset file first, so that there is something for the restore to forget.
    reader.model()._state->set_current_preset_file (juce::File ("/tmp/Glass Bells.gravok"));
    test::LogCapture log;
    reader.setStateInformation (blob.getData(), int (blob.getSize()));
    // The wait ends as soon as the name has arrived. The checks after it still report the failure
    // if it never does.
    test::run_message_loop_until ([&] { return reader.model()._state->get_patch_name() == "Glass Bells"; });

    EXPECT_EQ (reader.model()._state->get_patch_name(), "Glass Bells");
    EXPECT_NEAR (reader.model()._apvts->getParameter ("master_gain")->getValue(), 0.75f, 1e-6f);
    EXPECT_EQ (reader.model()._state->get_current_preset_file(), juce::File()) << "a restore forgets the preset file";
    // The writer took serial 1, so the reader logs under (2).
    EXPECT_EQ (lines_containing (log, "(2) received call for set_plugin_state").size(), 1);

    // The other form's reader refuses it.
    TestProcessor other (! use_xml);
    other.setStateInformation (blob.getData(), int (blob.getSize()));
    // Pumping the loop gives a restore that was wrongly accepted time to arrive before the name is
    // read.
    test::run_message_loop_for (50);
    EXPECT_NE (other.model()._state->get_patch_name(), "Glass Bells");
}

// The generator turns the flag into a readable suffix. Googletest allows only letters, digits and
// underscores there, and the suffixes must differ.
INSTANTIATE_TEST_SUITE_P (Forms, HostState, ::testing::Values (true, false),
                          [] (const auto& info) { return info.param ? "Xml" : "Binary"; });

TEST (Model, BadHostBlobsLeaveTheStateAsItWas)
{
    for (const bool use_xml : { false, true })
    {
        TestProcessor processor (use_xml);
        auto& model = processor.model();
        model._apvts->getParameter ("master_gain")->setValueNotifyingHost (0.3f);
        model._state->set_and_validate_patch_name ("Keep Me", false);

        juce::MemoryBlock good;
        // This blob serves twice: the cut inputs are made from it, and it is the reference for
        // every later save.
        processor.getStateInformation (good);

        // The fixed seed gives the same noise on every run, so a failure can be repeated.
        juce::Random random (1234);
        juce::MemoryBlock noise (4096);
        random.fillBitsRandomly (noise.getData(), noise.getSize());

        // Nothing at all, a true start with the second half missing, a stub of 7 bytes, and 4096
        // bytes that were never a state.
        const juce::MemoryBlock inputs[] {
            juce::MemoryBlock(),
            juce::MemoryBlock (good.getData(), good.getSize() / 2),
            juce::MemoryBlock (good.getData(), 7),
            noise,
        };

        for (const auto& input : inputs)
        {
            processor.setStateInformation (input.getData(), int (input.getSize()));
            test::run_message_loop_for (20);

            // Comparing whole saves catches changes beyond the name and the gain. It relies on an
            // unchanged state being written as the same bytes each time. The reference is never
            // renewed, so damage from one input would also show after the next.
            juce::MemoryBlock after;
            processor.getStateInformation (after);
            EXPECT_EQ (model._state->get_patch_name(), "Keep Me") << input.getSize();
            EXPECT_NEAR (model._apvts->getParameter ("master_gain")->getValue(), 0.3f, 1e-6f);
            EXPECT_EQ (after, good) << "xml " << use_xml << ", " << input.getSize() << " bytes";
        }
    }
}

TEST (PluginProcessor, NothingRunsIntoADestroyedInstance)
{
    auto processor = std::make_unique<TestProcessor>();
    auto user_message = processor->_user_message.get();
    juce::ignoreUnused (user_message);

    // Work a host's thread leaves behind for the message thread: a parameter change and texts
    // for the message line.
    auto* gain = processor->model()._apvts->getParameter ("master_gain");
    std::thread ([&] {
        gain->setValueNotifyingHost (0.1f);
        processor->_user_message->set_error_msg ("late error");
        processor->_user_message->set_info_msg ("late info");
    }).join();

    // The message loop hasn't run since the thread ended, so the instance goes while its late work
    // is still waiting.
    processor.reset();

    // Every timer and posted call that could reach it gets its chance (the sanitizer build
    // catches a use after the end).
    test::run_message_loop_for (2000);
    // There is no value to compare: getting here without a crash is the result. The two seconds
    // above are longer than the processor's timer interval of 1000 ms.
    SUCCEED();
}

TEST (PluginProcessor, TheTimerReloadsTheSettingsAndThenRunsItsHook)
{
    TestProcessor processor;
    // A second settings object does the writing, so the processor can learn of the change only by
    // reloading.
    SettingsFile writer;
    EXPECT_FALSE (processor._settings.get_bool (ID::HIGH_CONTRAST_MODE));
    writer.setValue (ID::HIGH_CONTRAST_MODE.toString(), true);

    // Calling the callback directly saves waiting a second for the timer. The message loop never
    // runs in this test, so the count of exactly 1 comes from this call.
    processor.timerCallback();
    EXPECT_TRUE (processor._settings.get_bool (ID::HIGH_CONTRAST_MODE));
    EXPECT_EQ (processor.timer_calls, 1);
}

} // namespace
} // namespace tlvn
