/*
 * Builds whole plugin instances and checks what a model consists of once its constructor is done:
 * strips, voices and chains, modulation sources, output stage, preset library and undo history.
 * Many tests put files into the fresh folders first, because construction reads the last save
 * time, the presets and the factory default patch from there. Broken or too deeply nested files
 * must leave a complete instance with fallback values. The rest follows live behaviour: setup
 * changes reaching the synthesizer, a note sounding through the voices and the output stage, UI
 * values announcing changes, and instances ending while others live.
 */
#include "the_plugin/the_model.h"

#include "core/author.h"
#include "core/xml_shape.h"
#include "state/host_blob.h"
#include "state/settings_file.h"

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "modulation/mseg.h"
#include "presets/preset_browser.h"
#include "presets/preset_fixtures.h"
#include "presets/preset_collection.h"
#include "presets/tag_groups.h"
#include "resynth/playback_fixtures.h"
#include "state/ids.h"
#include "support/instance_fixture.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "the_plugin/factory_patch.h"
#include "the_plugin/the_out.h"
#include "the_plugin/the_plugin_state.h"
#include "the_plugin/the_synth.h"
#include "the_plugin/the_voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace tlvn
{
namespace the_model_test
{

using test::Instance;

// Provides fresh folders but, on purpose, no instance: a test that arranges files has to do so
// before it builds one.
class TheModelTest : public test::FreshInstanceFolders
{
};

// Lists direct children only and keeps their order, which the attach-order test relies on.
juce::StringArray child_types (const juce::ValueTree& tree)
{
    juce::StringArray types;
    for (const auto& child : tree)
        types.add (child.getType().toString());
    return types;
}

TEST_F (TheModelTest, BuildsTenStripsAndAttachesThemBeforeTheModStripTheProductPartAndTheModulations)
{
    Instance instance;
    auto& model = instance.model();

    const juce::StringArray strips { "midi", "osc1", "fil", "fx1", "exp1", "exp2", "exp3", "cfo1", "cfo2", "cfo3" };
    juce::StringArray registered;
    for (auto* strip : model.get_strips())
        registered.add (strip->_strip_type.toString());
    EXPECT_EQ (registered, strips);

    // The parts in attach order; the setups attached themselves before any of them.
    auto attached = child_types (model._state->get_parts_tree());
    const int first_strip = attached.indexOf ("midi");
    // A missing "midi" would give -1, and the removal below would then cut nothing and blur the
    // failure, so the test stops here.
    ASSERT_GE (first_strip, 0) << attached.joinIntoString (" ");
    attached.removeRange (0, first_strip);
    auto expected = strips;
    // The comparison is exact, so nothing may stand between these parts or follow the modulations;
    // a part attached later has to be added here.
    expected.addArray ({ model._mod_strip_state->get_value_tree().getType().toString(), "KELB_SPECIFIC_STATE",
                         model._modulation_registry->get_value_tree().getType().toString() });
    EXPECT_EQ (attached, expected);
}

TEST_F (TheModelTest, EveryVoiceHasItsOwnOscillatorAndFilterChainsAndTheGlobalChainsExistOnce)
{
    Instance instance;
    auto& model = instance.model();
    auto& synth = *model._synth;

    ASSERT_EQ ((int) synth._the_voices.size(), 24);
    EXPECT_EQ (synth.getNumVoices(), 24);

    // A set keeps equal pointers once, so its size shows sharing: 24 voices with 2 chains each
    // must give 48 entries.
    std::set<BlockChain*> chains;
    for (int i = 0; i < 24; ++i)
    {
        auto* voice = synth._the_voices[(size_t) i];
        EXPECT_EQ (voice->_index, i);
        ASSERT_NE (voice->_osc._chain, nullptr) << i;
        ASSERT_NE (voice->_fil_chain, nullptr) << i;
        // The addresses are compared, not the contents, to show that the voice chains work on the
        // model's own strip state and not on an equal copy. An edit on the strip thereby concerns
        // all voices at once.
        EXPECT_EQ (&voice->_osc._chain->_bss->_tree, &model._osc1_strip->_tree);
        EXPECT_EQ (&voice->_fil_chain->_bss->_tree, &model._fil_strip->_tree);
        chains.insert (voice->_osc._chain.get());
        chains.insert (voice->_fil_chain.get());
    }
    EXPECT_EQ (chains.size(), 48u) << "no two voices share a chain";

    std::vector<std::shared_ptr<BlockChain>> global { model._midi_chain, model._fx1_chain };
    global.insert (global.end(), model._exp_chains.begin(), model._exp_chains.end());
    for (const auto& chain : model._cfo_chains)
        global.push_back (chain);
    // The MIDI and effect chains plus the six expression and LFO chains make eight.
    ASSERT_EQ (global.size(), 8u);
    for (const auto& chain : global)
    {
        ASSERT_NE (chain, nullptr);
        // None of the global chains may also serve as a voice's chain.
        EXPECT_EQ (chains.count (chain.get()), 0u);
        for (const auto& block : chain->_pool)
            EXPECT_EQ (block->_voice, nullptr) << block->_uid;
    }
    for (auto* voice : synth._the_voices)
        for (const auto* chain : { voice->_osc._chain.get(), voice->_fil_chain.get() })
            for (const auto& block : chain->_pool)
                EXPECT_EQ (block->_voice, voice) << block->_uid;

    // The synthesizer must hold the same chain objects as the model; an equal second chain would
    // be processed without the model's changes reaching it.
    EXPECT_EQ (synth._midi_chain, model._midi_chain);
    EXPECT_EQ (synth._fx1_chain, model._fx1_chain);
    EXPECT_EQ (synth._playhead, instance.processor->_playhead.get());
}

TEST_F (TheModelTest, TheSynthesizerHasOneLowerZoneAndFollowsTheSynthSetup)
{
    Instance instance;
    auto& model = instance.model();
    auto& synth = *model._synth;
    auto& setup = *model._setups._the_setup;

    const auto layout = synth.getZoneLayout();
    EXPECT_TRUE (layout.getLowerZone().isActive());
    // In an MPE lower zone channel 1 is the master, which leaves channels 2 to 16, fifteen in all,
    // for single notes.
    EXPECT_EQ (layout.getLowerZone().numMemberChannels, 15);
    EXPECT_EQ (layout.getLowerZone().perNotePitchbendRange, 48);
    EXPECT_EQ (layout.getLowerZone().masterPitchbendRange, 2);
    EXPECT_FALSE (layout.getUpperZone().isActive());

    // The setup's values at construction, then every change.
    EXPECT_EQ (synth._pitch_of_A, (float) setup.master_tune.get());
    // Compared with the setup's current values and not with fixed numbers, so other defaults do
    // not break the test. The casts bridge the setup's number type and the synthesizer's.
    EXPECT_EQ (synth._pb_range, (float) setup.pb_range.get());
    EXPECT_EQ (synth._glide_range, (float) setup.glide_range.get());
    EXPECT_EQ (synth._cpu_mode, (int) setup.cpu_mode.get());

    test::LogCapture log;
    // No message loop runs between these changes and the checks, so the setup has to pass them on
    // within the call to set().
    setup.master_tune.set (432.0);
    setup.pb_range.set (12.0);
    setup.glide_range.set (7.0);
    setup.cpu_mode.set (2.0);
    EXPECT_EQ (synth._pitch_of_A, 432.0f);
    EXPECT_EQ (synth._pb_range, 12.0f);
    EXPECT_EQ (synth._glide_range, 7.0f);
    EXPECT_EQ (synth._cpu_mode, 2);
    // The synthesizer's own copy is not enough: the mode and the tuning also have to arrive in all
    // voices, the tuning down in the oscillator.
    for (auto* voice : synth._the_voices)
    {
        EXPECT_EQ (voice->_cpu_mode.load(), 2);
        EXPECT_EQ (voice->_osc._pitch_of_A, 432.0f);
    }
    const auto texts = log.texts();
    for (const auto* line : { "Changed master_pitch of A to 432 hz.", "Changed pitchbend range to 12 semitones.",
                              "Changed glide range to 7 semitones." })
        EXPECT_TRUE (texts.contains (line)) << line << "\n" << texts.joinIntoString ("\n");
}

TEST_F (TheModelTest, RegistersTheFiveSourceKindsAndStartsWithTheMainEnvelopeAndThreeExpressions)
{
    // The sources the model makes itself, before any patch brings its own.
    const FactoryPatch::BareInstances bare;
    // The bare setting has to be in force before the instance is built; otherwise the default
    // patch would add its own sources to the list.
    Instance instance;
    auto& model = instance.model();
    auto& kinds = *model._mod_src_registry;

    EXPECT_EQ (kinds.get_kind_ids(), juce::StringArray ({ "MAIN_ADSR", "EXP", "CFO", "KEYTRACK", "ADSR" }));
    for (const auto* kind : { "MAIN_ADSR", "ADSR" })
        EXPECT_EQ (child_types (kinds.get_info (kind).default_tree).size(), 7) << kind;
    EXPECT_FALSE (kinds.get_info ("EXP").shown_in_strip);
    EXPECT_EQ (kinds.get_info ("EXP").name, "EXPRESSION");

    const auto lfo = kinds.get_info ("CFO").default_tree;
    EXPECT_EQ ((int) lfo.getProperty (ID::SNAP_TYPE_ID), 8);
    // The shape is stored as one property of the tree; parsing it here shows that the text can be
    // read back, besides having the right points.
    const MSEGData shape (lfo.getProperty (ID::MSEG_TYPE_ID));
    ASSERT_EQ (shape.points.size(), 5);
    EXPECT_EQ (shape.points[1], (MSEGPoint { 0.25f, 1.0f, 1.0f }));
    EXPECT_EQ (shape.points[4], (MSEGPoint { 1.0f, 0.5f, 0.0f }));
    EXPECT_TRUE (kinds.get_info ("KEYTRACK").default_tree.hasProperty ("LINEAR_CURVE"));

    const auto list = model._mod_src_provider->get_newest_list();
    ASSERT_NE (list, nullptr);
    juce::StringArray live;
    for (const auto& source : *list)
        live.add (source->get_type() + (source->get_type() == "EXP" ? " " + juce::String (source->_mod_src_index) : ""));
    EXPECT_EQ (live, juce::StringArray ({ "MAIN_ADSR", "EXP 1", "EXP 2", "EXP 3" })) << live.joinIntoString (", ");
}

TEST_F (TheModelTest, DeclaredBlockPropertiesSitOnTheirStripsWithTheirDefaults)
{
    Instance instance;
    auto& model = instance.model();

    // Counts the properties compared, because the loops below would pass without a single check if
    // no definition matched a strip.
    int declared = 0;
    for (auto* strip : model.get_strips())
        for (const auto& def : model._blocks._all_defs)
            if (def->_id == strip->_strip_type.toString())
                for (const auto& property : def->_default_properties)
                {
                    // Reached only when the definition's id equals the strip's type, so a default
                    // is expected on the strip its block belongs to.
                    ++declared;
                    EXPECT_EQ (strip->_tree.getProperty (property.name), property.value) << property.name.toString();
                }
    EXPECT_GT (declared, 0) << "the resonator declares its trained coefficients";

    // Only the filter chain's resonators declare any here; no other strip gets them.
    for (auto* strip : model.get_strips())
        if (strip != model._fil_strip.get())
            for (int i = 0; i < strip->_tree.getNumProperties(); ++i)
                EXPECT_FALSE (strip->_tree.getPropertyName (i).toString().startsWith ("fil_"));
}

TEST_F (TheModelTest, AfterConstructionTheUndoHistoryIsEmptyAndUndoChangesNothing)
{
    Instance instance;
    auto& model = instance.model();
    auto* undo = model._undo_manager;

    EXPECT_FALSE (undo->canUndo());
    EXPECT_FALSE (undo->canRedo());
    // A deep copy is needed here: another handle to the live tree would follow any change and
    // always compare equal.
    const auto before = model._state->get_parts_tree().createCopy();
    // With an empty history undo() reports false; the comparison after it shows that the state was
    // not touched either.
    EXPECT_FALSE (undo->undo());
    EXPECT_TRUE (model._state->get_parts_tree().isEquivalentTo (before));
    EXPECT_TRUE (undo->_log_new_transactions);
}

TEST_F (TheModelTest, TheOutputStageLimitsAtZeroDecibelsWithFiveMillisecondsLookAhead)
{
    Instance instance;
    const auto& limiter = *instance.model()._out->_limiter;

    EXPECT_EQ (limiter.threshold, 0.0f);
    EXPECT_EQ (limiter.knee, 12.0f);
    // Half of the 12 dB knee, stored beside it, so the two have to change together.
    EXPECT_EQ (limiter.half_knee, 6.0f);
    EXPECT_FLOAT_EQ (limiter.slope, -0.999f);
    EXPECT_EQ (limiter.attack_time, 0.0f);
    EXPECT_FLOAT_EQ (limiter.release_time, 0.01f);
    EXPECT_FLOAT_EQ (limiter.makeup_gain, -0.2f);
    EXPECT_FLOAT_EQ (limiter.look_ahead_time, 0.005f);
    // The audio delay has to equal the look-ahead time; if they differed, the gain reduction would
    // not line up with the peak that caused it.
    EXPECT_FLOAT_EQ (limiter.delay.delay_time, 0.005f);
    EXPECT_EQ (limiter.sample_rate, -1.0) << "prepared only with the output stage's rate";
}

TEST_F (TheModelTest, TheModelsSynthesizerPlaysANoteThroughItsVoicesAndTheOutputStage)
{
    Instance instance;
    auto& model = instance.model();
    auto& synth = *model._synth;

    // Rates and sound data are set before the first block is rendered, so all blocks run under the
    // same conditions.
    synth.prepare_to_play (48000.0);
    model._out->set_sample_rate (48000.0);
    synth._samples[0].set_next (std::make_shared<Wt4Sample> (test::synthetic_set (false)));

    StereoBuffer out (32);
    // Renders one block of 32 frames, sends it through the output stage in place and returns the
    // larger peak of both channels. Finite values are checked separately, since a comparison with
    // NaN could let it slip through the maximum.
    const auto run = [&] (const juce::MidiBuffer& midi)
    {
        synth.render_next_block (out, midi, 32);
        model._out->AT_process (out.left(), out.right(), 32);
        float peak = 0.0f;
        for (int i = 0; i < 32; ++i)
        {
            EXPECT_TRUE (std::isfinite (out.left()[i]) && std::isfinite (out.right()[i]));
            peak = std::max ({ peak, std::abs (out.left()[i]), std::abs (out.right()[i]) });
        }
        return peak;
    };

    // Silence is established first, so that the peak measured later has to come from the note.
    for (int chunk = 0; chunk < 10; ++chunk)
        ASSERT_EQ (run ({}), 0.0f) << "no note, no sound";

    juce::MidiBuffer note_on;
    // Channel 2 is the first member channel of the lower zone; channel 1 is the zone's master and
    // not meant for single notes.
    note_on.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), 0);
    float peak = run (note_on);
    // One block is too short to judge by: the 5 ms look-ahead is 240 frames at 48 kHz, or 7.5
    // blocks. These 200 blocks give 6400 frames, about 133 ms, for the sound to get through.
    for (int chunk = 0; chunk < 200; ++chunk)
        peak = std::max (peak, run ({}));
    // No note-off was sent, so exactly one voice must still be sounding.
    EXPECT_EQ (synth.get_num_sounding(), 1);
    EXPECT_GT (peak, 1e-5f) << "the note sounds through the main envelope and the output stage";
}

TEST_F (TheModelTest, ThePresetLibraryHasTheVocabularyTheCollectionsAndTheFirstScan)
{
    const auto user = TheVST::get_user_presets_dir();
    // The files are in place before the instance exists, and the test runs no message loop, so the
    // listing below has to come from the scan made during construction.
    ASSERT_TRUE (user.createDirectory());
    for (const auto* name : { "Warm Pad.gravok", ".Hidden Pad.gravok", "not a preset.txt" })
        test::write_preset (user.getChildFile (name));

    Instance instance;
    auto& model = instance.model();

    const auto& groups = model._tag_groups->get_groups();
    juce::StringArray names;
    int tags = 0;
    // The comma joins both steps into the body of the loop, which has no braces.
    for (const auto& group : groups)
        names.add (group.name), tags += group.tags.size();
    EXPECT_EQ (names, juce::StringArray ({ "TYPE", "CHARACTER", "TIMBRE", "TONE", "MOOD", "MOTION", "SHAPE" }));
    EXPECT_EQ (tags, 87);
    EXPECT_TRUE (groups[2].tags.contains ("HARMONIUS"));

    juce::StringArray collections;
    for (const auto& collection : model._collection_group->get_collections())
        collections.add (collection->get_name());
    EXPECT_EQ (collections, juce::StringArray ({ "FAVED", "SET 1", "SET 2", "SET 3", "SET 4" }));

    auto& browser = *model._preset_browser;
    EXPECT_EQ (browser.get_filters().size(), 10);
    juce::StringArray slots;
    for (int slot : browser.get_slots())
        slots.add (browser.get_filters()[slot]->get_name());
    EXPECT_EQ (slots, juce::StringArray ({ "PACK", "SUBDIR", "TYPE", "TONE" }));
    EXPECT_EQ (browser.get_filter ("PACK")->selection, juce::StringArray ({ "USER", "FACTORY" }));

    // Of the three files only the visible one with the patch extension may appear: the hidden one
    // has the right extension, the text file has not.
    juce::StringArray listed;
    for (const auto& preset : browser.get_all_presets().get_presets())
        listed.add (preset.file().getFileName());
    EXPECT_EQ (listed, juce::StringArray ({ "Warm Pad.gravok" })) << "hidden files and other files are not presets";
}

TEST (TheModelLastSave, TheTimeIsTheNumberItsTextStartsWith)
{
    struct Row
    {
        const char* text;
        juce::int64 time;
    };
    // Only digits at the very start count, so "42x7" gives 42, while a sign, a blank or a letter
    // in front gives 0. Twenty nines exceed the 64-bit maximum of 9223372036854775807 and are held
    // at that limit instead of wrapping round.
    for (const auto& row : { Row { "1734355200123", 1734355200123 }, Row { "1734355200123 ms", 1734355200123 },
                             Row { "42x7", 42 }, Row { "x42", 0 }, Row { "", 0 }, Row { "-5", 0 }, Row { " 5", 0 },
                             Row { "99999999999999999999", std::numeric_limits<juce::int64>::max() } })
        EXPECT_EQ (TheModel::parse_last_save_time (row.text), row.time) << row.text;
}

juce::File last_saved_file()
{
    return TheVST::get_plugin_user_dir().getChildFile (TheModel::last_saved_file_name);
}

// Writes through JUCE's property file, so the test data has the genuine format. A failing ASSERT
// leaves only this helper, not the test that called it.
void write_last_time (const juce::String& value)
{
    juce::PropertiesFile::Options options;
    juce::PropertiesFile file (last_saved_file(), options);
    file.setValue (TheModel::last_time_key, value);
    ASSERT_TRUE (file.saveIfNeeded());
}

TEST_F (TheModelTest, TheLastSaveTimeComesFromTheLeadingDigitsOfTheFile)
{
    struct Row
    {
        const char* stored; // null: no key
        juce::int64 time;
    };
    for (const auto& row : { Row { "1734355200123", 1734355200123 }, Row { "1734355200123abc", 1734355200123 },
                             Row { "abc", 0 }, Row { nullptr, 0 } })
    {
        // A property file loads what already exists, so without the deletion an earlier row's
        // content could reach into the next.
        last_saved_file().deleteFile();
        // For the row without a key the helper first creates the file, and its content is then
        // replaced by a valid but empty property list. A missing key is thus tested apart from a
        // missing file.
        if (row.stored != nullptr)
            write_last_time (row.stored);
        else
            write_last_time ({}), last_saved_file().replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES/>\n");

        // Built only now, because the time is read during construction; it ends with the loop
        // body, before the next row deletes the file.
        Instance instance;
        EXPECT_EQ (instance.model()._last_save_time, row.time) << (row.stored != nullptr ? row.stored : "no key");
    }
}

TEST_F (TheModelTest, BadFilesAndFoldersLeaveTheInstanceWhole)
{
    struct Row
    {
        const char* what;
        std::function<void()> arrange;
    };
    const auto junk = [] (const juce::File& file, const juce::String& text)
    {
        // The parent is created first, because writing the text does not create missing folders.
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    };
    const Row rows[] = {
        { "nothing at all", [] {} },
        { "garbled last save", [&] { junk (last_saved_file(), "<!DOCTYPE x SYSTEM \"/etc/passwd\"><PROPERTIES/>"); } },
        { "binary last save", [&] { junk (last_saved_file(), juce::String::repeatedString ("\xff\x01", 50)); } },
        { "folder as last save", [] { last_saved_file().createDirectory(); } },
        { "garbled author", [&] { junk (Author::get_file(), "<PROPERTIES><VALUE name=\"NAME\" val=\"&bogus;\"/>"); } },
        { "files where preset folders belong",
          [&]
          {
              junk (TheVST::get_user_presets_dir(), "not a folder");
              junk (TheVST::get_collections_dir(), "not a folder");
          } },
    };

    for (const auto& row : rows)
    {
        // Wipes what the previous row and its instance left, so a failure belongs to the row named
        // in the message.
        UserFolders::data_home().getChildFile ("Tolvane").deleteRecursively();
        TheVST::get_plugin_user_dir().createDirectory();
        row.arrange();

        test::LogCapture log;
        Instance instance;
        auto& model = instance.model();
        // Zero stands for no known save, and all rows must end there, also those that spoil some
        // other file.
        EXPECT_EQ (model._last_save_time, 0) << row.what;
        EXPECT_EQ ((int) model._synth->_the_voices.size(), 24) << row.what;
        EXPECT_EQ (model._preset_browser->get_filters().size(), 10) << row.what;
        EXPECT_FALSE (model._undo_manager->canUndo()) << row.what;
    }
}

// Every reader of stored or outside XML, fed the same value at three nestings: within its
// bounds (read), one level past them (refused: without the bound the framework's parser would
// read it) and 100,000 levels deep (refused without a crash, by whichever bound comes first).
// A refusal gives the reader's failure result and a log line naming the reader.
juce::String nest_xml (int depth)
{
    // All opening tags come first and then all closing ones, so depth 2 gives "<n><n></n></n>" and
    // depth 0 gives an empty text.
    return juce::String::repeatedString ("<n>", depth) + juce::String::repeatedString ("</n>", depth);
}

/** A property file holding `key` = `value` and, beside it, an entry whose value is XML `depth`
    levels deep in all, the document element counted. */
juce::String property_file (const char* key, const char* value, int depth)
{
    // PROPERTIES and VALUE are the first two levels.
    return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"") + key + "\" val=\""
           + value + "\"/><VALUE name=\"DEEP\">" + nest_xml (depth - 2) + "</VALUE></PROPERTIES>\n";
}

// The assertions end only this helper when they fail; the calling reader would go on and read
// whatever is there.
void write_text (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text));
}

// Describes one reader of XML, so that the same three depths can be run against all of them. The
// function both writes and reads, as the readers differ in where their text comes from and in how
// success shows.
struct XmlReader
{
    const char* what;
    int max_depth;
    // Writes a document nested `depth` deep, reads it and says whether it was read.
    std::function<bool (int depth)> reads;
    // What the reader's log line starts with.
    const char* logged;
};

TEST_F (TheModelTest, EachRefusesXmlNestedPastItsBoundWithItsFailureResultAndALogLine)
{
    // Both bounds are taken from the code under test, so the depths tried follow when a limit is
    // changed.
    const int file_depth = XmlShape::Limits {}.max_depth;
    const int state_depth = HostBlob::xml_limits.max_depth;

    const XmlReader readers[] = {
        { "settings", file_depth,
          [] (int depth)
          {
              // The marker is shallow and stands beside the deep entry. It is lost only if the
              // file as a whole is refused, so reading it back tells the two outcomes apart.
              write_text (SettingsFile::get_file(), property_file ("MARK", "read", depth));
              SettingsFile settings;
              return settings.get_text ("MARK") == "read";
          },
          "Settings: ignored" },
        { "author", file_depth,
          [] (int depth)
          {
              write_text (Author::get_file(), property_file (Author::name_key, "Mallory", depth));
              Author author;
              return author.get_name() == "Mallory";
          },
          "Author: ignored" },
        { "last save", file_depth,
          [] (int depth)
          {
              write_text (TheVST::get_plugin_user_dir().getChildFile (TheModel::last_saved_file_name),
                     property_file (TheModel::last_time_key, "1734355200123", depth));
              // This reader runs inside the model's construction, so a complete instance is needed
              // to exercise it.
              Instance instance;
              return instance.model()._last_save_time == 1734355200123;
          },
          "Last save file set aside" },
        { "host state in the XML form", state_depth,
          [] (int depth)
          {
              Instance instance;
              // The outer element is the first level, which leaves depth - 1 for the nested part;
              // at depth 3, two "<n>" lie inside it.
              const auto text = "<Kelb_Plugin><PARTS/>" + nest_xml (depth - 1) + "</Kelb_Plugin>";
              juce::MemoryBlock blob;
              juce::MemoryOutputStream out (blob, false);
              // The blob is built by hand: the magic number, the length of the text in bytes, the
              // UTF-8 text and a closing zero byte that the length does not count.
              out.writeInt (int (HostBlob::xml_magic));
              out.writeInt (int (text.getNumBytesAsUTF8()));
              out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
              out.writeByte (0);
              // The stream may reserve more room than it has written; flushing trims the block, so
              // that getSize() below is the true length.
              out.flush();
              return instance.model()._state->set_plugin_state (blob.getData(), int (blob.getSize()), true, {});
          },
          "(elements nested deeper than" },
    };

    for (const auto& reader : readers)
    {
        // The first depth lies exactly on the bound and must still be read; one more must be
        // refused. The last is far deeper than a recursive parser could be expected to follow on
        // its stack.
        for (const int depth : { reader.max_depth, reader.max_depth + 1, 100000 })
        {
            SCOPED_TRACE (juce::String (reader.what) + ", " + juce::String (depth) + " deep");
            UserFolders::data_home().getChildFile ("Tolvane").deleteRecursively();

            // The capture starts before the reader runs, since some readers log while they are
            // being constructed.
            test::LogCapture log;
            const bool read = reader.reads (depth);
            EXPECT_EQ (read, depth <= reader.max_depth);

            bool logged = false;
            for (const auto& text : log.texts())
                logged = logged || text.contains (reader.logged);
            // Checks both directions: a refusal has to be logged, and a document within the bound
            // must not cause the line.
            EXPECT_EQ (logged, ! read) << log.new_lines().joinIntoString ("\n");
        }
    }
}

TEST_F (TheModelTest, AMissingOrBrokenFactoryDefaultPatchStillGivesAWholeInstance)
{
    struct Row
    {
        const char* what;
        std::function<void()> arrange;
    };
    const auto patch = TheModel::get_factory_default_patch();
    const Row rows[] = {
        { "no patch", [] {} },
        { "the patch of a fresh instance", [] { test::write_factory_default_patch(); } },
        { "random bytes",
          [&]
          {
              patch.getParentDirectory().createDirectory();
              juce::MemoryBlock junk (4096);
              // The fixed seed gives the same bytes on every run, so a failure can be repeated.
              juce::Random (7).fillBitsRandomly (junk.getData(), junk.getSize());
              patch.replaceWithData (junk.getData(), junk.getSize());
          } },
        { "empty file", [&] { patch.getParentDirectory().createDirectory(), patch.replaceWithText ({}); } },
        { "a folder", [&] { patch.createDirectory(); } },
    };

    for (const auto& row : rows)
    {
        // The wipe comes before the row's own arrangement; the other way round it would remove the
        // patch the row has just put there.
        UserFolders::data_home().getChildFile ("Tolvane").deleteRecursively();
        row.arrange();

        Instance instance;
        auto& model = instance.model();
        EXPECT_FALSE (model._undo_manager->canUndo()) << row.what;
        EXPECT_EQ ((int) model._synth->_the_voices.size(), 24) << row.what;
        EXPECT_TRUE (model._state->get_parts_tree().getChildWithName ("midi").isValid()) << row.what;
        // The loading flag has to be down again however the load ended, also when the patch was
        // missing or unreadable.
        EXPECT_FALSE (model.is_loading_patch.load()) << row.what;
    }
}

TEST_F (TheModelTest, ANewInstanceAppliesTheFactoryDefaultPatchWithoutAnUndoStep)
{
    // The return type is spelled out because a lambda would otherwise return by value, and the
    // change would go to a copy instead of the parameter.
    const auto gain_of = [] (TheModel& model) -> FloatValue& { return *model._param_registry->get_param ("master_gain")->value; };
    float stored = 0.0f;
    // The callback adjusts the model before its state is written as the patch. The value is read
    // back after setting, so the comparison uses what the parameter really holds and not the 0.8
    // asked for.
    test::write_factory_default_patch ([&] (TheModel& model)
                                       { gain_of (model).set_value_01_wo_um (0.8f), stored = gain_of (model).get_value_01(); });

    Instance instance;
    auto& model = instance.model();
    EXPECT_FLOAT_EQ (gain_of (model).get_value_01(), stored);
    // The patch has changed the gain, yet the user must not be able to undo a step they did not
    // take.
    EXPECT_FALSE (model._undo_manager->canUndo());
    EXPECT_FALSE (model.is_loading_patch.load());
}

TEST_F (TheModelTest, ThePatchFolderStartsAtTheSavedSettingAndAnEqualFolderEmitsNothing)
{
    Instance instance;
    auto& folder = instance.model()._uix_state._patch_folder;
    EXPECT_EQ (folder._value, TheVST::get_user_presets_dir());

    juce::Array<juce::File> heard;
    Receiver receiver;
    // Connected only after construction, so the folder's starting value is not among the calls
    // recorded here.
    folder._on_change.connect (&receiver, [&heard] (juce::File f) { heard.add (f); });

    folder.set (TheVST::get_user_presets_dir());
    EXPECT_TRUE (heard.isEmpty());

    // Linux file names are case-sensitive: this is another folder.
    const juce::File upper (TheVST::get_user_presets_dir().getFullPathName().toUpperCase());
    folder.set (upper);
    EXPECT_EQ (heard, juce::Array<juce::File> ({ upper }));
}

// Uses the state object alone, without a model or folders; its patch folder is therefore still the
// empty file.
TEST (UixState, OnlyAChangedValueIsStoredAndAnnounced)
{
    TheUixState state;
    EXPECT_EQ (state._main_tab_button._value, "osc1_btn");
    EXPECT_EQ (state._patch_folder._value, juce::File());

    juce::StringArray heard;
    Receiver receiver;
    state._main_tab_button._on_change.connect (&receiver, [&heard] (juce::String s) { heard.add (s); });
    // Four calls give two announcements: the first repeats the starting value and the third
    // repeats the second. "OSC1_BTN" differs from "osc1_btn" only in case and still counts as a
    // change.
    for (const auto* tab : { "osc1_btn", "OSC1_BTN", "OSC1_BTN", "fx_btn" })
        state._main_tab_button.set (tab);
    EXPECT_EQ (heard, juce::StringArray ({ "OSC1_BTN", "fx_btn" }));
    EXPECT_EQ (state._main_tab_button._value, "fx_btn");
}

TEST_F (TheModelTest, InstancesComeAndGoAndNothingOfThemRunsAfterwards)
{
    {
        auto first = std::make_unique<Instance>();
        auto second = std::make_unique<Instance>();
        // Running the loop lets timers and posted calls of both instances get going before one of
        // them ends.
        test::run_message_loop_for (50);
        // The first instance ends while the second is in use, and a third starts beside it, so
        // anything the instances share has to survive one of them leaving.
        first.reset();
        auto third = std::make_unique<Instance>();
        test::run_message_loop_for (50);
        EXPECT_TRUE (second->model()._preset_browser != nullptr);
    }

    // Timers, posted calls and folder-observer deliveries of the ended instances find nothing
    // freed to run into (the sanitizer build shows it).
    test::run_message_loop_for (3000);
    SUCCEED();
}

} // namespace
} // namespace tlvn
