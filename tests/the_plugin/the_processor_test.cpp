#include "the_plugin/the_processor.h"
#include "the_plugin/the_synth.h"

#include "core/crash_handler.h"
#include "params/param_description.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "the_plugin/factory_patch.h"
#include "support/allocation_counter.h"
#include "support/forked_child.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sys/resource.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace tlvn
{
namespace the_processor_test
{

TEST (TheProcessor, RendersChunksWithoutAllocatingAndCleansTheBuffer)
{
    // Without any patch the voices play silence, so every sample written shows.
    const FactoryPatch::BareInstances bare;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (256);

    // A new instance loads its default patch, whose panic sends all-notes-off for the first 16
    // chunks: those chunks pass first.
    processor->processBlock (buffer, midi);

    // Four notes held throughout while the note below comes and goes in every block.
    for (int channel = 3; channel <= 6; ++channel)
        midi.addEvent (juce::MidiMessage::noteOn (channel, 40 + channel, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (2, 60, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::noteOff (2, 60), 0);
    processor->processBlock (buffer, midi);

    for (int size : { 1, 31, 32, 33, 512 })
    {
        buffer.setSize (2, size, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, size);
        midi.addEvent (juce::MidiMessage::noteOn (2, 60, 0.8f), 0);
        midi.addEvent (juce::MidiMessage::noteOff (2, 60), size - 1);

        test::AllocationCounter counter;
        processor->processBlock (buffer, midi);
        EXPECT_EQ (counter.allocations(), 0) << "block of " << size;
        EXPECT_EQ (counter.frees(), 0) << "block of " << size;
        EXPECT_TRUE (midi.isEmpty());

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < size; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), 0.0f) << "no sample is loaded: the voices play silence";
    }
    processor->releaseResources();
}

/** One block of `block_size` samples at a time through the product processor, with the
    events a test queues for it; counts what the calls allocate and free. */
struct NoteCountFixture
{
    static constexpr int block_size = 64;

    NoteCountFixture()
    {
        processor.setRateAndBufferSizeDetails (48000.0, block_size);
        processor.prepareToPlay (48000.0, block_size);
        midi.ensureSize (1024);
        // Past the new instance's start-up panic, whose all-notes-off chunks swallow notes.
        for (int i = 0; i < 16; ++i)
            block();
    }

    void block (bool counted = false)
    {
        test::AllocationCounter counter;
        processor.processBlock (buffer, midi);
        if (counted)
        {
            allocations += counter.allocations();
            frees += counter.frees();
        }
    }

    /** Key k (0..23) plays on member channel 2 + k % 15, so channels hold one or two notes. */
    static int channel_of (int k) { return 2 + k % 15; }
    static int key_of (int k) { return 36 + k * 2; }

    /** The held-note count rises 1 -> 24 one note per block, falls to 0 through note-offs under
        the sustain pedal and its release, rises to 24 again and falls to 0 through
        all-notes-off on the zone's master channel (then the keys' own note-offs, which find
        nothing held). `on_step` sees the synthesizer's held-note count after each block. */
    template <typename OnStep>
    void cycle (bool counted, const OnStep& on_step)
    {
        const auto play = [&] (const juce::MidiMessage& m, const char* step) {
            midi.addEvent (m, 5);
            block (counted);
            on_step (step);
        };
        for (int k = 0; k < 24; ++k)
            play (juce::MidiMessage::noteOn (channel_of (k), key_of (k), 0.8f), "note-on");
        play (juce::MidiMessage::controllerEvent (1, 64, 127), "sustain down");
        for (int k = 0; k < 24; ++k)
            play (juce::MidiMessage::noteOff (channel_of (k), key_of (k)), "note-off under sustain");
        play (juce::MidiMessage::controllerEvent (1, 64, 0), "sustain up");
        for (int k = 0; k < 24; ++k)
            play (juce::MidiMessage::noteOn (channel_of (k), key_of (k), 0.8f), "note-on again");
        play (juce::MidiMessage::allNotesOff (1), "all notes off");
        for (int k = 0; k < 24; ++k)
            play (juce::MidiMessage::noteOff (channel_of (k), key_of (k)), "late note-off");
        for (int i = 0; i < 8; ++i)
            play (juce::MidiMessage::controllerEvent (1, 20, i), "release tail");
    }

    TheProcessor processor;
    juce::AudioBuffer<float> buffer { 2, block_size };
    juce::MidiBuffer midi;
    int64_t allocations = 0, frees = 0;
};

TEST (TheProcessor, ChangingTheNumberOfHeldNotesAllocatesNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "the allocation counter is off in this build";

    NoteCountFixture f;
    f.cycle (false, [] (const char*) {});

    const auto& synth = *f.processor._model->_synth;
    std::vector<std::pair<std::string, int>> counts; // step, held notes after it
    f.cycle (true, [&] (const char* step) { counts.emplace_back (step, synth._instrument.get_num_playing_notes()); });
    EXPECT_EQ (f.allocations, 0);
    EXPECT_EQ (f.frees, 0);

    // The cycle really moved the count: up to 24, held by the pedal, and down to 0 twice.
    ASSERT_EQ (counts.size(), 24u * 4 + 3 + 8);
    EXPECT_EQ (counts[0].second, 1);
    EXPECT_EQ (counts[23].second, 24);
    EXPECT_EQ (counts[48].second, 24) << "the pedal holds every released key";
    EXPECT_EQ (counts[49].second, 0) << "its release ends them";
    EXPECT_EQ (counts[73].second, 24);
    EXPECT_EQ (counts[74].second, 0) << "all-notes-off on the master channel ends the zone's notes";
}

TEST (TheProcessor, DefinesTheChainsWithTheirSwitchesAndAnnouncesTheCatalogueOnce)
{
    const auto& catalogue = ParamDescription::get_all_param_descriptions();
    test::LogCapture log;

    auto first = std::make_unique<TheProcessor>();
    const int after_first = catalogue.size();

    // Every chain, in the order its menu was finished.
    juce::StringArray ids;
    for (const auto& def : first->_blocks._all_defs)
        ids.add (def->_id);
    EXPECT_EQ (ids, juce::StringArray ({ "midi", "osc1", "fil", "fx1", "exp1", "exp2", "exp3", "cfo1", "cfo2", "cfo3" }));
    ASSERT_EQ (first->_blocks._cfo_defs.size(), 3);
    EXPECT_EQ (first->_blocks._cfo_defs[1]->_name, "LFO 2");
    EXPECT_EQ (first->_blocks._exp_defs[2]->_name, "Exp 3");
    EXPECT_EQ (first->_model->_blocks._all_defs.size(), 10) << "the model shares the definitions";

    struct Switch
    {
        const char* id;
        const char* name;
        const char* section;
        float default_01;
    };
    const Switch switches[] {
        { "midi_on", "Midi on", "ARP", 0.0f },       { "osc1_chain_on", "OSC1 Chain On", "OSC1", 1.0f },
        { "fil_on", "Fil on", "FIL", 1.0f },         { "fx1_on", "Fx 1 on", "FX1", 0.0f },
        { "exp1_on", "Exp 1 on", "MOD", 0.0f },      { "exp3_on", "Exp 3 on", "MOD", 0.0f },
        { "cfo1_on", "LFO 1 on", "MOD", 0.0f },      { "cfo3_on", "LFO 3 on", "MOD", 0.0f },
    };
    for (const auto& s : switches)
    {
        ASSERT_TRUE (catalogue.contains (s.id)) << s.id;
        const auto d = catalogue[s.id];
        EXPECT_EQ (d.daw_name, s.name) << s.id;
        EXPECT_EQ (d.short_name, "ON") << s.id;
        EXPECT_EQ (d.get_ranged_default(), s.default_01) << s.id;
        EXPECT_TRUE (d.is_host_param) << s.id;
        auto* param = first->_model->_apvts->getParameter (s.id);
        ASSERT_NE (param, nullptr) << s.id;
        EXPECT_EQ (param->getDefaultValue(), s.default_01) << s.id;
    }

    // The chain switches among the host parameters, in code-point order of their ids.
    juce::StringArray host_ids;
    for (auto* p : first->getParameters())
        host_ids.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getParameterID());
    EXPECT_LT (host_ids.indexOf ("midi_on"), host_ids.indexOf ("osc1_chain_on"));
    EXPECT_LT (host_ids.indexOf ("fil_on"), host_ids.indexOf ("fx1_on"));
    EXPECT_GE (host_ids.indexOf ("fil_on"), 0);

    // A further instance registers nothing new and says the same.
    TheProcessor second;
    EXPECT_EQ (catalogue.size(), after_first);

    const auto texts = log.texts();
    const auto defined = "Defined " + juce::String (after_first) + " host parameters.";
    for (int from = 0, n = 0; n < 2; ++n)
    {
        const int ctor = texts.indexOf ("TheProcessor::ctor ... ", false, from);
        ASSERT_GE (ctor, 0) << texts.joinIntoString ("\n");
        const int add = texts.indexOf ("TheProcessor::add params ... ", false, ctor);
        ASSERT_GT (add, ctor);
        EXPECT_EQ (texts.indexOf (defined, false, add), add + 1) << "instance " << n;
        from = add + 1;
    }

    first.reset();
    EXPECT_TRUE (log.texts().contains ("TheProcessor::dtor"));
}

juce::MPEZoneLayout legacy_or_foreign_layout (int which)
{
    juce::MPEZoneLayout layout;
    if (which == 1)
        layout.setUpperZone (7, 12, 3);
    if (which == 2)
    {
        layout.setLowerZone (3, 96, 2);
        layout.setUpperZone (5, 48, 2);
    }
    return layout;
}

TEST (TheProcessor, TheInstrumentGetsOneLowerZoneWhateverItHadBefore)
{
    TheProcessor processor;
    for (const auto* instrument : { processor._mpe_instrument.get() })
    {
        ASSERT_NE (instrument, nullptr);
        EXPECT_FALSE (instrument->is_legacy_mode_enabled());
    }

    // A fresh instrument (no zones), one with an upper zone only, one with both zones, one in
    // legacy mode already.
    for (int which = 0; which < 4; ++which)
    {
        MpeInstrument instrument;
        if (which == 1 || which == 2)
            instrument.set_zone_layout (legacy_or_foreign_layout (which));
        if (which == 3)
            instrument.enable_legacy_mode (24);
        TheProcessor::configure_mpe_instrument (instrument);

        const auto layout = instrument.get_zone_layout();
        EXPECT_FALSE (instrument.is_legacy_mode_enabled()) << which;
        EXPECT_TRUE (layout.getLowerZone().isActive()) << which;
        EXPECT_EQ (layout.getLowerZone().numMemberChannels, 15) << which;
        EXPECT_EQ (layout.getLowerZone().perNotePitchbendRange, 48) << which;
        EXPECT_EQ (layout.getLowerZone().masterPitchbendRange, 24) << which;
        EXPECT_FALSE (layout.getUpperZone().isActive()) << which;
        EXPECT_EQ (instrument.get_legacy_mode_pitchbend_range(), 24) << which;
    }

    const auto live = processor._mpe_instrument->get_zone_layout();
    EXPECT_EQ (live.getLowerZone().numMemberChannels, 15);
    EXPECT_EQ (live.getLowerZone().masterPitchbendRange, 24);
}

/** The keys of the published notes, oldest first. */
std::vector<int> keys_of (const PluginProcessor::MpeNotes& notes)
{
    std::vector<int> keys;
    for (int i = 0; i < notes.num_notes; ++i)
        keys.push_back (notes.notes[(size_t) i].initialNote);
    return keys;
}

TEST (TheProcessor, TheMpeDisplayReadsTheHeldNotesPublishedWhileItWatches)
{
    TheProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    const auto block = [&] { processor.processBlock (buffer, midi); };

    processor.watch_mpe_display (true);
    midi.addEvent (juce::MidiMessage::noteOn (2, 60, 0.8f), 3);
    midi.addEvent (juce::MidiMessage::noteOn (3, 64, 0.5f), 4);
    midi.addEvent (juce::MidiMessage::pitchWheel (3, 16383), 5);
    midi.addEvent (juce::MidiMessage::noteOn (4, 67, 0.5f), 6);
    midi.addEvent (juce::MidiMessage::noteOff (4, 67), 40);
    block();
    const auto& notes = processor.read_mpe_notes();
    EXPECT_EQ (keys_of (notes), (std::vector<int> { 60, 64 }));
    EXPECT_NEAR (notes.notes[1].totalPitchbendInSemitones, 48.0, 0.01) << "a member channel bends by 48";

    // A bend on the master channel moves every note by up to 24; the pedal holds a released key.
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 0), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 1);
    midi.addEvent (juce::MidiMessage::noteOff (2, 60), 2);
    block();
    const auto& held = processor.read_mpe_notes();
    ASSERT_EQ (keys_of (held), (std::vector<int> { 60, 64 }));
    EXPECT_EQ (held.notes[0].keyState, juce::MPENote::sustained);
    EXPECT_NEAR (held.notes[0].totalPitchbendInSemitones, -24.0, 0.01);
    EXPECT_NEAR (held.notes[1].totalPitchbendInSemitones, 24.0, 0.01);

    // Reading again without a block gives the same notes.
    EXPECT_EQ (keys_of (processor.read_mpe_notes()), (std::vector<int> { 60, 64 }));

    // Unwatched, the notes are let go and the MIDI no longer reaches the instrument.
    processor.watch_mpe_display (false);
    midi.addEvent (juce::MidiMessage::noteOn (2, 62, 0.8f), 3);
    block();
    EXPECT_TRUE (keys_of (processor.read_mpe_notes()).empty());

    // A display that starts watching starts from silence, then sees what comes.
    processor.watch_mpe_display (true);
    block();
    EXPECT_TRUE (keys_of (processor.read_mpe_notes()).empty());
    for (int k = 0; k < 130; ++k)
        midi.addEvent (juce::MidiMessage::noteOn (2 + k % 15, k % 128, 0.8f), 1);
    block();
    const auto& many = processor.read_mpe_notes();
    ASSERT_EQ (many.num_notes, PluginProcessor::MpeNotes::capacity) << "the newest 128 of 130";
    EXPECT_EQ (many.notes[0].initialNote, 2);
    EXPECT_EQ (many.notes[0].midiChannel, 4);
    EXPECT_EQ (many.notes[127].initialNote, 1);
    EXPECT_EQ (many.notes[127].midiChannel, 2 + 129 % 15);
    processor.watch_mpe_display (false);
}

TEST (TheProcessor, KeepsItsHostStateBinaryAndUnchangedByBadBlobs)
{
    TheProcessor processor;
    auto& model = *processor._model;
    auto* param = model._apvts->getParameter ("master_gain");
    ASSERT_NE (param, nullptr);
    param->setValueNotifyingHost (0.3125f);

    juce::MemoryBlock good;
    processor.getStateInformation (good);
    ASSERT_GT (good.getSize(), 0u);
    EXPECT_NE (static_cast<const char*> (good.getData())[0], '<') << "binary, not XML";

    param->setValueNotifyingHost (0.75f);
    processor.setStateInformation (good.getData(), int (good.getSize()));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FLOAT_EQ (param->getValue(), 0.3125f);

    const char garbage[] = "\x01\x02\x03 not a tree";
    processor.setStateInformation (garbage, int (sizeof (garbage)));
    processor.setStateInformation (good.getData(), int (good.getSize()) / 2);
    processor.setStateInformation (nullptr, 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FLOAT_EQ (param->getValue(), 0.3125f);
}

TEST (TheProcessor, BypassTravelsInTheHostStateAloneAndAStateWithoutItLeavesItOff)
{
    TheProcessor processor;
    auto& bypass = *processor._bypass_param;
    const auto blob_of = [] (const juce::ValueTree& tree) {
        juce::MemoryBlock blob;
        juce::MemoryOutputStream out (blob, false);
        tree.writeToStream (out);
        return blob;
    };

    juce::MemoryBlock saved_off, saved_on;
    processor.getStateInformation (saved_off);
    bypass.setValueNotifyingHost (1.0f);
    processor.getStateInformation (saved_on);
    const auto tree_on = juce::ValueTree::readFromData (saved_on.getData(), saved_on.getSize());
    ASSERT_TRUE (tree_on.isValid());
    EXPECT_EQ (tree_on[ID::HOST_BYPASS], juce::var (1));
    EXPECT_FALSE (tree_on.getChildWithName (ID::PARTS).hasProperty (ID::HOST_BYPASS));

    // Set on, a state saved with it off restored: off. And back.
    processor.setStateInformation (saved_off.getData(), int (saved_off.getSize()));
    EXPECT_FALSE (bypass.get());
    processor.setStateInformation (saved_on.getData(), int (saved_on.getSize()));
    EXPECT_TRUE (bypass.get());

    // Stored values as a host blob may hold them; an old state has none. Each from on.
    const juce::var absent;
    const std::pair<juce::var, bool> cases[] { { 1, true },        { 0, false },       { 0.7, true },
                                               { 0.2, false },     { "1", true },      { "on", false },
                                               { absent, false },  { std::numeric_limits<double>::quiet_NaN(), false } };
    for (const auto& [stored, on] : cases)
    {
        SCOPED_TRACE (stored.isVoid() ? juce::String ("no HOST_BYPASS") : "HOST_BYPASS " + stored.toString());
        auto tree = tree_on.createCopy();
        if (stored.isVoid())
            tree.removeProperty (ID::HOST_BYPASS, nullptr);
        else
            tree.setProperty (ID::HOST_BYPASS, stored, nullptr);
        const auto blob = blob_of (tree);
        bypass.setValueNotifyingHost (1.0f);
        processor.setStateInformation (blob.getData(), int (blob.getSize()));
        EXPECT_EQ (bypass.get(), on);
    }

    // A refused blob leaves the switch alone, and so do the sound's other ways in (a preset),
    // which carry no switch of the host's.
    bypass.setValueNotifyingHost (1.0f);
    const char garbage[] = "\x01\x02 not a tree";
    processor.setStateInformation (garbage, int (sizeof (garbage)));
    EXPECT_TRUE (bypass.get());
    ASSERT_TRUE (processor._model->_state->set_plugin_state (saved_off.getData(), int (saved_off.getSize()), false, {}));
    EXPECT_TRUE (bypass.get());
    EXPECT_FALSE (processor._model->_state->get_root().hasProperty (ID::HOST_BYPASS)) << "never in the live tree";
}

juce::Array<juce::File> crash_reports()
{
    return CrashLog::get_folder().findChildFiles (juce::File::findFiles, false, "crashlog_*.txt");
}

TEST (TheProcessor, InstallsTheCrashHandlerUnlessTheEnvironmentSaysNo)
{
    // With the variable set, as for every test, the signals keep the action they had (the
    // default, or a sanitizer's own).
    ::setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);
    {
        struct sigaction before {};
        ::sigaction (SIGSEGV, nullptr, &before);
        TheProcessor processor;
        struct sigaction action {};
        ::sigaction (SIGSEGV, nullptr, &action);
        EXPECT_EQ (action.sa_handler, before.sa_handler);
    }

    // Without it a crash in an instance's process leaves its report, then the action the
    // process had before (here the default, without a core file) ends it.
    const auto child = test::run_in_child (
        []
        {
            ::unsetenv ("TLVN_NO_CRASH_HANDLER");
            const rlimit no_core { 0, 0 };
            ::setrlimit (RLIMIT_CORE, &no_core);
            std::signal (SIGSEGV, SIG_DFL);
            TheProcessor processor;
            struct sigaction action {};
            ::sigaction (SIGSEGV, nullptr, &action);
            if (action.sa_handler == SIG_DFL || (action.sa_flags & SA_RESTART) != 0)
                return 3;
            std::raise (SIGSEGV);
            return 0;
        },
        test::child_time_limit_ms);

    EXPECT_TRUE (child.ended) << "still running after " << child.seconds << " s";
    EXPECT_EQ (child.exit_code, -1) << "exit code 3: handler missing or restarting";
    EXPECT_EQ (child.signal, SIGSEGV);
    const auto reports = crash_reports();
    ASSERT_EQ (reports.size(), 1);
    EXPECT_TRUE (reports[0].loadFileAsString().startsWith ("Kelb crashed: "));
}

// A settings file cut short (a full disk, a crash of another program mid-write) met by an
// instance as it starts: the instance runs on the defaults, and the file stays for the user.
TEST (TheProcessor, AnInstanceStartingOnACorruptSettingsFileKeepsItAsideAndRunsOnTheDefaults)
{
    const auto file = SettingsFile::get_file();
    const auto aside = file.getSiblingFile (file.getFileName() + SettingsFile::unreadable_suffix);
    const juce::String cut = "<PROPERTIES><VALUE name=\"ShowTooltips\" val=\"0\"/><VALUE name=\"Init_Pat";
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText (cut));

    const test::LogCapture log;
    {
        TheProcessor processor;
        EXPECT_TRUE (processor._settings.get_bool (ID::SHOW_TOOLTIPS)) << "the default";
        EXPECT_EQ (aside.loadFileAsString(), cut);
        processor._settings.setValue (ID::HIGH_CONTRAST_MODE.toString(), true);
    }
    EXPECT_TRUE (SettingsFile().get_bool (ID::HIGH_CONTRAST_MODE)) << "the change went to a new file";
    EXPECT_EQ (aside.loadFileAsString(), cut) << "the copy stays";
    EXPECT_TRUE (log.static_errors().contains ("Settings: set aside the unreadable " + file.getFullPathName()
                                               + " as " + aside.getFileName()));
}

} // namespace
} // namespace tlvn
